#pragma once
// A display list of the OpenGL back end: its indices drawn as triangles.

#include "video/gpu_base/nGPUDisplayList.h"

class nEGLDisplayList : public nGPUDisplayList
{
public:
    explicit nEGLDisplayList(nGPURenderer* renderer) : nGPUDisplayList(renderer) {}

    // From the bound index buffer; a list without one has nothing to draw,
    // its scratch indices being gone after the build.
    void Draw(uint32_t firstIndex, uint32_t count) override;
};
