/*
 * Keeps a time-sorted list of heap-allocated quaternion keys and plays them back by spherical
 * interpolation. FromMetaTag clears the channel, appends keys from binary and text blocks in the
 * order they are read, then stable-sorts them once by time. Evaluate folds the played time into
 * the key range through nCurve and moves a cursor that persists between calls to the segment
 * holding that time. It then blends the segment's two keys along the shorter arc. Clear and
 * SortKeys reset the cursor, and ToMetaTag writes every key back as one binary block that
 * ReadBinaryKeys reads.
 */
#include "scene/nQuaternionChannel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/Log.h"
#include "core/TextUtils.h"
#include "core/nMath.h"
#include "core/nMetaTag.h"
#include "scene/nBlob.h"

namespace {

// Five 32-bit floats per key (time, x, y, z, w): 5 × 4 = 20 bytes.
constexpr uint32_t kBinaryKeySize = 20;

bool IsFiniteKey(const nQuaternionKey& key)
{
    return nMath::IsFinite(key.time) && nMath::IsFinite(key.rotation.x) && nMath::IsFinite(key.rotation.y) &&
           nMath::IsFinite(key.rotation.z) && nMath::IsFinite(key.rotation.w);
}

// "time:x,y,z,w"; false when a separator is missing.
bool ParseKeyText(const char* text, nQuaternionKey& key)
{
    const char* colon = std::strchr(text, ':');
    if (!colon)
        return false;
    key.time = ParseFloat(text, false, colon);
    float* parts[] = {&key.rotation.x, &key.rotation.y, &key.rotation.z, &key.rotation.w};
    const char* cursor = colon + 1;
    for (int i = 0; i < 4; ++i)
    {
        // The fourth component has no comma after it, so it is parsed with no end bound.
        const char* comma = i < 3 ? std::strchr(cursor, ',') : nullptr;
        if (i < 3 && !comma)
            return false;
        *parts[i] = ParseFloat(cursor, false, comma);
        cursor = comma ? comma + 1 : cursor;
    }
    return true;
}

} // namespace

nQuaternionChannel::~nQuaternionChannel()
{
    Clear();
}

void nQuaternionChannel::Clear()
{
    m_keys.Clear(true);
    m_cursor = -1;
}

bool nQuaternionChannel::AddKey(nQuaternionKey* key)
{
    uint32_t index = 0;
    // Walks past keys with an equal time, so a new key lands after them: with times 0, 1, 1, 2,
    // adding a key at 1 inserts it at index 3.
    while (index < m_keys.GetCount() && !(m_keys[index]->time > key->time))
        ++index;
    if (m_keys.Insert(key, index))
        return true;
    delete key;
    return false;
}

bool nQuaternionChannel::AppendKey(const nQuaternionKey& key)
{
    // On a failed allocation copy is null, and deleting it does nothing.
    nQuaternionKey* copy = new (std::nothrow) nQuaternionKey(key);
    if (copy && m_keys.Insert(copy, m_keys.GetCount()))
        return true;
    delete copy;
    return false;
}

void nQuaternionChannel::SortKeys()
{
    std::vector<nQuaternionKey*> keys(m_keys.GetCount());
    for (uint32_t i = 0; i < keys.size(); ++i)
        keys[i] = m_keys[i];
    // Stable, so keys sharing a time keep their read order; Evaluate then takes the later one as
    // the segment's end.
    std::stable_sort(keys.begin(), keys.end(), [](const nQuaternionKey* a, const nQuaternionKey* b) { return a->time < b->time; });
    for (uint32_t i = 0; i < keys.size(); ++i)
        m_keys[i] = keys[i];
    // A cached index would point into the old order.
    m_cursor = -1;
}

void nQuaternionChannel::SeekCursor(float time)
{
    const int32_t count = int32_t(m_keys.GetCount());
    // With no valid cursor, scans from the start to the last key at or before time.
    if (m_cursor < 0 || m_cursor >= count)
    {
        m_cursor = 0;
        while (m_cursor + 1 < count && m_keys[m_cursor + 1]->time <= time)
            ++m_cursor;
        return;
    }
    if (time >= m_keys[m_cursor]->time)
    {
        // Strictly greater: at exactly the next key's time the cursor stays on the earlier
        // segment, which Evaluate ends at u = 1.
        while (m_cursor + 1 < count && time > m_keys[m_cursor + 1]->time)
            ++m_cursor;
        return;
    }
    while (m_cursor > 0 && m_keys[m_cursor - 1]->time > time)
        --m_cursor;
    // The loop stops on a key no later than time, and one more step back makes it the segment
    // start. Keys 0, 1, 2 with cursor 2 and time 0.5: the loop reaches 1, then this gives 0.
    m_cursor = std::max(m_cursor - 1, 0);
}

nQuaternion nQuaternionChannel::Evaluate(nCurveLoopMode mode, float time, float rangeStart, float rangeEnd)
{
    const uint32_t count = m_keys.GetCount();
    if (count == 0)
        return nQuaternion();
    float start = rangeStart;
    float end = rangeEnd;
    nCurve::ResolveRange(m_keys[0]->time, m_keys[count - 1]->time, start, end);
    double t = time;
    double periods = 0.0;
    // Rotations have no per-period offset: offset repeat plays as repeat.
    if (!nCurve::FoldTime(t, mode, start, end, periods))
        return nQuaternion();
    const float at = std::clamp(float(t), start, end);

    SeekCursor(at);
    // At or past the last key, or with a single key, its rotation comes back as stored, without
    // normalising.
    if (m_cursor + 1 >= int32_t(count))
        return m_keys[m_cursor]->rotation;
    const nQuaternionKey& k0 = *m_keys[m_cursor];
    const nQuaternionKey& k1 = *m_keys[m_cursor + 1];
    const float span = k1.time - k0.time;
    // Two keys at one time: the later one holds from that time on.
    if (!(span > 0.0f))
        return nQuaternion::Normalize(k1.rotation);
    const float u = std::clamp((at - k0.time) / span, 0.0f, 1.0f);
    float d = nQuaternion::Dot(k0.rotation, k1.rotation);
    float sign = 1.0f;
    // q and -q are the same rotation; flipping the second key's weight takes the shorter arc.
    if (d < 0.0f)
    {
        d = -d;
        sign = -1.0f;
    }
    float w0 = 1.0f - u;
    float w1 = u;
    // Nearly parallel keys give sinTheta near zero (d = 1 gives theta = 0), so the linear weights
    // are kept instead of dividing.
    if (1.0f - d >= 0.000001f)
    {
        const float theta = std::acos(std::clamp(d, -1.0f, 1.0f));
        const float sinTheta = std::sin(theta);
        w0 = std::sin((1.0f - u) * theta) / sinTheta;
        w1 = std::sin(u * theta) / sinTheta;
    }
    w1 *= sign;
    const nQuaternion& a = k0.rotation;
    const nQuaternion& b = k1.rotation;
    const nQuaternion blend(w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z, w0 * a.w + w1 * b.w);
    // Opposite keys cancel half way: the first key (normalised, or the
    // identity when it has no length) stands in for a direction there is not.
    if (nQuaternion::Dot(blend, blend) == 0.0f)
        return nQuaternion::Normalize(a);
    return nQuaternion::Normalize(blend);
}

bool nQuaternionChannel::ReadBinaryKeys(const nMetaTag& tag)
{
    const nMetaTag* countTag = tag.GetTag("Count;");
    const nMetaTag* dataTag = tag.GetTypedTag("Data;", nVariant::TypeBinary);
    int count = 0;
    // A block without a count, without binary data, or with a non-integer count adds no keys and
    // still succeeds.
    if (!countTag || !dataTag || !countTag->GetValue().GetInt(count))
        return true;
    const uint32_t size = dataTag->GetValue().GetSize();
    // The product is taken in 64 bits so it cannot overflow; 3 keys need 60 bytes.
    if (count < 0 || uint64_t(count) * kBinaryKeySize > size)
        return false;
    if (!m_keys.Reserve(m_keys.GetCount() + uint32_t(count)))
        return false;
    nBlobReader in(dataTag->GetValue().GetBinaryData(), size);
    for (int i = 0; i < count; ++i)
    {
        nQuaternionKey key;
        in.ReadF32(key.time);
        in.ReadF32(key.rotation.x);
        in.ReadF32(key.rotation.y);
        in.ReadF32(key.rotation.z);
        in.ReadF32(key.rotation.w);
        // One non-finite key fails the whole block, and FromMetaTag then clears the channel.
        if (!IsFiniteKey(key) || !AppendKey(key))
            return false;
    }
    return true;
}

bool nQuaternionChannel::ReadTextKeys(const nMetaTag& tag)
{
    // At most one key per key tag present.
    uint32_t present = 0;
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
        present += node->value->HasName("Key") ? 1 : 0;
    // Checks that the total stays below 0xFFFFFFFF before reserving room for every Key tag.
    if (uint64_t(m_keys.GetCount()) + present >= 0xFFFFFFFFull || !m_keys.Reserve(m_keys.GetCount() + present))
        return false;
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        if (!child.HasName("Key"))
            continue;
        if (child.GetType() != nVariant::TypeString)
        {
            Bv::Log::Warning() << "Invalid key tag while parsing quaternion channel.\n";
            continue;
        }
        nQuaternionKey key;
        // Unlike a non-string tag, which is skipped, a bad key text stops the read; keys already
        // appended are kept.
        if (!ParseKeyText(child.GetValue().GetText(), key) || !IsFiniteKey(key))
        {
            Bv::Log::Warning() << "Mangled keyframe tag while parsing quaternion channel.\n";
            return false;
        }
        if (!AppendKey(key))
            return false;
    }
    return true;
}

bool nQuaternionChannel::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("QChannel"))
    {
        Bv::Log::Error() << "Could not parse motion quaternion channel, incorrect root tag (" << tag.GetName()
                         << ").\n";
        return false;
    }
    // Previous keys are dropped, so loading replaces the channel's contents.
    Clear();
    bool ok = true;
    // The loop stops at the first block that fails.
    for (const auto* node = tag.GetChildren().GetHead(); node && ok; node = node->next)
    {
        const nMetaTag& child = *node->value;
        if (child.HasName("BinaryKeys"))
        {
            if (!ReadBinaryKeys(child))
            {
                // A corrupt binary block discards every key, including keys from earlier blocks; a
                // failed text block leaves them.
                Clear();
                Bv::Log::Error() << "<QChannel> is corrupted, discarding.\n";
                ok = false;
            }
        }
        else if (child.HasName("Keys"))
        {
            ok = ReadTextKeys(child);
        }
        else
        {
            Bv::Log::Warning() << "Unknown tag '" << child.GetName() << "' in <QChannel>.\n";
        }
    }
    // Runs once, after every block, since each block only appends.
    SortKeys();
    return ok;
}

nMetaTag* nQuaternionChannel::ToMetaTag() const
{
    nMetaTag* root = new nMetaTag("QChannel");
    if (!root)
    {
        Bv::Log::Error() << "Could not create quaternion channel root tag to serialize.\n";
        return nullptr;
    }
    const uint32_t count = m_keys.GetCount();
    // An empty channel serialises as a bare root, which FromMetaTag reads back as no keys.
    if (count == 0)
        return root;
    nBlobWriter out;
    for (uint32_t i = 0; i < count; ++i)
    {
        const nQuaternionKey& key = *m_keys[i];
        // Same field order that ReadBinaryKeys reads.
        for (float f : {key.time, key.rotation.x, key.rotation.y, key.rotation.z, key.rotation.w})
            out.WriteF32(f);
    }
    nMetaTag* block = root->AddChild("BinaryKeys");
    if (!block || !block->AddChild("Count", int(count)) ||
        !block->AddDataChild(out.GetBytes().data(), int(out.GetBytes().size())))
    {
        delete root;
        Bv::Log::Error() << "Could not create quaternion channel root tag to serialize.\n";
        return nullptr;
    }
    return root;
}
