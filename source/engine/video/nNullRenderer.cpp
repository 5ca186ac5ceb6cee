/*
 * Stores the size given to Open or Resize, which always succeed, so GetViewport can report a
 * rectangle of that size.
 */
#include "video/nNullRenderer.h"

bool nNullRenderer::Open(uint32_t width, uint32_t height, uint32_t, bool, void*)
{
    outputWidth = width;
    outputHeight = height;
    return true;
}

bool nNullRenderer::Resize(uint32_t width, uint32_t height)
{
    outputWidth = width;
    outputHeight = height;
    return true;
}

void nNullRenderer::GetClipping(nRectF& out)
{
    out = nRectF(-1.0f, -1.0f, -1.0f, -1.0f);
}

nRectF* nNullRenderer::GetViewport(nRectF* out)
{
    // A null out writes nothing and returns null.
    if (out)
        *out = nRectF(0.0f, 0.0f, float(outputWidth), float(outputHeight));
    return out;
}
