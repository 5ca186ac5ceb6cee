#pragma once
// The kind-0 primitive objects push: it keeps its geometry alive (one
// reference) until the frame's lists are done with it, so a script that
// reloads an object's geometry mid-frame leaves nothing dangling.

#include "video/nRenderData.h"
#include "video/nRenderable.h"

class nGeometryPrimitive : public nRenderablePrimitive
{
public:
    nGeometryPrimitive(nIRenderItem* item, nRenderGeometry* geometry) : nRenderablePrimitive(item, geometry)
    {
        if (geometry)
            geometry->AddRef();
    }
    ~nGeometryPrimitive() override { nSharedObject::Release(geometry); }
    nGeometryPrimitive(const nGeometryPrimitive&) = delete;
    nGeometryPrimitive& operator=(const nGeometryPrimitive&) = delete;
};
