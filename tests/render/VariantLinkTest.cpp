// Every pass variant of representative materials, and the always-loaded core
// programs, built from the engine's own dictionaries and compiled and linked
// by the real OpenGL driver (Mesa under SDL_VIDEODRIVER=offscreen); each
// input the renderer sets must resolve to a location in the linked program.

#define GL_GLEXT_PROTOTYPES 1
#include "core/nMetaFile.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../video/VariantTestSupport.h"
#include "core/nVariant.h"
#include "resources/nMaterial.h"
#include "video/GLSLSource.h"
#include "video/nMaterialShaderTree.h"
#include "video/nShaderTree.h"
#include "video/nShaderTreeCompiler.h"

using namespace varianttest;

namespace {

class VariantLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window = SDL_CreateWindow("variants", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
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

    static std::string InfoLog(GLuint object, bool program)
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

    // Generates, compiles and links the program; empty on success, else the
    // failure with the texts. Inputs in `mayDrop` need not resolve.
    static std::string Check(const nShader& shader, const std::set<std::string>& mayDrop)
    {
        nString vertex, pixel;
        if (!GenerateGLSLSource(shader, vertex, pixel))
            return "generation failed";
        std::string failure;
        GLuint stages[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
        const std::string texts[2] = {Str(vertex), Str(pixel)};
        GLuint program = glCreateProgram();
        for (int i = 0; i < 2; ++i)
        {
            const char* text = texts[i].c_str();
            glShaderSource(stages[i], 1, &text, nullptr);
            glCompileShader(stages[i]);
            GLint ok = 0;
            glGetShaderiv(stages[i], GL_COMPILE_STATUS, &ok);
            if (!ok)
                failure += (i ? "pixel: " : "vertex: ") + InfoLog(stages[i], false);
            glAttachShader(program, stages[i]);
        }
        if (failure.empty())
        {
            glLinkProgram(program);
            GLint ok = 0;
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            if (!ok)
                failure = "link: " + InfoLog(program, true);
        }
        if (failure.empty())
        {
            for (const nShaderInput* input : shader.GetInputs())
            {
                const std::string name = Str(input->name);
                if (mayDrop.count(name))
                    continue;
                const GLint location = input->kind == ShaderInputAttribute
                                           ? glGetAttribLocation(program, name.c_str())
                                           : glGetUniformLocation(program, name.c_str());
                if (location < 0)
                    failure += "unresolved input " + name + "\n";
            }
        }
        glDeleteProgram(program);
        glDeleteShader(stages[0]);
        glDeleteShader(stages[1]);
        if (!failure.empty())
            failure += "\n--- vertex\n" + texts[0] + "\n--- pixel\n" + texts[1];
        return failure;
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

struct Stage
{
    uint32_t channel;
    uint32_t uvSource;
};

struct MaterialCase
{
    std::string label;
    std::vector<Stage> stages;
    uint32_t renderFlags;
    float depthBias;
};

std::vector<MaterialCase> Materials()
{
    std::vector<MaterialCase> cases = {
        {"untextured", {}, 0, 0.0f},
        {"skinned", {{1, 1}}, nRenderFlagSkinned, 0.0f},
        {"alpha tested with bias", {{1, 1}, {3, 1}}, nRenderFlagAlphaTest, 0.01f},
        {"unlit", {{1, 1}}, nRenderFlagUnlit, 0.0f},
        {"vertex colour and tangent normal", {{1, 1}, {6, 1}}, nRenderFlagVertexColor | nRenderFlagNormalMapTangent, 0.0f},
        {"everything skinned", {{1, 1}, {2, 1}, {4, 1}, {6, 1}, {7, 4}, {10, 1}},
         nRenderFlagSkinned | nRenderFlagAlphaTest | nRenderFlagNormalMapTangent, 0.5f},
    };
    for (uint32_t channel = 1; channel <= 10; ++channel)
        cases.push_back({std::string("stage ") + GetTextureChannelName(channel), {{channel, 1}}, 0, 0.0f});
    for (uint32_t source = 0; source <= 4; ++source)
        cases.push_back({"reflection uv source " + std::to_string(source), {{7, source}}, 0, 0.0f});
    return cases;
}

// The light values a kind of light has no use for.
std::set<std::string> Unused(uint32_t pass)
{
    if (pass == PassPointLight || pass == PassPointLightShadow)
        return {"u_light_dir", "u_spot_cone", "u_spot_edge"};
    if (pass == PassLinearLight || pass == PassLinearLightShadow)
        return {"u_light_pos", "u_light_range", "u_spot_cone", "u_spot_edge"};
    return {};
}

// Material inputs a pass does not read (it draws depth, ambient or motion
// only) are dropped by the linker and skipped by the renderer; the pass's own
// inputs must all resolve, and in the G-buffer pass, which reads every
// channel, the material's as well.
std::set<std::string> MayDrop(uint32_t pass, const nShader& material)
{
    std::set<std::string> names = Unused(pass);
    // Only the dithered filter reads the noise texture (the filter test
    // below checks each quality); the default quality does not.
    names.insert("u_noise");
    if (pass != PassGBuffer)
        for (const nShaderInput* input : material.GetInputs())
            names.insert(Str(input->name));
    return names;
}

} // namespace

TEST_F(VariantLink, EveryVariantOfRepresentativeMaterialsLinks)
{
    CoreContent content;
    KeptLog log;
    KeepingRenderer renderer;
    nRendererResourceFactory factory(&renderer);
    int built = 0;
    for (const char* technique : {"Forward", "Deferred"})
    {
        nVariant value(technique);
        renderer.GetRegistry().SetKey("Technique", &value);
        nGPUShaderLibrary library(&renderer, &factory);
        ASSERT_TRUE(library.LoadCoreShaders(false));
        for (const MaterialCase& c : Materials())
        {
            nMaterial material;
            for (size_t i = 0; i < c.stages.size(); ++i)
            {
                material.stages[i].channel = c.stages[i].channel;
                material.stages[i].path = ("t" + std::to_string(i) + ".png").c_str();
                material.stages[i].uvSource = c.stages[i].uvSource;
            }
            material.renderFlags = c.renderFlags;
            material.depthBias = c.depthBias;
            nShaderTree tree;
            ASSERT_TRUE(BuildMaterialShaderTree(material, tree));
            nShader program;
            ASSERT_TRUE(CompileShaderTree(tree, program)) << c.label;
            nGPUMaterialShader shader(&library);
            ASSERT_TRUE(shader.CreateVariants(&factory, program, nGPUMaterialShaderFlags::FromMaterial(material)));
            for (uint32_t pass = 0; pass < PassCount; ++pass)
            {
                const nRenderShader* variant = shader.GetVariant(pass);
                if (!variant)
                    continue;
                ++built;
                EXPECT_EQ(Check(Kept(variant)->program, MayDrop(pass, program)), "")
                    << technique << " / " << c.label << " / " << nGPUMaterialShader::PassName(pass);
            }
        }
    }
    // Forward: 12 passes (10 when unlit) per material; deferred: 4.
    const int materials = int(Materials().size());
    EXPECT_EQ(built, materials * 12 - 8 + materials * 4);
}

TEST_F(VariantLink, ShadowVariantsLinkWithEveryFilterAndSplit)
{
    CoreContent content;
    KeptLog log;
    KeepingRenderer renderer;
    nRendererResourceFactory factory(&renderer);
    nMaterial material;
    material.stages[0].channel = nTextureChannelDiffuse;
    material.stages[0].path = "d.png";
    material.renderFlags = nRenderFlagSkinned;
    nShaderTree tree;
    ASSERT_TRUE(BuildMaterialShaderTree(material, tree));
    nShader program;
    ASSERT_TRUE(CompileShaderTree(tree, program));
    for (int quality = 0; quality <= 3; ++quality)
    {
        for (int split = 2; split <= 4; ++split)
        {
            nVariant q(quality), s(split);
            renderer.GetRegistry().SetKey("ShadowMapping:PCF:Quality", &q);
            renderer.GetRegistry().SetKey("ShadowMapping:PSSM:Split", &s);
            nGPUShaderLibrary library(&renderer, &factory);
            ASSERT_TRUE(library.LoadCoreShaders(false));
            nGPUMaterialShader shader(&library);
            ASSERT_TRUE(shader.CreateVariants(&factory, program, nGPUMaterialShaderFlags::FromMaterial(material)));
            for (uint32_t pass : {4u, 6u, 8u, 10u})
            {
                std::set<std::string> drop = MayDrop(pass, program);
                // The dithered filter must read the noise texture; the
                // single tap needs no texel size.
                if (quality == 0)
                    drop.erase("u_noise");
                if (quality == 3)
                    drop.insert("u_iss");
                ASSERT_NE(shader.GetVariant(pass), nullptr);
                EXPECT_EQ(Check(Kept(shader.GetVariant(pass))->program, drop), "")
                    << "quality " << quality << " split " << split << " pass " << pass;
            }
        }
    }
}

TEST_F(VariantLink, CoreProgramsLink)
{
    CoreContent content;
    KeptLog log;
    KeepingRenderer renderer;
    nRendererResourceFactory factory(&renderer);
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    for (uint32_t slot = 0; slot < kAlwaysLoadedCoreShaders; ++slot)
    {
        const nRenderShader* core = library.GetCoreShader(slot);
        ASSERT_NE(core, nullptr) << GetCoreShaderPath(slot);
        EXPECT_FALSE(Kept(core)->program.GetInputs().IsEmpty());
        EXPECT_EQ(Check(Kept(core)->program, {}), "") << GetCoreShaderPath(slot);
    }
    // The driver must be able to refuse, or the checks above prove nothing.
    nShader broken;
    broken.GetPixelSource() = "%out.color% = undefined_value;\n";
    EXPECT_NE(Check(broken, {}), "");
    nShader unused;
    unused.AddInput("u_never_read", ShaderTypeFloat, SemUser, ShaderInputUniform, ShaderStagePixel, 1);
    unused.GetPixelSource() = "%out.color% = vec4(1.0);\n";
    EXPECT_NE(Check(unused, {}), "");
}

TEST_F(VariantLink, FallbackShaderLinks)
{
    // The shader that stands in for unreadable ones must itself build, or a
    // missing file would leave a hole instead of a magenta surface.
    CoreContent content;
    nMetaFile file;
    ASSERT_TRUE(nMetaFile::Load("@core/builtin/shader/missing_shader.nsa", file, true));
    const nMetaTag* tag = file.GetTag("Shader;", nTagReport::ReportMissing);
    ASSERT_NE(tag, nullptr);
    nShader fallback;
    ASSERT_TRUE(fallback.FromMetaTag(*tag));
    EXPECT_EQ(Check(fallback, {}), "");
}
