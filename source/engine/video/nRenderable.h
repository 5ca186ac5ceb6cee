#pragma once
// Everything the renderer draws: objects, emitters, terrains and the culling
// systems that hold them.

#include <cstdint>

#include "core/nAutoStack.h"
#include "core/nMinMax.h"

class nIViewItem;

// One thing collected for drawing; the renderer that draws a kind derives
// its own record from this one.
class nRenderablePrimitive
{
public:
    explicit nRenderablePrimitive(int32_t kind = 0) : kind(kind) {}
    virtual ~nRenderablePrimitive() = default;

    int32_t kind;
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
