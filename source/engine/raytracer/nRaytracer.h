#pragma once

#include <cstdint>

#include "core/nWatchedObject.h"
#include "raytracer/nRaytracerSettings.h"

class nPicture;
class nScene;

// Renders a scene into a picture offline. The viewer makes one per frame,
// scripts keep theirs.
class nRaytracer : public nWatchedObject
{
public:
    virtual ~nRaytracer() = default;
    virtual bool SetScene(nScene* scene) = 0;
    // One frame (or, interlaced, one field) into the picture, BGRA8.
    virtual bool Render(nPicture& picture, int32_t width, int32_t height) = 0;
    // Takes the whole record; implementations keep their counts in bounds.
    virtual void SetSettings(const nRaytracerSettings& settings) { m_settings = settings; }
    const nRaytracerSettings& GetSettings() const { return m_settings; }
    // The next field is the settings' first field; a stored field is dropped.
    virtual void StartInterlacedSequence() {}

protected:
    nRaytracerSettings m_settings;
};
