#pragma once

class nRenderer;
class nQuadBatch;

// The 2D scene attached to every scene.
class nUIScene
{
public:
    virtual ~nUIScene() = default;
    virtual void Render(nRenderer* renderer, nQuadBatch* batch) = 0;
    virtual void DrawGlobalFade() = 0;
};
