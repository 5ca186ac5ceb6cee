/*
 * Builds a top-level BIH over the scene's traceable objects. Each object is a Volume holding its
 * own object-space nGeometryBIH, its world, inverse, rotation and normal matrices, and a world
 * box. Build runs AddVolume on each scene item, which loads the geometry (or its shadow proxy, or
 * a skinned pose), builds the tree and places it, and BuildTop then builds the top tree over the
 * boxes. Refresh re-places kept volumes without reloading. TraceRay walks the top tree, and
 * IntersectLeaf moves the ray into each volume's space.
 */
#include "raytracer/nSceneBIH.h"

#include <cmath>

#include "core/Log.h"
#include "raytracer/SkinnedGeometry.h"
#include "raytracer/nRayHit.h"
#include "resources/nGeometry.h"
#include "resources/nGraphicResourceFactory.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"

namespace {

// The managed flags that keep an object out of every picture.
constexpr uint32_t kHidingItemFlags = 0x80 | 0x100 | 0x200;

struct SceneTraceState
{
    nRayHit* hit;
    float maxDistance;
};

} // namespace

void nSceneBIH::Clear()
{
    nBIH::Clear();
    m_volumes.clear();
}

bool nSceneBIH::IsTraceable(nMItem* object)
{
    // Only active object items whose drawable names a geometry, has non-zero opacity and carries
    // neither the invisible flag nor a hiding flag are traced.
    if (!object || object->GetItemType() != nMItem::ItemTypeObject || !object->IsActive())
        return false;
    nObject* drawable = dynamic_cast<nObject*>(object->GetItem());
    if (!drawable || drawable->GetGeometryPath().IsTextEmpty())
        return false;
    if (!(drawable->GetOpacity() != 0.0f))
        return false;
    if ((drawable->GetFlags() & nItem::FlagInvisible) || (object->GetFlags() & kHidingItemFlags))
        return false;
    return true;
}

bool nSceneBIH::AddVolume(nGraphicResourceFactory* factory, nMItem* object, bool shadow)
{
    if (!IsTraceable(object))
        return false;
    nObject* drawable = dynamic_cast<nObject*>(object->GetItem());
    // factory is not checked here; Build returns before the walk when it is null. A geometry
    // without material slots or polygons is skipped.
    nSharedPtr<nGeometry> loaded(factory->LoadGeometry(drawable->GetGeometryPath().GetText()));
    if (!loaded || loaded->materialSlots.GetCount() == 0 || loaded->polygons.GetCount() == 0)
        return false;
    nSharedPtr<nGeometry> traced = loaded;
    // Shadow trees drop geometry flagged FlagShadowNull and trace the named shadow proxy in place
    // of the geometry.
    if (shadow)
    {
        if (loaded->flags & nGeometry::FlagShadowNull)
            return false;
        if (!loaded->shadowProxy.IsTextEmpty())
        {
            traced = factory->LoadGeometry(loaded->shadowProxy.GetText());
            if (!traced || traced->materialSlots.GetCount() == 0 || traced->polygons.GetCount() == 0)
                return false;
        }
    }
    // A skinned object is traced as its bones pose it now.
    if (IsSkinnedFor(*drawable, *traced.Get()))
    {
        traced = PoseSkinnedGeometry(*traced.Get(), ComputeSkinMatrices(*drawable, *traced.Get()));
        if (!traced)
            return false;
    }
    std::unique_ptr<nGeometryBIH> tree(new (std::nothrow) nGeometryBIH());
    // A tree that failed half-way or holds nothing is not traced.
    if (!tree || !tree->Build(factory, traced.Get()) || tree->IsEmpty())
        return false;
    Volume volume;
    volume.owner = object;
    volume.item = drawable;
    volume.tree = std::move(tree);
    if (!PlaceVolume(volume))
        return false;
    // Both loaded and traced are held by the volume, next to the tree built from traced.
    volume.loaded = loaded;
    volume.traced = traced;
    m_volumes.push_back(std::move(volume));
    return true;
}

bool nSceneBIH::PlaceVolume(Volume& volume)
{
    nItem* item = volume.item;
    item->Update();
    volume.world = item->GetMatrix();
    volume.inverse = item->GetInverseMatrix();
    volume.rotation = item->GetRotationMatrix();
    // Normals go through the inverse transpose with translation cleared, which keeps them
    // perpendicular under non-uniform scale.
    volume.normalMatrix = nMatrix4::Transpose(volume.inverse);
    volume.normalMatrix(0, 3) = volume.normalMatrix(1, 3) = volume.normalMatrix(2, 3) = 0.0f;
    volume.normalMatrix(3, 0) = volume.normalMatrix(3, 1) = volume.normalMatrix(3, 2) = 0.0f;
    volume.opacity = item->GetOpacity();
    // The box of the tree's own bounds in world space: only traced polygons
    // count, so a stray non-finite vertex cannot poison it.
    nVector corners[8];
    // Each of the eight corners is transformed and the world box grows around them, so a rotated
    // object still lies inside its axis-aligned box; a non-finite corner refuses the volume.
    volume.tree->GetBounds().GetCorners(corners);
    for (int i = 0; i < 8; ++i)
    {
        const nVector p = nMatrix4::TransformPoint(volume.world, corners[i]);
        if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)))
            return false;
        if (i == 0)
            volume.box = nMinMax(p, p);
        else
            volume.box.Merge(p);
    }
    return true;
}

bool nSceneBIH::BuildTop()
{
    // Volumes are kept; with none, the tree stays empty and the call still succeeds.
    nBIH::Clear();
    if (m_volumes.empty())
        return true;
    std::vector<nMinMax> boxes;
    boxes.reserve(m_volumes.size());
    for (const Volume& v : m_volumes)
        boxes.push_back(v.box);
    return nBIH::Build(uint32_t(boxes.size()), boxes.data());
}

void nSceneBIH::Refresh(const nScene* scene)
{
    std::vector<Volume> kept;
    kept.reserve(m_volumes.size());
    for (Volume& v : m_volumes)
    {
        nMItem* owner = v.owner.Get();
        // A volume stays only while its owner pointer is non-null, belongs to this scene, is still
        // traceable and places to finite bounds. Its tree and geometry stay as built, so only the
        // matrices and box follow the item.
        if (owner && owner->GetScene() == scene && IsTraceable(owner) && PlaceVolume(v))
            kept.push_back(std::move(v));
    }
    m_volumes = std::move(kept);
    BuildTop();
}

bool nSceneBIH::Build(nGraphicResourceFactory* factory, nScene* scene, bool shadow)
{
    Clear();
    if (!scene || !factory)
        return false;
    // One walk both sizes and fills: instanced members are scene objects of
    // their own, counted once.
    for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
        AddVolume(factory, node->value, shadow);
    return BuildTop();
}

bool nSceneBIH::TraceRay(nRayHit& hit, const nVector& origin, const nVector& direction, float maxDistance,
                         bool closest) const
{
    // A miss reads as found false, item null and volume -1.
    hit.origin = origin;
    hit.direction = direction;
    hit.t = -1.0f;
    hit.polygon = -1;
    hit.found = false;
    hit.item = nullptr;
    hit.volume = -1;
    if (IsEmpty())
        return false;
    nBIHTraceRecord record;
    record.closestHit = closest;
    SceneTraceState state{&hit, maxDistance};
    Walk(
        record, origin, direction, maxDistance,
        [this, &state](const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& r) {
            IntersectLeaf(leaf, entry, exit, r, &state);
        },
        [](const nBIHNode&) {});
    return hit.found;
}

void nSceneBIH::IntersectLeaf(const nBIHNode& leaf, float, float, nBIHTraceRecord& record, void* user) const
{
    SceneTraceState& state = *static_cast<SceneTraceState*>(user);
    nRayHit& hit = *state.hit;
    // LeafItems gives the leaf's indices into m_volumes; the leaf's entry and exit are not used.
    const int32_t* items = LeafItems(leaf);
    for (uint32_t i = 0; i < leaf.count; ++i)
    {
        const Volume& volume = m_volumes[items[i]];
        // The direction keeps its length, so distances match in both spaces.
        const nVector o = nMatrix4::TransformPoint(volume.inverse, record.origin);
        const nVector d = nMatrix4::TransformDirection(volume.inverse, record.direction);
        nRayHit local;
        // Once a hit is held, the next volume is searched only up to that t, so it can only return
        // a closer hit.
        const float limit = hit.found ? hit.t : state.maxDistance;
        volume.tree->Intersect(local, o, d, limit);
        hit.visited += local.visited;
        if (local.found && (!hit.found || local.t < hit.t))
        {
            hit.t = local.t;
            hit.backFace = local.backFace;
            hit.polygon = local.polygon;
            hit.fanTriangle = local.fanTriangle;
            hit.firstBinding = local.firstBinding;
            hit.u = local.u;
            hit.v = local.v;
            hit.w = local.w;
            hit.geometry = local.geometry;
            hit.material = local.material;
            hit.shaderTree = local.shaderTree;
            hit.found = true;
            hit.item = volume.item;
            // volume is the index in m_volumes, and record carries the new best back to the top
            // walk.
            hit.volume = items[i];
            record.found = true;
            record.bestDistance = local.t;
            // When tracing for any hit, the first hit ends the leaf.
            if (!record.closestHit)
                return;
        }
    }
}
