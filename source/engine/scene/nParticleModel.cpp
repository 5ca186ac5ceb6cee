/*
 * Sets up a particle model's curves, loads its material, and reads and writes the model's
 * "ParticleModel" tag. The constructor gives every curve from size on a default of 1, and the
 * colour helpers write to the four consecutive slots from red to opacity. FromMetaTag sends each
 * child to a curve slot or a named field by its tag name. ToMetaTag builds the same tree back and
 * deletes the partial root if any step fails. The material is loaded only by RenderSetup, from
 * whatever path the model holds then.
 */
#include "scene/nParticleModel.h"

#include <new>

#include "core/Log.h"
#include "core/nMath.h"
#include "core/nMetaTag.h"
#include "platform/io/nIEmbeddedResourceHandler.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace {

// Indexed by curve slot: the tag that holds each curve.
constexpr const char* kCurveTags[nParticleModel::CurveCount] = {
    "AngleCurve", "SizeCurve", "RedCurve", "GreenCurve", "BlueCurve", "OpacityCurve",
};

// A finite number from a float or int tag; others leave value alone, so a
// stored NaN cannot reach the simulation.
void ReadFinite(const nMetaTag& tag, float& value)
{
    float read = 0.0f;
    if (tag.GetValue().GetFloat(read) && nMath::IsFinite(read))
        value = read;
}

} // namespace

nParticleModel::nParticleModel()
{
    // The loop starts at SizeCurve, slot 1, so the angle curve keeps its own default.
    for (int slot = SizeCurve; slot < CurveCount; ++slot)
        m_curves[slot].SetDefaultValue(1.0f);
}

nParticleModel::~nParticleModel() = default;

void nParticleModel::RenderSetup(nResourceFactories* factories)
{
    // The old material is dropped first, so a skipped or failed load leaves the model without one
    // rather than with a stale one.
    m_material = nullptr;
    nRenderResourceFactory* renderer = factories ? factories->GetRendererFactory() : nullptr;
    // An empty path would load the factory's fallback material.
    if (renderer && !m_materialPath.IsEmpty())
        m_material = renderer->LoadMaterial(m_materialPath.GetText(), false, nullptr);
}

void nParticleModel::SetColor(const nColor& color)
{
    m_curves[RedCurve].SetDefaultValue(color.r);
    m_curves[GreenCurve].SetDefaultValue(color.g);
    m_curves[BlueCurve].SetDefaultValue(color.b);
    m_curves[OpacityCurve].SetDefaultValue(color.a);
}

void nParticleModel::AddColorKey(float time, const nColor& color)
{
    // The order matches RedCurve + i, because red, green, blue and opacity are consecutive slots:
    // for i = 3, alpha goes to OpacityCurve.
    const float components[] = {color.r, color.g, color.b, color.a};
    for (int i = 0; i < 4; ++i)
    {
        nCurvePoint* knot = new (std::nothrow) nCurvePoint;
        // On an allocation failure the earlier curves already hold the key and the later ones do
        // not.
        if (!knot)
            return;
        knot->time = time;
        knot->value = components[i];
        // A knot the curve refuses is deleted here; an accepted one is not freed by this code.
        if (!m_curves[RedCurve + i].AddKnot(knot))
            delete knot;
    }
}

bool nParticleModel::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("ParticleModel"))
    {
        Bv::Log::Error() << "Could not parse particle model, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
    {
        nMetaTag& child = *node->value;
        int slot = 0;
        // slot ends at CurveCount when the name matches no curve tag, and the chain below then
        // tries the other field names.
        while (slot < CurveCount && !child.HasName(kCurveTags[slot]))
            ++slot;
        if (slot < CurveCount)
        {
            // The curve's data sits under a "Curve;" child of its holder tag; a holder without one
            // leaves that curve unchanged.
            if (const nMetaTag* curve = child.GetTag("Curve;"))
                m_curves[slot].FromMetaTag(*curve);
        }
        else if (child.HasName("Material"))
        {
            nString path;
            const char* context = m_name.IsEmpty() ? "" : m_name.GetText();
            // The path changes only when the extraction succeeds; an unnamed model passes an empty
            // context.
            if (nIEmbeddedResourceHandler::GetInstance()->ExtractMaterial(path, &child, context, 0))
                m_materialPath = path;
        }
        else if (child.HasName("MaterialRef"))
        {
            SetMaterialPath(child.GetValue().GetText());
        }
        else if (child.HasName("TTL"))
        {
            ReadFinite(child, timeToLive);
        }
        else if (child.HasName("Damping"))
        {
            ReadFinite(child, damping);
        }
        else if (child.HasName("Gravity"))
        {
            // Gravity is replaced only when all three components are finite, and w is always reset
            // to 1.
            nVector read = gravity;
            if (nVector::FromMetaTag(&child, read) && nMath::IsFinite(read.x) && nMath::IsFinite(read.y) &&
                nMath::IsFinite(read.z))
                gravity = nVector(read.x, read.y, read.z, 1.0f);
        }
        else
        {
            // An unknown tag is only warned about: parsing goes on and the result stays true.
            Bv::Log::Warning() << "Unknown tag '" << child.GetName() << "' in <ParticleModel>.\n";
        }
    }
    return true;
}

nMetaTag* nParticleModel::ToMetaTag() const
{
    nMetaTag* root = new nMetaTag("ParticleModel");
    // The && chain stops adding children at the first failure.
    bool ok = root && root->AddChild("MaterialRef", m_materialPath.IsEmpty() ? "" : m_materialPath.GetText()) &&
              root->AddChild("TTL", timeToLive) && root->AddChild("Damping", damping);
    if (ok)
    {
        nMetaTag* g = nVector::ToMetaTag("Gravity", gravity, false);
        // The gravity tag is deleted whenever it was not added to the root.
        ok = g && root->AddChild(g);
        if (!ok)
            delete g;
    }
    // A failed step ends the loop, and that curve's tag is deleted here.
    for (int slot = 0; ok && slot < CurveCount; ++slot)
    {
        nMetaTag* holder = root->AddChild(kCurveTags[slot]);
        nMetaTag* curve = holder ? m_curves[slot].ToMetaTag() : nullptr;
        ok = curve && holder->AddChild(curve);
        if (!ok)
            delete curve;
    }
    if (!ok)
    {
        delete root;
        Bv::Log::Error() << "Could not serialize particle model. Failed to create root tag.\n";
        return nullptr;
    }
    return root;
}
