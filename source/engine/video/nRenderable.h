#pragma once
// Everything the renderer draws: objects, emitters, terrains and the culling
// systems that hold them.

#include <cstdint>

#include "core/nAutoStack.h"
#include "core/nMinMax.h"

class nIViewItem;
class nIRenderItem;
class nRenderGeometry;
class nRenderMaterial;

enum nRenderablePrimitiveKind : int32_t
{
    PrimitiveGeometry = 0,
    // An emitter's particles; the item is also an nIParticleSource.
    PrimitiveParticles = 1,
    PrimitiveTerrain = 2,
};

// A terrain page ready for drawing; the terrain cache derives its own.
class nRenderTerrainData
{
public:
    virtual ~nRenderTerrainData() = default;
    // Borrowed from the terrain; null draws nothing.
    nRenderMaterial* material = nullptr;

    // The box of the node this data draws, in the terrain item's space;
    // false when unknown (lights then treat it as reached).
    virtual bool GetNodeBounds(nMinMax& out) const
    {
        (void)out;
        return false;
    }
};

// One thing collected for drawing: the item it belongs to and what to draw
// (a geometry for kind 0, terrain data for kind 2). Borrowed pointers: the
// item outlives the frame's lists.
class nRenderablePrimitive
{
public:
    explicit nRenderablePrimitive(int32_t kind = PrimitiveGeometry) : kind(kind) {}
    nRenderablePrimitive(nIRenderItem* item, nRenderGeometry* geometry)
        : kind(PrimitiveGeometry), item(item), geometry(geometry)
    {
    }
    nRenderablePrimitive(nIRenderItem* item, nRenderTerrainData* terrain)
        : kind(PrimitiveTerrain), item(item), terrain(terrain)
    {
    }
    virtual ~nRenderablePrimitive() = default;

    int32_t kind;
    nIRenderItem* item = nullptr;
    nRenderGeometry* geometry = nullptr;
    nRenderTerrainData* terrain = nullptr;
};

using nPrimitiveStack = nAutoStack<nRenderablePrimitive*>;

class nRenderable
{
public:
    virtual bool IsActive() { return true; }
    virtual void GetBounds(nMinMax& out) = 0;
    // Pushes this renderable's primitives for camera onto stack and returns
    // a count. cull: test against the camera's frustum first.
    virtual int Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass, bool cull) = 0;
    virtual ~nRenderable() = default;
};
