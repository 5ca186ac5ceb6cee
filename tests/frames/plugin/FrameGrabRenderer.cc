// The OpenGL renderer with a frame grabber, for tests that run the real
// viewer ("-r @test_plugins/zz_plugin_frame_grab.so") and compare what it
// drew with reference pictures. Two environment variables drive it:
//   ZZ_GRAB_FRAMES  frame numbers to save, comma separated ("10" or "1,10");
//                   frame n is the n-th frame shown, counted from 1;
//   ZZ_GRAB_FOLDER  where "frame_<n, five digits>.tga" files go.
// The renderer's code lives in the viewer executable, which exports its
// symbols; this library holds only the derived class. The source is a .cc
// file so the frame test suite, which takes every .cpp below tests/frames/,
// leaves it out.

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/Log.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "video/egl_renderer/nEGLRenderer.h"

namespace {

std::set<long> ParseFrameList(const char* text)
{
    std::set<long> frames;
    while (text && *text)
    {
        char* end = nullptr;
        const long frame = std::strtol(text, &end, 10);
        if (end == text)
        {
            ++text; // skips separators and anything unreadable
            continue;
        }
        if (frame > 0)
            frames.insert(frame);
        text = end;
    }
    return frames;
}

class FrameGrabRenderer : public nEGLRenderer
{
public:
    FrameGrabRenderer() : frames(ParseFrameList(std::getenv("ZZ_GRAB_FRAMES")))
    {
        if (const char* folder = std::getenv("ZZ_GRAB_FOLDER"))
            this->folder = folder;
    }

    // The back buffer is read before the swap, which leaves it undefined.
    void ShowFrame() override
    {
        ++shown;
        if (frames.count(shown))
            Save();
        nEGLRenderer::ShowFrame();
    }

private:
    void Save()
    {
        char name[32];
        std::snprintf(name, sizeof(name), "frame_%05ld.tga", shown);
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
        nPicture picture;
        GrabDisplayToPicture(picture);
        // Written straight to disk: the folder is the test's, outside every
        // mount of the engine's file system.
        std::vector<uint8_t> bytes;
        bool saved = picture.GetWidth() != 0 && EncodePictureTGA(picture, bytes);
        if (saved)
        {
            FILE* file = std::fopen(path.c_str(), "wb");
            saved = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            if (file)
                saved = std::fclose(file) == 0 && saved;
        }
        if (!saved)
            Bv::Log::Error() << "Frame " << shown << " could not be saved to '" << path.c_str() << "'.\n";
        else
            Bv::Log::Out() << "[V] Frame " << shown << " saved to '" << path.c_str() << "'.\n";
    }

    std::set<long> frames;
    std::string folder;
    long shown = 0;
};

} // namespace

namespace Bv {
class Platform;
}

extern "C" {

__attribute__((visibility("default"))) const char* getPluginClass()
{
    return "Renderer";
}

__attribute__((visibility("default"))) int getPluginVersion()
{
    return 1;
}

// The viewer's own platform is the one its exported code already uses.
__attribute__((visibility("default"))) void setSharedPlatform(Bv::Platform*)
{
}

__attribute__((visibility("default"))) nRenderer* createPluginInterface()
{
    return new FrameGrabRenderer();
}
}
