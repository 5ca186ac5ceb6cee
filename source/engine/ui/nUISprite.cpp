/*
 * Draws a sprite as one textured quad. DrawQuad rebuilds the world matrix, combines it with the
 * drawing matrix into screenMatrix, maps the four corners and UVs, and picks a blend mode from the
 * style bits. RenderSetup or SetTexture must run before anything is drawn, because the setUp flag
 * gates DrawQuad. Commands are offered to the UI command manager first and otherwise fall through
 * to the base unit.
 */
#include "ui/nUISprite.h"

#include <cmath>

#include "core/nColor.h"
#include "core/nVector.h"
#include "scene/ace/nUIACEManager.h"
#include "video/nRenderResourceFactory.h"
#include "video/nRenderer.h"
#include "video/nResourceFactories.h"

nUISprite::nUISprite(const char* name, const tVector2<float>* at, const tVector2<float>* extent)
    : nUIItem(name, at, extent)
{
    itemType = ItemSprite;
}

nUISprite::~nUISprite() = default;

float nUISprite::GetCumulativeOpacity() const
{
    float cumulative = 1.0f;
    int depth = 0;
    // Walks at most kMaxDepth+1 items up the parent chain, and any hidden item on it makes the
    // result 0; e.g. opacities 0.5 and 0.4 give 0.2.
    for (const nUIItem* item = this; item && depth <= kMaxDepth; item = item->GetParent(), ++depth)
    {
        if (!item->IsVisibleSelf())
            return 0.0f;
        cumulative *= item->GetOwnOpacity();
    }
    // A product under kMinOpacity, or a NaN, gives 0, so a nearly invisible sprite counts as
    // hidden.
    return cumulative < kMinOpacity || std::isnan(cumulative) ? 0.0f : cumulative;
}

void nUISprite::Draw(nRenderer* renderer, const tVector2<float>&, const nMatrix3& drawing, nQuadBatch* batch)
{
    DrawQuad(renderer, drawing, batch);
}

void nUISprite::DrawQuad(nRenderer* renderer, const nMatrix3& drawing, nQuadBatch* /*batch*/)
{
    // The negated comparison also turns away a NaN opacity.
    if (!setUp || !IsVisibleSelf() || !(opacity >= kMinOpacity))
        return;
    UpdateWorldMatrix();
    const float cumulative = GetCumulativeOpacity();
    nMatrix3 world = GetWorldMatrix();
    if (style & StyleSnapToPixel)
    {
        for (int row = 0; row < 2; ++row)
        {
            const float t = world(row, 2);
            // Moves the translation to a whole pixel; e.g. 3.7 becomes 3, and -2.5 becomes -3
            // (-3.5 truncated).
            world(row, 2) = std::trunc(t < 0.0f ? t - 1.0f : t);
        }
    }
    // screenMatrix is stored even when nothing is drawn after it, so GetScreenMatrix stays
    // current.
    nMatrix3::Multiply(screenMatrix, drawing, world);
    if (!texture.IsValid() || cumulative <= 0.0f || renderer == nullptr)
        return;

    const float w = size.u, h = size.v;
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    nVector positions[4];
    nColor colors[4];
    for (int i = 0; i < 4; ++i)
    {
        const nVector p = screenMatrix * nVector(corners[i][0], corners[i][1], 1.0f);
        // Every vertex gets depth 0.75 and a white colour whose alpha is the cumulative opacity.
        positions[i] = nVector(p.x, p.y, 0.75f);
        colors[i] = nColor(1.0f, 1.0f, 1.0f, cumulative);
    }
    // Texture sides are clamped to at least 1, so the divisions below never divide by zero.
    const float tw = float(std::max(texture->GetWidth(), 1u));
    const float th = float(std::max(texture->GetHeight(), 1u));
    // UVs cover the sprite's size in texels, starting at uvOrigin; e.g. origin (32, 0) and size 64
    // x 64 on a 128 x 128 texture give u 0.25 to 0.75 and v 0 to 0.5.
    float uLeft = uvOrigin.u / tw, vTop = uvOrigin.v / th;
    float uRight = (uvOrigin.u + w) / tw, vBottom = (uvOrigin.v + h) / th;
    if (flags & FlagFlipU)
        std::swap(uLeft, uRight);
    if (flags & FlagFlipV)
        std::swap(vTop, vBottom);
    tVector2<float> uvs[4] = {{uLeft, vTop}, {uRight, vTop}, {uRight, vBottom}, {uLeft, vBottom}};
    if (style & StyleTransformUV)
        for (tVector2<float>& uv : uvs)
        {
            const nVector t = uvMatrix * nVector(uv.u, uv.v, 1.0f);
            uv = tVector2<float>(t.x, t.y);
        }
    // Blend 1 is the default; StyleNoBlend gives 0 only to a fully opaque sprite and keeps 1 while
    // it is faded, and additive gives 2.
    int32_t blend = 1;
    if (style & StyleNoBlend)
        blend = cumulative < 1.0f ? 1 : 0;
    else if (style & StyleBlendAdditive)
        blend = 2;
    // Until a quad batch exists every quad is drawn on its own.
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    renderer->DrawTriangles(2, positions, kIndices, colors, uvs, texture.Get(), blend, kDrawFlags, nullptr);
}

void nUISprite::RenderSetup(nResourceFactories* factories)
{
    // The old texture is dropped and setUp is set even when nothing loads, so a sprite with no
    // path or no factory counts as set up but draws nothing.
    texture = nullptr;
    setUp = true;
    if (factories && factories->GetRendererFactory() && !texturePath.IsTextEmpty())
        texture = factories->GetRendererFactory()->LoadTexture(texturePath.GetText(), false, nullptr);
}

bool nUISprite::Execute(nACECommand* command, float slice)
{
    if (command && nUIACEManager::ExecuteOnSprite(*this, *command, slice))
        return true;
    return nACEUnit::Execute(command, slice);
}
