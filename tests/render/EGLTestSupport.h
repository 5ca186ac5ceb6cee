#pragma once
// Fixtures of the OpenGL back end's tests: SDL video under
// SDL_VIDEODRIVER=offscreen (the tests skip where there is none) and a
// replaceable entry-point resolver that hides chosen names.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "video/egl_renderer/GLEntryPoints.h"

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
    }
    void TearDown() override
    {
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

} // namespace egltest
