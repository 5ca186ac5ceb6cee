// Text output: raster-font glyphs as quads in device coordinates.
#include <cmath>

#include "core/Log.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUState.h"
#include "video/nQuadBatch.h"
#include "video/nRasterFont.h"
#include "video/nRenderData.h"

void nGPURenderer::Write(nRasterFont* font, const char* text, float* x, float* y, const nTextPlacement* placement,
                         float scale, const nColor* color, int32_t alignment)
{
    if (!font || !x || !y)
        return;
    const float pageWidth = float(font->GetPageWidth());
    const float pageHeight = float(font->GetPageHeight());
    if (pageWidth <= 0.0f || pageHeight <= 0.0f)
    {
        Bv::Log::Out() << "[!] No glyph page in raster font '" << font->name << "'.\n";
        return;
    }
    const float vw = viewport.GetWidth();
    const float vh = viewport.GetHeight();
    // An empty viewport has no fractions: nothing to draw, the pen stays.
    if (!text || !(vw > 0.0f) || !(vh > 0.0f))
        return;

    const nTextPlacement defaults;
    const nTextPlacement& place = placement ? *placement : defaults;
    const bool pixels = place.normalized == 0;
    const float s = scale;
    const float g = aspectRatio;
    const float a = place.aspect ? vh / vw : 1.0f;
    const float h = pixels ? pageWidth / vw : a;
    const float k = pixels ? pageHeight / vh : 1.0f;
    const nColor white(1.0f, 1.0f, 1.0f, 1.0f);
    const nColor tint = color ? *color : white;
    const nColor colors[4] = {tint, tint, tint, tint};

    float px = *x;
    float py = *y;
    if (pixels)
    {
        px /= vw;
        py = std::floor(py) / vh;
    }
    const float lineStart = px;

    // Device coordinates: identity matrices for the draws, restored after.
    const nMatrix4 savedProjection = projectionMatrix;
    const nMatrix4 savedCamera = cameraMatrix;
    const nMatrix4 savedInverseCamera = inverseCameraMatrix;
    const nMatrix4 savedWorld = worldMatrix;
    const nMatrix4 savedInverseWorld = inverseWorldMatrix;
    projectionMatrix = cameraMatrix = inverseCameraMatrix = worldMatrix = inverseWorldMatrix = nMatrix4();

    {
        nQuadBatch batch(this);
        bool lineBegins = true;
        for (const char* c = text; *c; ++c)
        {
            if (*c == '\n')
            {
                px = lineStart;
                py += font->lineHeight * s * k;
                if (pixels)
                    py = std::floor(py * vh) / vh;
                lineBegins = true;
                continue;
            }
            if (lineBegins)
            {
                lineBegins = false;
                if (alignment == 1 || alignment == 2)
                {
                    float width = 0.0f;
                    float height = 0.0f;
                    MeasureRasterFontLine(c, *font, width, height);
                    px -= width * s * h * (alignment == 1 ? 0.5f : 1.0f);
                    if (pixels)
                        px = std::floor(px * vw) / vw;
                }
            }
            // Bytes index the records unsigned: Latin-1 letters are 0x80 and up.
            const nRasterGlyph& glyph = font->GetGlyph(static_cast<unsigned char>(*c));
            if (!glyph.defined)
                continue;
            if (nRenderTexture* page = font->GetPage(glyph.page))
            {
                const float top = (1.0f - py) * 2.0f - 1.0f - glyph.OffsetV * 2.0f * s * k;
                const float bottom = top - glyph.H * 2.0f * s * k;
                float left = 2.0f * px - 1.0f + glyph.OffsetU * 2.0f * s * h;
                float width = glyph.W * 2.0f * s * h;
                if (!pixels)
                {
                    left *= g;
                    width *= g;
                }
                const float right = left + width;
                const nVector positions[4] = {nVector(left, top, 0.5f, 1.0f), nVector(right, top, 0.5f, 1.0f),
                                              nVector(right, bottom, 0.5f, 1.0f), nVector(left, bottom, 0.5f, 1.0f)};
                const tVector2<float> uvs[4] = {{glyph.U, glyph.V},
                                                {glyph.U + glyph.W, glyph.V},
                                                {glyph.U + glyph.W, glyph.V + glyph.H},
                                                {glyph.U, glyph.V + glyph.H}};
                batch.AddQuad(nQuadBatch::kTextPattern, positions, colors, uvs, page, ImmediateBlendAlpha);
            }
            px += glyph.Step * s * h;
        }
        batch.Flush();
    }

    projectionMatrix = savedProjection;
    cameraMatrix = savedCamera;
    inverseCameraMatrix = savedInverseCamera;
    worldMatrix = savedWorld;
    inverseWorldMatrix = savedInverseWorld;

    *x = pixels ? px * vw : px;
    *y = pixels ? py * vh : py;
}
