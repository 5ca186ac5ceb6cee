#pragma once
// Collects textured, coloured quads and hands them to the renderer's
// DrawTriangles in as few calls as texture and blend mode allow: one call
// per run of up to 64 quads sharing both.

#include <cstdint>

#include "core/nColor.h"
#include "core/nVector.h"
#include "core/tVector2.h"

class nRenderer;
class nRenderTexture;

class nQuadBatch
{
public:
    static constexpr uint32_t kTriangleCapacity = 128;
    static constexpr uint32_t kVertexCapacity = kTriangleCapacity * 3;
    // 2D quads are drawn without depth writes and without the depth test.
    static constexpr uint32_t kQuadFlags = 0x600;
    // Corner order (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left)
    // into two triangles.
    static constexpr uint16_t kTextPattern[6] = {0, 1, 2, 0, 2, 3};

    explicit nQuadBatch(nRenderer* renderer) : m_renderer(renderer) {}
    // Quads not flushed are dropped: the renderer may be gone by then.
    ~nQuadBatch() = default;
    nQuadBatch(const nQuadBatch&) = delete;
    nQuadBatch& operator=(const nQuadBatch&) = delete;

    // Where one quad's four corners go: the caller writes them in place
    // (pointers into the batch's own arrays).
    struct Corners
    {
        nVector* positions;
        nColor* colors;
        tVector2<float>* uvs;
    };
    // Room for one more quad of that texture and blend mode, its indices set
    // from pattern (flushing first when it cannot join the batch). Inline,
    // and written in place: text adds a quad per glyph, and building the
    // corners aside to copy them costs twice the fill.
    Corners NextQuad(const uint16_t pattern[6], nRenderTexture* texture, int32_t blendMode)
    {
        const bool joins = m_triangleCount && m_texture == texture && m_blendMode == blendMode &&
                           m_triangleCount + 2 <= kTriangleCapacity;
        if (!joins)
        {
            Flush();
            m_texture = texture;
            m_blendMode = blendMode;
            m_flags = kQuadFlags;
        }
        uint16_t* indices = m_indices + m_triangleCount * 3;
        for (int i = 0; i < 6; ++i)
            indices[i] = uint16_t(m_vertexCount + (pattern[i] & 3));
        const Corners corners{m_positions + m_vertexCount, m_colors + m_vertexCount, m_uvs + m_vertexCount};
        m_vertexCount += 4;
        m_triangleCount += 2;
        return corners;
    }
    void AddQuad(const uint16_t pattern[6], const nVector positions[4], const nColor colors[4],
                 const tVector2<float> uvs[4], nRenderTexture* texture, int32_t blendMode)
    {
        const Corners corners = NextQuad(pattern, texture, blendMode);
        for (uint32_t i = 0; i < 4; ++i)
        {
            corners.positions[i] = positions[i];
            corners.colors[i] = colors[i];
            corners.uvs[i] = uvs[i];
        }
    }
    void Flush();

    nRenderer* GetRenderer() const { return m_renderer; }
    uint32_t GetTriangleCount() const { return m_triangleCount; }

private:
    nRenderer* m_renderer; // borrowed: the renderer that draws the batch, which outlives it
    uint32_t m_triangleCount = 0;
    uint32_t m_vertexCount = 0;
    nVector m_positions[kVertexCapacity];
    uint16_t m_indices[kTriangleCapacity * 3];
    nColor m_colors[kVertexCapacity];
    tVector2<float> m_uvs[kVertexCapacity];
    nRenderTexture* m_texture = nullptr; // borrowed: the caller keeps it until the batch is flushed
    int32_t m_blendMode = 0;
    uint32_t m_flags = 0;
};
