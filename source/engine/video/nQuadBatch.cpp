#include "video/nQuadBatch.h"

#include "video/nRenderer.h"

const uint16_t nQuadBatch::kTextPattern[6] = {0, 1, 2, 0, 2, 3};

void nQuadBatch::AddQuad(const uint16_t pattern[6], const nVector positions[4], const nColor colors[4],
                         const tVector2<float> uvs[4], nRenderTexture* texture, int32_t blendMode)
{
    const bool joins = m_triangleCount && m_texture == texture && m_blendMode == blendMode &&
                       m_flags == kQuadFlags && m_triangleCount + 2 <= kTriangleCapacity;
    if (!joins)
        Flush();
    uint16_t* indices = m_indices + m_triangleCount * 3;
    for (int i = 0; i < 6; ++i)
        indices[i] = uint16_t(m_vertexCount + (pattern[i] & 3));
    for (uint32_t i = 0; i < 4; ++i)
    {
        m_positions[m_vertexCount + i] = positions[i];
        m_colors[m_vertexCount + i] = colors[i];
        m_uvs[m_vertexCount + i] = uvs[i];
    }
    m_vertexCount += 4;
    m_triangleCount += 2;
    m_texture = texture;
    m_blendMode = blendMode;
    m_flags = kQuadFlags;
}

void nQuadBatch::Flush()
{
    if (m_triangleCount && m_renderer)
        m_renderer->DrawTriangles(m_triangleCount, m_positions, m_indices, m_colors, m_uvs, m_texture, m_blendMode,
                                  m_flags, nullptr);
    m_triangleCount = 0;
    m_vertexCount = 0;
}
