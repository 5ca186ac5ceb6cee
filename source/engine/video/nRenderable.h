#pragma once
// Everything the renderer draws: objects, emitters, terrains and the culling
// systems that hold them.

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/nAutoStack.h"
#include "core/nMinMax.h"

class nIParticleSource;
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
// What the terrain page cache reads of a terrain's grid: (W + 1) x (H + 1)
// samples of W x H cells, row by row. The terrain implements it.
class nIRenderTerrainGrid
{
public:
    virtual ~nIRenderTerrainGrid() = default;
    virtual int32_t GetCellsX() const = 0;
    virtual int32_t GetCellsZ() const = 0;
    virtual float GetCellSize() const = 0;
    // World extents along x and z.
    virtual float GetExtentX() const = 0;
    virtual float GetExtentZ() const = 0;
    // (W + 1) x (H + 1) heights, or null when the terrain has none.
    virtual const float* GetHeights() const = 0;
    // Three signed bytes a sample, or null.
    virtual const int8_t* GetNormals() const = 0;
    // Never shared with another grid, even one made at the same address,
    // and renewed whenever the heights change: cached pages are keyed on it.
    virtual uint64_t GetGridIdentity() const = 0;
};

// The words a terrain node is cached under: its grid's identity, first
// column and row, size in cells and sampling step.
struct nTerrainPageKey
{
    uint64_t grid = 0;
    int32_t column = 0;
    int32_t row = 0;
    int32_t width = -1;
    int32_t height = -1;
    int32_t step = 0;

    bool operator==(const nTerrainPageKey& other) const
    {
        return grid == other.grid && column == other.column && row == other.row && width == other.width &&
               height == other.height && step == other.step;
    }
};

class nRenderTerrainData
{
public:
    virtual ~nRenderTerrainData() = default;
    // Borrowed from the terrain; null draws nothing.
    nRenderMaterial* material = nullptr;

    // The grid this node samples (borrowed from the terrain), or null.
    virtual const nIRenderTerrainGrid* GetGrid() const { return nullptr; }
    // The node's place in its grid; false when it has none.
    virtual bool GetPageKey(nTerrainPageKey& out) const
    {
        (void)out;
        return false;
    }
    // The box of the node this data draws, in the terrain item's space;
    // false when unknown (lights then treat it as reached).
    virtual bool GetNodeBounds(nMinMax& out) const
    {
        (void)out;
        return false;
    }
};

// One thing collected for drawing: the item it belongs to and what to draw
// (a geometry for kind 0, the particles for kind 1, terrain data for kind 2).
// Borrowed pointers: the item outlives the frame's lists.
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

    // Every frame makes and deletes a primitive per drawn item, on the
    // frame's thread and on shadow jobs: their blocks come from a block
    // pool, as the general allocator's per-thread cache holds too few for a
    // frame's worth and the rest cost it several times more.
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block, size_t size) noexcept;

    // Borrowed from the item being drawn, for one frame.
    int32_t kind;
    nIRenderItem* item = nullptr;
    nRenderGeometry* geometry = nullptr;
    nRenderTerrainData* terrain = nullptr;
    nIParticleSource* particles = nullptr;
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
    // Asks for the memory Submit is about to read, a few renderables ahead
    // of a queue walk reaching this one.
    virtual void PrefetchForSubmit() const {}
    virtual ~nRenderable() = default;
};
