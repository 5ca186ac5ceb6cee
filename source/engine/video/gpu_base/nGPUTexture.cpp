/*
 * Each GPU texture joins its renderer's texture list when it is made and leaves it when destroyed,
 * unless the renderer was detached first.
 */
#include "video/gpu_base/nGPUTexture.h"

#include "video/gpu_base/nGPURenderer.h"

nGPUTexture::nGPUTexture(nGPURenderer* owner, const char* name) : nRenderTexture(name), renderer(owner)
{
    parameters = nTextureParm();
    parameters.lodBias = 0.0f;
    format = FormatNone;
    multisample = 0;
    renderTarget = false;
    if (renderer)
        renderer->GetTextures().InsertAfter(this, nullptr);
}

nGPUTexture::~nGPUTexture()
{
    if (renderer)
        renderer->GetTextures().Remove(this);
}
