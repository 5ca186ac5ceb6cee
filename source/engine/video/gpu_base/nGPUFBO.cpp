/*
 * Records attachments for the back end to issue on binding; counts above eight are cut, and a null
 * array leaves null slots.
 */
#include "video/gpu_base/nGPUFBO.h"

void nGPUFBO::SetColorAttachments(nRenderTexture* const* textures, uint32_t count)
{
    colorCount = 0;
    for (uint32_t i = 0; i < count && i < kMaxColorAttachments; ++i)
        colorAttachments[colorCount++] = textures ? textures[i] : nullptr;
}

void nGPUFBO::SetColorAttachment(nRenderTexture* texture)
{
    colorAttachments[0] = texture;
    colorCount = 1;
}

void nGPUFBO::SetDepthAttachment(nRenderTexture* texture)
{
    depthAttachment = texture;
}
