#pragma once

#include <cstdint>

class nRenderer;
class nRasterFont;

// A scene's physics world; the scene owns it once given.
class nPhysicWorld
{
public:
    virtual ~nPhysicWorld() = default;
    // Draws the world's debug view; the fonts are the profiler pair.
    virtual void DebugDraw(nRenderer* renderer, int32_t value, nRasterFont** fonts) = 0;
    // Time spent stepping in the frame, zeroed by the viewer every frame.
    int64_t timingCounter = 0;
};
