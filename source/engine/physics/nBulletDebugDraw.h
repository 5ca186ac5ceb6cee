#pragma once
// Lets Bullet draw the world (shapes, contact points, constraints) through
// the engine's renderer, in batches of at most 2048 lines.

#include <LinearMath/btIDebugDraw.h>

#include "core/nArray.h"
#include "core/nColor.h"
#include "core/nVector.h"

class nIViewItem;
class nRasterFont;
class nRenderer;

class nBulletDebugDraw : public btIDebugDraw
{
public:
    static constexpr int32_t kMaxLines = 2048;
    // Wireframe, contact points, constraints and their limits.
    static constexpr int kFrameMode = DBG_DrawWireframe | DBG_DrawContactPoints | DBG_DrawConstraints |
                                      DBG_DrawConstraintLimits;

    explicit nBulletDebugDraw(nRenderer* renderer);

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawContactPoint(const btVector3& point, const btVector3& normal, btScalar distance, int lifeTime,
                          const btVector3& color) override;
    void reportErrorWarning(const char* text) override;
    void draw3dText(const btVector3& location, const char* text) override;
    void setDebugMode(int mode) override { m_mode = mode; }
    int getDebugMode() const override { return m_mode; }

    // Draws the buffered lines (a call with 0 when there are none).
    void Flush();
    nRenderer* GetRenderer() const { return m_renderer; }
    int32_t GetLineCount() const { return m_count; }

    nIViewItem* camera = nullptr; // borrowed, set for each debug frame
    nRasterFont* font = nullptr;  // borrowed, set for each debug frame

private:
    nRenderer* m_renderer; // borrowed
    int m_mode = 0;
    nArray<nVector> m_positions;
    nArray<nColor> m_colors;
    int32_t m_count = 0;
};
