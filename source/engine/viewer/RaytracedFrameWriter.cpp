/*
 * Raytraces a scene frame and saves it as a TGA file named by its frame number. Write first asks
 * CheckFolder whether the folder can take files; a refusal is logged only when the previous check
 * passed. It then builds a fresh raytracer from the subsystems, renders at the chosen size and
 * hands the picture to WriteRaytracedFrame. That function encodes the picture in memory before it
 * opens the file.
 */
#include "viewer/RaytracedFrameWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "raytracer/nRaytracer.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "viewer/ViewerSubsystems.h"

namespace Bv {

namespace {

// The folder raytraced frames go to, on disk: a mounted prefix resolves to
// its folder, anything else is a folder of the machine, absolute or from the
// working folder.
std::string RaytraceNativeFolder(const nString& folder)
{
    nString native;
    Platform::Get()->GetFileSystem()->GetNativePath(native, folder.GetText());
    // When the file system gives no native path, the folder text is used as a path of the machine
    // just as written.
    return native.IsTextEmpty() ? std::string(folder.GetText()) : std::string(native.GetText());
}

// Writes the whole file or none of it.
bool WriteRaytracedFrame(const nPicture& picture, const std::string& path)
{
    std::vector<uint8_t> bytes;
    // Because encoding happens before the file is opened, a failed encode leaves no empty file
    // behind.
    if (!EncodePictureTGA(picture, bytes))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        Log::Error() << "Cannot write to '" << path.c_str() << "'.\n";
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose can report a write failure late, so both results decide, and a partial file is
    // removed.
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    Log::Error() << "Failed to write '" << path.c_str() << "'.\n";
    std::remove(path.c_str());
    return false;
}

} // namespace

nString RaytracedFrameWriter::GetFileName(const char* folder, int64_t frame)
{
    // Example: frame 7 in folder "out" gives "out/out_00007.tga"; a null folder gives
    // "/out_00007.tga".
    return nString::Format("%s/out_%05lld.tga", folder ? folder : "", static_cast<long long>(frame));
}

bool RaytracedFrameWriter::CheckFolder(const nString& folder)
{
    // A missing or read-only folder would cost a render per frame for nothing.
    const std::string path = RaytraceNativeFolder(folder);
    struct stat info;
    const bool usable =
        stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
    if (!usable && !m_folderRefused)
        Log::Error() << "Cannot raytrace to '" << folder.GetText() << "': missing or not writable.\n";
    // Storing the latest result means the message is logged again after the folder has once
    // worked.
    m_folderRefused = !usable;
    return usable;
}

void RaytracedFrameWriter::Write(const ViewerSettings& settings, ViewerSubsystems& parts, nResourceFactories* factories,
                                 nScene* scene, int64_t frame)
{
    if (!CheckFolder(settings.raytraceFolder))
        return;
    // -1 follows the display: raytraceWidth -1 with width 1280 renders 1280 pixels wide.
    const int32_t frameWidth = settings.raytraceWidth == -1 ? settings.width : settings.raytraceWidth;
    const int32_t frameHeight = settings.raytraceHeight == -1 ? settings.height : settings.raytraceHeight;
    Log::Headline() << "Raytracing frame " << frame << " (" << frameWidth << "x" << frameHeight << ")...\n";
    const std::unique_ptr<nRaytracer> raytracer(parts.NewRaytracer(factories));
    if (!raytracer)
    {
        Log::Error() << "No raytracer in this build.\n";
        return;
    }
    if (!raytracer->SetScene(scene))
        return;
    nPicture picture;
    nRaytracerSettings traced = raytracer->GetSettings();
    // Only the antialias grid comes from the viewer settings; the raytracer keeps its other
    // settings.
    traced.AntialiasGrid = uint32_t(settings.raytraceGridSize);
    raytracer->SetSettings(traced);
    if (raytracer->Render(picture, frameWidth, frameHeight))
    {
        const std::string folder = RaytraceNativeFolder(settings.raytraceFolder);
        WriteRaytracedFrame(picture, GetFileName(folder.c_str(), frame).GetText());
    }
}

} // namespace Bv
