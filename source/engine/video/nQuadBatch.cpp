/*
 * Draws the batched triangles in one call and then empties the batch; without a renderer the quads
 * are dropped.
 */
#include "video/nQuadBatch.h"

#include "video/nRenderer.h"

void nQuadBatch::Flush()
{
    if (m_triangleCount && m_renderer)
        m_renderer->DrawTriangles(m_triangleCount, m_positions, m_indices, m_colors, m_uvs, m_texture, m_blendMode,
                                  m_flags, nullptr);
    m_triangleCount = 0;
    m_vertexCount = 0;
}
