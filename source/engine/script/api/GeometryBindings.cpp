/*
 * Gives scripts read and write access to an nRenderGeometry: its name, a hidden bit in its flags,
 * its bounds as an nMinMax, and its material slots by list, count, name or index. Several natives
 * accept their arguments and do nothing, or only write a log line.
 */
#include "script/api/GeometryBindings.h"

#include <cstring>

#include "core/Log.h"
#include "core/nMinMax.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "video/nRenderData.h"

namespace {

// Bit 0 of the geometry's flags; the other bits are kept by the set and clear masks.
constexpr uint32_t kHiddenFlag = 1u;

const char* GeometryGetName(nRenderGeometry& g)
{
    const char* text = g.GetName().GetText();
    // A null name becomes an empty string, so scripts always receive a string.
    return text ? text : "";
}

void GeometrySetHidden(nRenderGeometry& g, bool hidden)
{
    if (hidden)
        g.flags |= kHiddenFlag;
    else
        g.flags &= ~kHiddenFlag;
}

void GeometryOptimize(nRenderGeometry&) {}

void GeometryComputeIsoSurface(NativeUnread, NativeUnread, NativeUnread, NativeUnread) {}

void GeometrySetup(nRenderGeometry&)
{
    Bv::Log::Out() << "[V] GeometrySetup() STUB\n";
}

nMinMax GeometryGetMinMax(nRenderGeometry& g)
{
    nMinMax box;
    // Only x, y and z are copied from the stored bounds.
    box.min = nVector(g.boundsMin.x, g.boundsMin.y, g.boundsMin.z);
    box.max = nVector(g.boundsMax.x, g.boundsMax.y, g.boundsMax.z);
    return box;
}

// Slots whose material failed to load give references to null.
NativeRefList<objectTypeMaterial> GeometryGetMaterialList(nRenderGeometry& g)
{
    NativeRefList<objectTypeMaterial> list;
    // One entry per slot, in slot order, so list positions match GeometryGetMaterialFromIndex.
    for (uint32_t i = 0; i < g.materials.GetCount(); ++i)
        list.objects.push_back(g.materials[i]);
    return list;
}

uint32_t GeometryGetMaterialCount(nRenderGeometry& g)
{
    return g.materials.GetCount();
}

// Empty slots and nameless materials never match.
nRenderMaterial* GeometryGetMaterial(nRenderGeometry& g, const char* name)
{
    for (uint32_t i = 0; i < g.materials.GetCount(); ++i)
    {
        nRenderMaterial* material = g.materials[i];
        const char* text = material ? material->GetName().GetText() : nullptr;
        // The scan stops at the first slot that matches, so when names repeat the lowest index
        // wins.
        if (text && *text && std::strcmp(text, name) == 0)
            return material;
    }
    return nullptr;
}

// Outside the slots: a reference to null, as for an empty slot.
nRenderMaterial* GeometryGetMaterialFromIndex(nRenderGeometry& g, int32_t index)
{
    // Negative and past-the-end indices both give null: with 3 slots, indices 3 and -1 return
    // null.
    if (index < 0 || uint32_t(index) >= g.materials.GetCount())
        return nullptr;
    return g.materials[uint32_t(index)];
}

const NativeFunctionRow kGeometry[] = {
    Native<GeometryGetName>("GeometryGetName", ".x"),
    Native<GeometrySetHidden>("GeometrySetHidden", ".xb"),
    Native<GeometryOptimize>("GeometryOptimize", ".x"),
    Native<GeometryComputeIsoSurface>("GeometryComputeIsoSurface", ".xiaa"),
    Native<GeometrySetup>("GeometrySetup", ".x"),
    Native<GeometryGetMinMax>("GeometryGetMinMax", ".x"),
    Native<GeometryGetMaterialList>("GeometryGetMaterialList", ".x"),
    Native<GeometryGetMaterialCount>("GeometryGetMaterialCount", ".x"),
    Native<GeometryGetMaterial>("GeometryGetMaterial", ".xs"),
    Native<GeometryGetMaterialFromIndex>("GeometryGetMaterialFromIndex", ".xi"),
};

} // namespace

void RegisterGeometryBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kGeometry);
}
