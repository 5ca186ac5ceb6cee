#pragma once

class nRenderer;
class nQuadBatch;

// The 2D scene attached to every scene.
class nIUIScene
{
public:
    virtual ~nIUIScene() = default;
    virtual void Render(nRenderer* renderer, nQuadBatch* batch) = 0;
    virtual void DrawGlobalFade() = 0;
};
