#pragma once

#include <cstdint>

#include "core/nString.h"
#include "viewer/ViewerSettings.h"

class nResourceFactories;
class nScene;

namespace Bv {

class ViewerSubsystems;

// Writes a scene session's frames, raytraced, as numbered TGA files into the
// settings' folder: one raytracer and one picture per frame, the whole file
// or none of it.
class RaytracedFrameWriter
{
public:
    // A new session may find the folder mended: a refusal is said again.
    void Reset() { m_folderRefused = false; }
    // Raytraces scene at the settings' size (the display's where it is -1)
    // and writes it as frame number frame.
    void Write(const ViewerSettings& settings, ViewerSubsystems& parts, nResourceFactories* factories, nScene* scene,
               int64_t frame);

    // The file name of a frame in folder.
    static nString GetFileName(const char* folder, int64_t frame);

private:
    // Whether frames can be written to folder; the refusal is logged once.
    bool CheckFolder(const nString& folder);

    bool m_folderRefused = false;
};

} // namespace Bv
