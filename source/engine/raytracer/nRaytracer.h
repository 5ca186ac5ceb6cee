#pragma once

#include <cstdint>

#include "core/nWatchedObject.h"

class nPicture;
class nScene;

// Renders a scene into a picture offline; lives for one frame.
class nRaytracer : public nWatchedObject
{
public:
    virtual ~nRaytracer() = default;
    virtual bool SetScene(nScene* scene) = 0;
    // Samples per pixel side.
    int32_t gridSize = 4;
    virtual bool Render(nPicture& picture, int32_t width, int32_t height) = 0;
};
