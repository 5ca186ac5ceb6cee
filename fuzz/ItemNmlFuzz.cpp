// libFuzzer target for the item forms: every root is read as each managed
// kind's form and as the kinds' own parts; what reads is written back and
// read again, and the values read drive the camera, light, trigger and
// terrain computations (which must stay finite or refuse). No file is
// opened: the objects never meet a resource factory.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "FuzzSupport.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "scene/nInstance.h"
#include "scene/nItemForm.h"
#include "scene/nMCamera.h"
#include "scene/nMConstraint.h"
#include "scene/nMEmitter.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nMTerrain.h"
#include "scene/nMTrigger.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Exercise(nMItem& item)
{
    const float viewport[4] = {0.0f, 0.0f, 640.0f, 480.0f};
    if (auto* camera = dynamic_cast<nCamera*>(&item))
    {
        nMatrix4 projection;
        camera->ComputeProjectionMatrix(viewport, projection);
        nFrustum frustum;
        camera->ComputeFrustum(viewport, -1.0f, -1.0f, frustum);
        nVector screen;
        camera->WorldToScreen(viewport, nVector(0.0f, 0.0f, 10.0f), screen, true);
        camera->ScreenToWorld(viewport, 0.25f, 0.75f, 5.0f);
        // Readers refuse non-finite values and the computations replace
        // degenerate ones: within float range of near * far the matrix is
        // finite.
        if (std::fabs(camera->GetNearDistance()) < 1e18f && std::fabs(camera->GetFarDistance()) < 1e18f)
        {
            for (float v : projection.m)
                Check(std::isfinite(v));
        }
    }
    if (auto* light = dynamic_cast<nLight*>(&item))
    {
        float diffuse = 0.0f, specular = 0.0f;
        const nVector view(0.0f, 0.0f, 1.0f);
        if (light->ComputeLighting(nVector(1.0f, 2.0f, 3.0f), nVector(0.0f, 1.0f, 0.0f), &diffuse, &specular, &view,
                                   0.5f, true))
        {
            Check(!std::isnan(diffuse));
        }
    }
    if (auto* terrain = dynamic_cast<nTerrain*>(&item))
    {
        // The grid a "Heightmap" allocated: normals and quadtree read every
        // sample (kept small so each input stays quick).
        if (terrain->GetCellsX() <= 512 && terrain->GetCellsZ() <= 512)
        {
            terrain->ComputeNormals();
            terrain->BuildQuadtree();
            nMinMax bounds;
            terrain->GetBounds(bounds);
        }
    }
    if (auto* emitter = dynamic_cast<nEmitter*>(&item))
        Check(emitter->GetPoolSize() <= nEmitter::kMaxPoolSize);
    if (nTrigger* trigger = item.GetTrigger())
        trigger->IsPointInside(nVector(0.1f, 0.2f, 0.3f));
    nMinMax box;
    if (nItem* part = item.GetItem())
        part->GetMinMax(box);
}

void ReadAs(const nMetaTag& root, const std::function<nMItem*()>& make)
{
    nSharedPtr<nMItem> item(make());
    if (!item->FromMetaTag(&root))
        return;
    Exercise(*item);
    nMetaTag* written = item->ToMetaTag();
    if (!written)
        return;
    nSharedPtr<nMItem> back(make());
    back->FromMetaTag(written);
    nMetaTag::Delete(written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    Fuzz::ForEachRoot(data, size, [](const nMetaTag& root) {
        ReadAs(root, [] { return new nMCamera(); });
        ReadAs(root, [] { return new nMObject(); });
        ReadAs(root, [] { return new nMLight(); });
        ReadAs(root, [] { return new nMTrigger(); });
        ReadAs(root, [] { return new nInstance(); });
        ReadAs(root, [] { return new nMConstraint(); });
        ReadAs(root, [] { return new nMEmitter(); });
        ReadAs(root, [] { return new nMTerrain(); });
        nItem item;
        nItemForm::Read(item, &root);
        if (nMetaTag* written = nItemForm::Write(item))
            nMetaTag::Delete(written);
    });
    return 0;
}
