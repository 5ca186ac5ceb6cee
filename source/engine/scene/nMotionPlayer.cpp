/*
 * Holds named motions and a list of active automation sources, and blends their output into the
 * properties of one property provider each frame. Blend first updates the sources and removes the
 * stopped ones. It then blends the quaternion rotations and lets each weighted source call
 * BlendProperty. BlendProperty keeps per-channel weight sums in an array that m_weights points to
 * only while Blend runs.
 */
#include "scene/nMotionPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "scene/nMotionAutomationSource.h"

nMotionPlayer::nMotionPlayer() = default;

nMotionPlayer::~nMotionPlayer()
{
    m_sources.Clear();
    m_provider = nullptr;
    m_motions.Clear();
}

// The first motion with that name wins; a null name gives null.
nMotion* nMotionPlayer::FindMotion(const char* name) const
{
    if (!name)
        return nullptr;
    for (auto* node = m_motions.GetHead(); node; node = node->next)
        if (node->value && node->value->GetName() == name)
            return node->value;
    return nullptr;
}

bool nMotionPlayer::AddMotion(nMotion* motion)
{
    return motion && m_motions.InsertAfter(motion, nullptr);
}

// Unless onTop, every source that is not already stopping is stopped over the same fade time, so
// the new one fades in as the others fade out. relative is copied from the player's flag when the
// source is added.
nAutomationSource* nMotionPlayer::AddSource(nAutomationSource* source, bool onTop, float fadeTime)
{
    if (!source)
        return nullptr;
    if (!onTop)
    {
        for (auto* node = m_sources.GetHead(); node; node = node->next)
            if (!node->value->stopping)
                node->value->Stop(fadeTime);
    }
    source->FadeIn(fadeTime);
    if (!m_sources.InsertAfter(source, nullptr))
        return nullptr;
    source->relative = (m_flags & FlagRelative) != 0;
    return source;
}

nAutomationSource* nMotionPlayer::StartMotion(const char* name, nAutomationSourceGroup* group, bool onTop,
                                              float fadeTime)
{
    nMotion* motion = FindMotion(name);
    if (!motion)
        return nullptr;
    nMotionAutomationSource* source = new (std::nothrow) nMotionAutomationSource(motion, group);
    if (!source)
        return nullptr;
    // Keep it alive across AddSource whether or not a group holds it.
    source->AddRef();
    nAutomationSource* added = AddSource(source, onTop, fadeTime);
    source->Release();
    return added;
}

bool nMotionPlayer::AreSourcesDone() const
{
    for (auto* node = m_sources.GetHead(); node; node = node->next)
        if (!node->value->IsDone())
            return false;
    return true;
}

// Interpolates from q toward a by f. When the dot product is negative, a's sign is flipped so the
// shorter arc is taken. When the two are nearly parallel (1 - d below 1e-6), plain linear weights
// are used instead of dividing by a sine near zero. f = 0 gives q.
nQuaternion nMotionPlayer::BlendRotations(const nQuaternion& q, const nQuaternion& a, float f)
{
    float d = nQuaternion::Dot(q, a);
    float sign = 1.0f;
    if (d < 0.0f)
    {
        d = -d;
        sign = -1.0f;
    }
    float wq = 1.0f - f;
    float wa = f;
    if (1.0f - d >= 0.000001f)
    {
        const float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
        const float sinTheta = std::sin(theta);
        wq = std::sin((1.0f - f) * theta) / sinTheta;
        wa = std::sin(f * theta) / sinTheta;
    }
    wa *= sign;
    return nQuaternion(wq * q.x + wa * a.x, wq * q.y + wa * a.y, wq * q.z + wa * a.z, wq * q.w + wa * a.w);
}

void nMotionPlayer::Blend(float dt)
{
    if (!HasSources())
        return;
    float sums[nMotionChannel::kIdCount] = {};
    // m_weights points at this stack array and is reset to null before returning, so BlendProperty
    // works only inside Blend.
    m_weights = sums;

    // Sources faded out after a stop leave; the walk survives the removal.
    for (nSharedList<nAutomationSource*>::Iterator it(m_sources); it.IsValid(); it.Next())
    {
        nAutomationSource* source = *it;
        source->Update(dt);
        if (source->IsStopped())
            m_sources.RemoveNode(it.GetNode());
    }

    nIAutomatedPropertyProvider* provider = m_provider.Get();
    if (provider)
    {
        nQuaternion q = provider->GetRotationQuaternion();
        nQuaternion blended;
        float total = 0.0f;
        for (auto* node = m_sources.GetHead(); node; node = node->next)
        {
            const float w = node->value->GetBlendWeight();
            // Sources with weight at most 0.01, or NaN, are skipped. GetRotation may rewrite q,
            // which relative sources build on.
            if (!(w > 0.01f) || !node->value->GetRotation(q))
                continue;
            // A running weighted blend: with weights 1 and 3, the first rotation seeds blended,
            // then the second is blended toward the first by 1/(1+3), so it gets three quarters of
            // the result.
            blended = total > 0.01f ? BlendRotations(q, blended, total / (total + w)) : q;
            total += w;
        }
        if (total > 0.0f)
            provider->SetRotationQuaternion(blended);
    }

    for (auto* node = m_sources.GetHead(); node; node = node->next)
        if (node->value->GetBlendWeight() != 0.0f)
            node->value->Apply(this);
    m_weights = nullptr;
}

// Keeps a weighted running average per channel: (sum*current + weight*value)/(sum + weight). E.g.
// value 4 at weight 1 sets 4 and sum 1; value 8 at weight 1 then gives (4 + 8)/2 = 6. Zero or NaN
// weights, calls outside Blend, ids out of range and properties the provider cannot read are
// ignored.
void nMotionPlayer::BlendProperty(int32_t channel, float value, float weight)
{
    float current = 0.0f;
    if (!(weight != 0.0f) || weight != weight || !m_weights || channel < 0 || channel >= nMotionChannel::kIdCount ||
        !m_provider || !m_provider->GetProperty(channel, current))
        return;
    const float sum = m_weights[channel];
    const float total = sum + weight;
    if (total == 0.0f)
        return;
    m_provider->SetProperty(channel, (sum * current + weight * value) / total);
    m_weights[channel] = total;
}

// "Flag" children are skipped. Each "Motion" is read into a new motion that is added even if its
// read fails, and the AddRef/Release pair brackets the read and AddMotion.
bool nMotionPlayer::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("MotionPlayer"))
    {
        Bv::Log::Error() << "Could not parse motion player, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        if (child.HasName("Flag"))
            continue;
        if (!child.HasName("Motions"))
        {
            Bv::Log::Warning() << "Unknown tag '" << child.GetName() << "' in <MotionPlayer>.\n";
            continue;
        }
        for (const auto* m = child.GetChildren().GetHead(); m; m = m->next)
        {
            if (!m->value->HasName("Motion"))
            {
                Bv::Log::Warning() << "Unknown tag '" << m->value->GetName() << "' in <Motions>.\n";
                continue;
            }
            nMotion* motion = new (std::nothrow) nMotion;
            if (!motion)
                continue;
            motion->AddRef();
            motion->FromMetaTag(*m->value);
            AddMotion(motion);
            motion->Release();
        }
    }
    return true;
}

// Writes only the "Motions" child. A player without motions gives null with nothing logged, so a
// null result can mean either failure or nothing to write.
nMetaTag* nMotionPlayer::ToMetaTag() const
{
    nMetaTag* root = new nMetaTag("MotionPlayer");
    nMetaTag* motions = root ? root->AddChild("Motions") : nullptr;
    if (!motions)
    {
        delete root;
        Bv::Log::Error() << "Could not create root tag to serialize.\n";
        return nullptr;
    }
    for (auto* node = m_motions.GetHead(); node; node = node->next)
    {
        nMetaTag* motion = node->value->ToMetaTag();
        if (!motion || !motions->AddChild(motion))
        {
            delete motion;
            delete root;
            Bv::Log::Error() << "Could not create root tag to serialize.\n";
            return nullptr;
        }
    }
    // Nothing to say: no tag at all.
    if (!motions->HasChildren())
    {
        delete root;
        return nullptr;
    }
    return root;
}
