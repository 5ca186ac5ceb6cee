#pragma once
// A fixture holding a real OpenGL context (Mesa under
// SDL_VIDEODRIVER=offscreen, a compatibility context, since the engine's GLSL
// has no version line); its tests are skipped where there is no video. And a
// program compiled and linked by that driver.

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "VideoDriver.h"

class GLContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window = SDL_CreateWindow("gl tests", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            GTEST_SKIP() << "no GL window: " << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        if (!context)
            GTEST_SKIP() << "no GL context: " << SDL_GetError();
    }
    void TearDown() override
    {
        PinVideoDriver();
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// The driver's info log of a shader or a program.
inline std::string GLInfoLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(length > 0 ? length : 1), '\0');
    if (program)
        glGetProgramInfoLog(object, GLsizei(log.size()), nullptr, log.data());
    else
        glGetShaderInfoLog(object, GLsizei(log.size()), nullptr, log.data());
    return log;
}

// Both stages compiled and, when they compile, linked; `failure` is empty on
// success, else the driver's logs behind "vertex: ", "pixel: " or "link: ".
// The program and its stages live as long as this object.
class GLProgram
{
public:
    GLProgram(const std::string& vertex, const std::string& pixel)
        : stages{glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)}, program(glCreateProgram())
    {
        const std::string* texts[2] = {&vertex, &pixel};
        for (int i = 0; i < 2; ++i)
        {
            const char* text = texts[i]->c_str();
            glShaderSource(stages[i], 1, &text, nullptr);
            glCompileShader(stages[i]);
            GLint ok = 0;
            glGetShaderiv(stages[i], GL_COMPILE_STATUS, &ok);
            if (!ok)
                failure += (i ? "pixel: " : "vertex: ") + GLInfoLog(stages[i], false);
            glAttachShader(program, stages[i]);
        }
        if (failure.empty())
        {
            glLinkProgram(program);
            GLint ok = 0;
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            if (!ok)
                failure = "link: " + GLInfoLog(program, true);
        }
    }
    ~GLProgram()
    {
        glDeleteProgram(program);
        glDeleteShader(stages[0]);
        glDeleteShader(stages[1]);
    }
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    GLuint stages[2];
    GLuint program;
    std::string failure;
};
