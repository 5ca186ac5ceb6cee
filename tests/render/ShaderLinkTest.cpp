// Every catalogue program compiled and linked by the real OpenGL driver
// (Mesa under SDL_VIDEODRIVER=offscreen, a compatibility context, since the
// engine's GLSL has no version line).

#define GL_GLEXT_PROTOTYPES 1
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../video/ShaderTestSupport.h"
#include "../video/ShaderTreeCatalogue.h"
#include "../video/VariantTestSupport.h"
#include "core/nVariant.h"
#include "video/GLSLSource.h"
#include "video/nShaderTreeCompiler.h"

using namespace shadertest;

namespace {

class GLContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window = SDL_CreateWindow("shaders", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window)
            GTEST_SKIP() << "no GL window: " << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        if (!context)
            GTEST_SKIP() << "no GL context: " << SDL_GetError();
    }
    void TearDown() override
    {
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_Quit();
    }

    static std::string ShaderLog(GLuint shader)
    {
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string log(size_t(length > 0 ? length : 1), '\0');
        glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
        return log;
    }

    // Compiles and links; an empty string means success, else the driver's log.
    static std::string Build(const std::string& vertex, const std::string& pixel)
    {
        std::string failure;
        GLuint stages[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        const std::string* texts[2] = {&vertex, &pixel};
        GLuint program = glCreateProgram();
        for (int i = 0; i < 2; ++i)
        {
            const char* text = texts[i]->c_str();
            glShaderSource(stages[i], 1, &text, nullptr);
            glCompileShader(stages[i]);
            GLint ok = 0;
            glGetShaderiv(stages[i], GL_COMPILE_STATUS, &ok);
            if (!ok)
                failure += (i ? "pixel: " : "vertex: ") + ShaderLog(stages[i]);
            glAttachShader(program, stages[i]);
        }
        if (failure.empty())
        {
            glLinkProgram(program);
            GLint ok = 0;
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            if (!ok)
            {
                GLint length = 0;
                glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
                std::string log(size_t(length > 0 ? length : 1), '\0');
                glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
                failure = "link: " + log;
            }
        }
        glDeleteProgram(program);
        glDeleteShader(stages[0]);
        glDeleteShader(stages[1]);
        return failure;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

} // namespace

TEST_F(GLContext, ShaderCatalogueBuildsOnTheDriver)
{
    // The driver must be able to say no, or the loop below proves nothing.
    EXPECT_FALSE(Build("void main() { gl_Position = vec4(0.0); }",
                       "attribute vec3 a;\nvoid main() { gl_FragColor = vec4(a, 1.0); }")
                     .empty());
    // Each program goes through the real variant builder: every pass of
    // both techniques, with the engine's own dictionaries.
    varianttest::CoreContent content;
    varianttest::KeepingRenderer renderer;
    nRendererResourceFactory factory(&renderer);
    for (const char* technique : {"Forward", "Deferred"})
    {
        nVariant value(technique);
        renderer.GetRegistry().SetKey("Technique", &value);
        nGPUShaderLibrary library(&renderer, &factory);
        ASSERT_TRUE(library.LoadCoreShaders(false));
        for (const CatalogueTree& entry : BuildTreeCatalogue())
        {
            CapturedLog log;
            nShaderTree tree;
            entry.build(tree);
            nShader shader;
            ASSERT_TRUE(CompileShaderTree(tree, shader));
            nGPUMaterialShader variants(&library);
            ASSERT_TRUE(variants.CreateVariants(&factory, shader, nGPUMaterialShaderFlags()));
            for (uint32_t pass = 0; pass < PassCount; ++pass)
            {
                if (!variants.GetVariant(pass))
                    continue;
                const nShader& program = varianttest::Kept(variants.GetVariant(pass))->program;
                nString vertex, pixel;
                ASSERT_TRUE(GenerateGLSLSource(program, vertex, pixel));
                EXPECT_EQ(Build(Text(vertex), Text(pixel)), "")
                    << entry.name << " " << Text(program.GetName()) << "\n--- vertex\n" << Text(vertex)
                    << "\n--- pixel\n" << Text(pixel);
            }
        }
    }
}
