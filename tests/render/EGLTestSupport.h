#pragma once
// Fixtures of the OpenGL back end's tests: SDL video under
// SDL_VIDEODRIVER=offscreen (the tests skip where there is none) and a
// replaceable entry-point resolver that hides chosen names.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "../support/CapturedLog.h"
#include "../support/VideoDriver.h"
#include "core/nSharedPtr.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/egl_renderer/nEGLRenderer.h"
#include "video/egl_renderer/nEGLTexture.h"

namespace egltest {

// SDL's video started for the test, stopped after it.
class VideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        started = true;
        // Load and keep the whole OpenGL stack before any test loads it.
        if (SDL_GL_LoadLibrary(nullptr) == 0)
        {
            PinVideoDriver();
            SDL_GL_UnloadLibrary();
        }
    }
    void TearDown() override
    {
        PinVideoDriver();
        if (started)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool started = false;
};

// Resolves through SDL, except for the names in `hidden`; counts calls.
struct HidingResolver
{
    static inline std::set<std::string> hidden;
    static inline int calls = 0;

    static void* Resolve(const char* name)
    {
        ++calls;
        if (hidden.count(name))
            return nullptr;
        return SDL_GL_GetProcAddress(name);
    }
    // Installs the resolver hiding names; the next load resolves again.
    static void Install(std::set<std::string> names)
    {
        hidden = std::move(names);
        calls = 0;
        SetGLProcResolver(Resolve);
    }
    // Back to SDL's resolver with a complete table, so later tests start
    // from a working state.
    static void Restore()
    {
        hidden.clear();
        SetGLProcResolver(nullptr);
        nString ignored;
        LoadGLEntryPoints(ignored);
    }
};

// An OpenGL renderer opened on a hidden 64 x 64 window.
class RendererTest : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        if (IsSkipped())
            return;
        renderer = std::make_unique<nEGLRenderer>();
        renderer->SetHiddenOutput(true);
        CapturedLog log;
        ASSERT_TRUE(renderer->Open(64, 64, 32, false, nullptr)) << log.All();
    }
    void TearDown() override
    {
        renderer.reset();
        VideoTest::TearDown();
    }

    nSharedPtr<nEGLTexture> NewTexture(const char* name = "texture")
    {
        return nSharedPtr<nEGLTexture>(static_cast<nEGLTexture*>(renderer->NewTexture(name)));
    }

    std::unique_ptr<nEGLRenderer> renderer;
};

// One pixel of the bound read buffer, as RGBA bytes.
struct Pixel
{
    uint8_t r, g, b, a;
};
inline Pixel ReadPixel(int x, int y)
{
    Pixel p{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

inline GLint TexParameter(GLenum target, GLenum name)
{
    GLint value = 0;
    glGetTexParameteriv(target, name, &value);
    return value;
}

inline GLint LevelParameter(GLint level, GLenum name)
{
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

inline GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace egltest
