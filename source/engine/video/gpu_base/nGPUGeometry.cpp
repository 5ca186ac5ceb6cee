/*
 * Builds the GPU renderer's geometry from a loaded geometry. It copies the geometry in, splits it
 * into triangle lists and builds one display list per list, each with the material that its list
 * indexes. Buffer objects are separate: they are made only when CreateBuffers asks for them, each
 * one from the owning renderer.
 */
#include "video/gpu_base/nGPUGeometry.h"

#include "core/Log.h"
#include "resources/nGeometry.h"
#include "resources/nTrilist.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUVBO.h"

nGPUGeometry::nGPUGeometry(nGPURenderer* owner, const char* name) : nRenderGeometry(name), renderer(owner) {}

nGPUGeometry::~nGPUGeometry()
{
    DeleteDisplayLists();
    DeleteBuffers();
}

void nGPUGeometry::DeleteDisplayLists()
{
    // First to last, before the array frees its slots.
    for (nAutoPtr<nGPUDisplayList>& list : displayLists)
        list.Reset();
    displayLists.Resize(0);
}

void nGPUGeometry::DeleteBuffers()
{
    for (nAutoPtr<nGPUVBO>& buffer : buffers)
        buffer.Reset();
    buffers.Resize(0);
}

bool nGPUGeometry::NameEquals(const char* text) const
{
    if (nRenderGeometry::NameEquals(text))
        return true;
    for (const nRenderMaterial* material : materials)
        if (material && material->NameEquals(text))
            return true;
    return false;
}

bool nGPUGeometry::CreateBuffers(uint32_t count)
{
    // Old buffers are deleted first, so a count of 0 leaves none and returns true.
    DeleteBuffers();
    if (count && !buffers.Resize(count))
        return false;
    bool ok = true;
    for (nAutoPtr<nGPUVBO>& buffer : buffers)
    {
        buffer = renderer ? renderer->NewVBO() : nullptr;
        // Every slot is still filled after a failure. With count 3 and a null second buffer, the
        // third is still made, slot 1 stays null and the call returns false.
        ok = ok && buffer;
    }
    return ok;
}

bool nGPUGeometry::Setup(nRenderResourceFactory* factory, const nGeometry& geometry)
{
    Bv::Log::Headline() << "Setup geometry '" << geometry.name << "'.\n";
    DeleteDisplayLists();
    if (!CopyFromGeometry(factory, geometry))
        return false;

    nAutoList<nTrilist*> lists;
    if (!BuildTrilists(geometry, lists))
        return false;
    // A geometry whose list array cannot be allocated draws nothing, but
    // is still set up.
    if (!displayLists.Resize(lists.GetCount()))
        return true;
    uint32_t index = 0;
    for (nTrilist* list : lists)
    {
        nAutoPtr<nGPUDisplayList>& display = displayLists[index++];
        display = renderer ? renderer->NewDisplayList() : nullptr;
        if (!display || !list)
            continue;
        // A material index past the geometry's materials gives a null material instead of failing
        // the list.
        nRenderMaterial* material = list->material < materials.GetCount() ? materials[list->material] : nullptr;
        // A list that cannot be built is skipped; the others still draw.
        if (!display->Build(*list, material))
            display.Reset();
    }
    return true;
}
