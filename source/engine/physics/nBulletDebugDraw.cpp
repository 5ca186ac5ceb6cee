/*
 * Collects Bullet's debug lines into two preallocated arrays, positions and colours, with two
 * entries per line, and hands them to the renderer in batches. drawLine draws the buffer once it
 * holds kMaxLines lines; lines still buffered wait for Flush. Contact points become three short
 * axis-aligned segments. 3D text is projected through the borrowed camera and written in white
 * with the borrowed font.
 */
#include "physics/nBulletDebugDraw.h"

#include "physics/BulletConvert.h"
#include "video/nIViewItem.h"
#include "video/nRenderer.h"

namespace {

constexpr float kContactHalfSize = 0.25f;

} // namespace

nBulletDebugDraw::nBulletDebugDraw(nRenderer* renderer) : m_renderer(renderer)
{
    // Allocated once: a frame's lines never allocate.
    m_positions.Resize(kMaxLines * 2);
    m_colors.Resize(kMaxLines * 2);
}

void nBulletDebugDraw::drawLine(const btVector3& from, const btVector3& to, const btVector3& color)
{
    // If either array did not reach its full size, lines are dropped rather than written past the
    // end.
    if (m_positions.GetCount() < kMaxLines * 2u || m_colors.GetCount() < kMaxLines * 2u)
        return;
    if (m_count == kMaxLines)
        Flush();
    const nColor c(color.x(), color.y(), color.z(), 1.0f);
    m_positions[uint32_t(m_count) * 2] = FromBullet(from);
    m_positions[uint32_t(m_count) * 2 + 1] = FromBullet(to);
    m_colors[uint32_t(m_count) * 2] = c;
    m_colors[uint32_t(m_count) * 2 + 1] = c;
    ++m_count;
}

void nBulletDebugDraw::drawContactPoint(const btVector3& point, const btVector3&, btScalar, int,
                                        const btVector3& color)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        btVector3 half(0, 0, 0);
        // Each axis gets a segment 0.5 long centred on the point; the normal, distance and
        // lifetime are not used.
        half[axis] = kContactHalfSize;
        drawLine(point - half, point + half, color);
    }
}

void nBulletDebugDraw::reportErrorWarning(const char*)
{
}

void nBulletDebugDraw::draw3dText(const btVector3& location, const char* text)
{
    if (!camera || !font || !m_renderer || !text)
        return;
    nRectF viewport;
    m_renderer->GetViewport(&viewport);
    const float rectangle[4] = {viewport.sx, viewport.sy, viewport.ex, viewport.ey};
    nVector screen;
    // When the projection fails, nothing is written.
    if (!camera->WorldToScreen(rectangle, FromBullet(location), screen, true))
        return;
    float x = screen.x;
    float y = screen.y;
    nTextPlacement placement;
    placement.normalized = 1;
    const nColor white(1.0f, 1.0f, 1.0f, 1.0f);
    m_renderer->Write(font, text, &x, &y, &placement, 1.0f, &white, 0);
}

void nBulletDebugDraw::Flush()
{
    if (m_renderer)
        m_renderer->DrawLines(uint32_t(m_count), m_positions.GetData(), m_colors.GetData(), 0, 0, nullptr);
    // The count resets even without a renderer, so the buffer is emptied either way.
    m_count = 0;
}
