#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"
#include "core/nWeakPtr.h"
#include "raytracer/nBIH.h"
#include "raytracer/nGeometryBIH.h"

class nGeometry;
class nGraphicResourceFactory;
class nItem;
class nMItem;
class nScene;
struct nRayHit;

// The objects of a scene in a BIH, one volume each with its world box; the
// leaf test moves the ray into the object's space and asks its geometry
// tree. Everything a trace reads (matrices, boxes, trees) is taken when the
// tree is built, on the main thread, so tracing threads only read.
class nSceneBIH : public nBIH
{
public:
    struct Volume
    {
        nWeakPtr<nMItem> owner;
        nItem* item = nullptr; // borrowed: owner's item, used while owner lives
        nSharedPtr<nGeometry> loaded;
        nSharedPtr<nGeometry> traced;
        std::unique_ptr<nGeometryBIH> tree;
        nMatrix4 world;
        nMatrix4 inverse;
        // Turns object-space normals into world space (the inverse transpose).
        nMatrix4 normalMatrix;
        // The item's own rotation, from its angles (shader trees read it).
        nMatrix3 rotation;
        float opacity = 1.0f;
        nMinMax box;
    };

    nSceneBIH() : nBIH(3) {}
    ~nSceneBIH() override { Clear(); }

    // The scene's visible objects; shadow leaves out geometries that cast no
    // shadow and takes a shadow proxy where one is named. An empty tree (no
    // visible object) is a success: every ray sees the background.
    bool Build(nGraphicResourceFactory* factory, nScene* scene, bool shadow);
    // Closest hit (or, with closest off, any hit) up to maxDistance (not
    // above 0: none). Callers count their rays themselves (per job), so
    // threads share no counter.
    bool TraceRay(nRayHit& hit, const nVector& origin, const nVector& direction, float maxDistance,
                  bool closest = true) const;
    void Clear() override;
    // Before a frame, on the calling thread: objects that died or left the
    // scene since the build drop out, the others' matrices and boxes are
    // taken again and the object-level tree is rebuilt.
    void Refresh(const nScene* scene);

    // Whether an object would be traced at all: active, with a geometry
    // path, some opacity and none of the hiding flags.
    static bool IsTraceable(nMItem* object);

    const std::vector<Volume>& GetVolumes() const { return m_volumes; }

protected:
    void IntersectLeaf(const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& record,
                       void* user) const override;

private:
    using nBIH::Build;
    bool AddVolume(nGraphicResourceFactory* factory, nMItem* object, bool shadow);
    static bool PlaceVolume(Volume& volume);
    bool BuildTop();

    std::vector<Volume> m_volumes;
};
