#pragma once
// The GPU renderer's base texture: it joins its renderer's texture list so a
// context change can upload every texture again.

#include "video/nRenderData.h"

class nGPURenderer;

class nGPUTexture : public nRenderTexture
{
public:
    nGPUTexture(nGPURenderer* renderer, const char* name);
    ~nGPUTexture() override;

    nGPURenderer* GetRenderer() const { return renderer; }
    // The renderer is going away before this texture.
    void DetachRenderer() { renderer = nullptr; }

protected:
    // Weak: cleared by DetachRenderer when the renderer goes first.
    nGPURenderer* renderer;
};
