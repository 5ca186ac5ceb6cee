// Every pass variant of representative materials, and the always-loaded core
// programs, built from the engine's own dictionaries and compiled and linked
// by the real OpenGL driver (Mesa under SDL_VIDEODRIVER=offscreen); each
// input the renderer sets must resolve to a location in the linked program.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/GLContext.h"
#include "../video/VariantTestSupport.h"
#include "core/nMetaFile.h"
#include "core/nVariant.h"
#include "resources/nMaterial.h"
#include "video/GLSLSource.h"
#include "video/nMaterialShaderTree.h"
#include "video/nShaderTree.h"
#include "video/nShaderTreeCompiler.h"

using namespace varianttest;

namespace {

class VariantLink : public GLContext
{
protected:
    // Generates, compiles and links the program; empty on success, else the
    // failure with the texts. Inputs in `mayDrop` need not resolve.
    static std::string Check(const nShader& shader, const std::set<std::string>& mayDrop)
    {
        nString vertex, pixel;
        if (!GenerateGLSLSource(shader, vertex, pixel))
            return "generation failed";
        const std::string texts[2] = {Str(vertex), Str(pixel)};
        const GLProgram built(texts[0], texts[1]);
        std::string failure = built.failure;
        if (failure.empty())
        {
            for (const nShaderInput* input : shader.GetInputs())
            {
                const std::string name = Str(input->name);
                if (mayDrop.count(name))
                    continue;
                const GLint location = input->kind == ShaderInputAttribute
                                           ? glGetAttribLocation(built.program, name.c_str())
                                           : glGetUniformLocation(built.program, name.c_str());
                if (location < 0)
                    failure += "unresolved input " + name + "\n";
            }
        }
        if (!failure.empty())
            failure += "\n--- vertex\n" + texts[0] + "\n--- pixel\n" + texts[1];
        return failure;
    }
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
    CapturedLog log;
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
    CapturedLog log;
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
    CapturedLog log;
    KeepingRenderer renderer;
    nRendererResourceFactory factory(&renderer);
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(true));
    ASSERT_NE(library.GetCoreShader(CoreSkybox), nullptr);
    for (uint32_t slot = 0; slot < CoreShaderCount; ++slot)
    {
        const nRenderShader* core = library.GetCoreShader(slot);
        // The full set names programs not all written yet; every one there is must build.
        if (slot < kAlwaysLoadedCoreShaders)
        {
            ASSERT_NE(core, nullptr) << GetCoreShaderPath(slot);
        }
        if (!core)
            continue;
        EXPECT_FALSE(Kept(core)->program.GetInputs().IsEmpty());
        // The shadowed light programs read the noise only with the dithered
        // filter, as the material variants do, and the fourth slice only
        // with four splits (the default is three).
        EXPECT_EQ(Check(Kept(core)->program, {"u_noise", "pssm_3_projection_matrix", "pssm_3_slice_distance"}), "")
            << GetCoreShaderPath(slot);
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
