#include "scene/nObject.h"

#include <new>

#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/nOBB.h"
#include "video/nGeometryPrimitive.h"
#include "video/nIViewItem.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"
#include "resources/ProceduralGeometry.h"

namespace {

float g_lodBias = 0.0f;

// Geometry flags read by objects.
constexpr uint32_t kGeometryHidden = 0x1;
constexpr uint32_t kGeometryNotDrawnFromDistance = 0x2;
constexpr uint32_t kGeometryNoShadow = 0x4;

// Levels of detail followed at most: a chain that loops back is cut at the
// first level met again, and one longer than this is cut here.
constexpr int kMaxLevels = 32;

nMinMax BoxOf(const nRenderGeometry& geometry)
{
    return nMinMax(geometry.boundsMin, geometry.boundsMax);
}

nMinMax Transformed(const nMinMax& box, const nMatrix4& m)
{
    nOBB obb(box);
    obb.Transform(m);
    return obb.GetMinMax();
}

} // namespace

float nObject::GetLODBias()
{
    return g_lodBias;
}

void nObject::SetLODBias(float bias)
{
    g_lodBias = bias;
}

nObject::~nObject()
{
    m_geometry = nullptr;
    FreeSkin();
}

bool nObject::AllocateSkin(uint32_t count)
{
    nSkin* skin = new (std::nothrow) nSkin();
    m_skin = skin;
    if (!skin || !skin->bones.Resize(count) || !skin->matrices.Resize(count) || !skin->previousMatrices.Resize(count) ||
        !skin->boneBounds.Resize(count))
    {
        FreeSkin();
        Bv::Log::Error() << "Failed to allocate skinning structure.\n";
        return false;
    }
    skin->boneCount = count;
    for (uint32_t i = 0; i < count; ++i)
    {
        skin->bones[i] = nullptr;
        skin->matrices[i] = nMatrix4();
        skin->previousMatrices[i] = nMatrix4();
    }
    return true;
}

void nObject::FreeSkin()
{
    m_skin = nullptr;
}

bool nObject::SetSkinBone(uint32_t index, nItem* bone)
{
    if (!m_skin || index >= m_skin->boneCount)
        return false;
    m_skin->bones[index] = bone;
    if (bone)
        bone->SetFlags(FlagSkinBone);
    return true;
}

void nObject::ClearSkinBone(nItem* bone)
{
    if (!m_skin || !bone)
        return;
    for (uint32_t i = 0; i < m_skin->boneCount; ++i)
    {
        if (m_skin->bones[i] == bone)
            m_skin->bones[i] = nullptr;
    }
}

bool nObject::GetBindMatrix(uint32_t index, nMatrix4& out) const
{
    const nRenderGeometry* geometry = m_geometry.Get();
    if (!geometry || index >= geometry->boneMatrices.GetCount())
        return false;
    out = geometry->boneMatrices[index];
    return true;
}

namespace {

// Whether the factory's loads read geometry files (and so report a missing
// one): the null renderer's makes no geometry and reads nothing.
bool ReadsGeometry(nRenderResourceFactory* renderer)
{
    // The probe's only reference is this one: it goes with it.
    const nSharedPtr<nRenderGeometry> probe(renderer ? renderer->NewGeometry() : nullptr);
    return probe.IsValid();
}

// Without a renderer that reads it, nothing loads the geometry: the file is
// only looked for, so a missing one is said as a renderer's load says it.
void ReportMissingGeometry(const char* path)
{
    if (!path || !*path || IsGeneratedGeometryPath(path))
        return;
    Bv::FileAccess* access = Bv::FileAccess::GetCurrent();
    if (Bv::FileAccess::Handle file = access->Open(path, Bv::FileAccess::ModeRead))
    {
        access->Close(file);
        return;
    }
    Bv::Log::Warning() << "Failed to open '" << path << "'.\n";
}

} // namespace

void nObject::RenderSetup(nResourceFactories* factories)
{
    m_renderSetUp = true;
    m_geometry = nullptr;
    nRenderResourceFactory* renderer = factories ? factories->GetRendererFactory() : nullptr;
    if (renderer)
        m_geometry = renderer->LoadGeometry(m_geometryPath.GetText(), !m_cacheGeometry, nullptr);
    if (!m_geometry.Get() && !ReadsGeometry(renderer))
        ReportMissingGeometry(m_geometryPath.GetText());
    const nRenderGeometry* geometry = m_geometry.Get();
    if (!geometry)
        return;
    const uint32_t count = geometry->boneMatrices.GetCount();
    if (count == 0)
    {
        FreeSkin();
        return;
    }
    if (!m_skin || m_skin->boneCount != count)
    {
        // A skin read from a file names its bones before the geometry is
        // known: those that still exist in the geometry are kept.
        nAutoPtr<nSkin> old(m_skin.Detach());
        if (!AllocateSkin(count))
            return;
        const uint32_t kept = old ? (old->boneCount < count ? old->boneCount : count) : 0;
        for (uint32_t i = 0; i < kept; ++i)
            m_skin->bones[i] = old->bones[i];
        for (uint32_t i = 0; i < count; ++i)
        {
            m_skin->matrices[i] = geometry->boneMatrices[i];
            m_skin->previousMatrices[i] = geometry->boneMatrices[i];
        }
    }
    // Without the bones' boxes a skinned object's bounds shrink to points.
    const uint32_t boxes = geometry->boneBounds.GetCount() < count ? geometry->boneBounds.GetCount() : count;
    for (uint32_t i = 0; i < boxes; ++i)
        m_skin->boneBounds[i] = geometry->boneBounds[i];
}

void nObject::UpdateSkin()
{
    const nRenderGeometry* geometry = m_geometry.Get();
    if (!geometry || !m_skin)
        return;
    // The geometry may have changed under the skin (a script reloading it):
    // bind matrices beyond its count are not read.
    ComputeSkinMatrices(geometry->boneMatrices, true, m_skin->previousMatrices.GetData());
    ComputeSkinMatrices(geometry->boneMatrices, false, m_skin->matrices.GetData());
}

void nObject::ComputeSkinMatrices(const nArray<nMatrix4>& binds, bool previous, nMatrix4* out)
{
    if (!m_skin)
        return;
    const nMatrix4& inverse = GetInverseMatrix();
    const nSkin& skin = *m_skin;
    nMatrix4 objectBone;
    for (uint32_t i = 0; i < skin.boneCount; ++i)
    {
        nItem* bone = skin.bones[i];
        if (!bone || i >= binds.GetCount())
        {
            out[i] = nMatrix4();
            continue;
        }
        nMatrix4::Multiply(objectBone, inverse, previous ? bone->GetPreviousMatrix() : bone->GetMatrix());
        nMatrix4::Multiply(out[i], objectBone, binds[i]);
    }
}

void nObject::GetMinMax(nMinMax& out)
{
    const nRenderGeometry* geometry = m_geometry.Get();
    if (!geometry)
    {
        nItem::GetMinMax(out);
        return;
    }
    if (!HasSkin())
    {
        out = BoxOf(*geometry);
        return;
    }
    const nSkin& skin = *m_skin;
    for (uint32_t i = 0; i < skin.boneCount; ++i)
    {
        const nMinMax box = Transformed(skin.boneBounds[i], skin.matrices[i]);
        if (i == 0)
            out = box;
        else
            out.Merge(box);
    }
}

void nObject::GetBounds(nMinMax& out)
{
    nMinMax box;
    GetMinMax(box);
    if (!m_geometry.Get())
    {
        // Already a world point.
        out = box;
        return;
    }
    out = Transformed(box, GetMatrix());
}

int nObject::Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass, bool cull)
{
    nRenderGeometry* g = m_geometry.Get();
    if (!g)
        return 1;
    // Shadow jobs submit side by side and only read: the base pass settled
    // the item's matrices before they started.
    if (!shadowPass)
        PrepareForRenderer();
    const nMatrix4& world = PeekMatrix();
    nIViewItem* viewer = viewItem ? viewItem : camera;
    float d2 = g_lodBias * g_lodBias;
    if (viewer)
        d2 += (world.GetPosition() - viewer->GetWorldMatrix().GetPosition()).LengthSquared();

    const nRenderGeometry* visited[kMaxLevels];
    int levels = 0;
    visited[levels++] = g;
    while (d2 >= g->lodDistance * g->lodDistance)
    {
        if (g->flags & kGeometryNotDrawnFromDistance)
            return 1;
        nRenderGeometry* next = g->lodProxy;
        if (!next || levels == kMaxLevels)
            break;
        bool seen = false;
        for (int i = 0; i < levels && !seen; ++i)
            seen = visited[i] == next;
        if (seen)
            break;
        visited[levels++] = next;
        g = next;
    }
    if (shadowPass)
    {
        if (g->flags & kGeometryNoShadow)
            return 1;
        if (g->shadowProxy)
            g = g->shadowProxy;
    }
    if (g->flags & kGeometryHidden)
        return 1;
    if (cull && camera)
    {
        if (const nFrustum* frustum = camera->GetCullingFrustum())
        {
            nMinMax box;
            GetMinMax(box);
            if (frustum->ClassifyMinMax(box, &world) == nFrustum::Outside)
                return 1;
        }
    }
    nGeometryPrimitive* primitive = new (std::nothrow) nGeometryPrimitive(this, g);
    if (primitive && !stack.Push(primitive))
        delete primitive;
    return 1;
}

const nMatrix4* nObject::GetBoneMatrices(uint32_t& count) const
{
    count = HasSkin() ? m_skin->boneCount : 0;
    return count ? &m_skin->matrices[0] : nullptr;
}

const nMatrix4* nObject::GetPreviousBoneMatrices(uint32_t& count) const
{
    count = HasSkin() ? m_skin->boneCount : 0;
    return count ? &m_skin->previousMatrices[0] : nullptr;
}
