// The pass variants a material program expands into, under each technique,
// shadow, post-processing and material-flag setting, read back from a
// recording renderer; the dictionaries' snippets; and the rebuilds and
// reloads that follow a change of the renderer's settings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

#include "../support/InstalledFileAccess.h"
#include "VariantTestSupport.h"
#include "core/nMetaTag.h"
#include "core/nVariant.h"
#include "video/nNullRenderer.h"

using namespace varianttest;

namespace {

// Fixture giving each test a fresh CoreContent, CapturedLog, recording renderer and a resource
// factory bound to it, plus a one-line pixel program; registry keys set through Set are picked up
// by any library constructed, or any ApplySettings run, after them.
class Variants : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Variant names are built from this name, e.g. "Color" plus "FS_PointLight", and
        // FindMaterialShader looks material shaders up by it.
        program.SetName("Color");
        program.GetPixelSource() = "%out.diffuse% = vec4(1.0, 0.0, 0.0, 1.0);\n";
    }

    // Writes a setting into the recording renderer's registry; a test must call this before it
    // constructs a library or calls ApplySettings, since those are where the rows below see the
    // value.
    void Set(const char* key, const nVariant& value) { renderer.GetRegistry().SetKey(key, &value); }

    // The passes that got a program, as "0,2,3".
    static std::string Passes(const nGPUMaterialShader& shader)
    {
        std::string out;
        // Walks every pass index below PassCount and appends each one that holds a variant, with a
        // comma before all but the first; an empty result means no pass got a program, as in the
        // failed-setup and null-renderer tests.
        for (uint32_t pass = 0; pass < PassCount; ++pass)
            if (shader.GetVariant(pass))
                out += (out.empty() ? "" : ",") + std::to_string(pass);
        return out;
    }

    // Returns the program the recording renderer kept for a pass's variant; a missing variant
    // records a non-fatal failure and hands back an empty program, so the caller's string checks
    // fail instead of dereferencing null.
    const nShader& Variant(const nGPUMaterialShader& shader, uint32_t pass)
    {
        const nRenderShader* variant = shader.GetVariant(pass);
        EXPECT_NE(variant, nullptr) << "pass " << pass;
        // Static so the returned reference stays valid after the call returns.
        static const nShader empty;
        return variant ? Kept(variant)->program : empty;
    }

    CoreContent content;
    CapturedLog log;
    KeepingRenderer renderer;
    // Declared after renderer because members are built in order, so the pointer handed to the
    // factory refers to an already constructed renderer.
    nRendererResourceFactory factory{&renderer};
    nShader program;
};

// Packs four ints into flag slots 0 to 3 in parameter order; the material-flags test ties slot 2
// to the pixel-stage scope of u_depth_bias.
nGPUMaterialShaderFlags Flags(int unlit, int alphaTest, int depthBias, int skinned)
{
    nGPUMaterialShaderFlags flags;
    flags[0] = uint8_t(unlit);
    flags[1] = uint8_t(alphaTest);
    flags[2] = uint8_t(depthBias);
    flags[3] = uint8_t(skinned);
    return flags;
}

} // namespace

// Each row rebuilds a library from the row's settings and lists the passes that receive a variant.
// Worked from the rows: Forward with shadows and no post-processing gives 0 and 2 to 10; dropping
// shadows removes 0, 4, 6, 8 and 10; post-processing adds 11 and 12; unlit under Forward keeps
// only 0 and 2 of those. Deferred swaps the forward light passes for 1, and unlit leaves it
// unchanged.
TEST_F(Variants, EachSettingGivesItsSetOfPasses)
{
    struct Case
    {
        const char* technique;
        bool shadows;
        bool postProcessing;
        int unlit;
        const char* passes;
    } cases[] = {
        {"Deferred", true, true, 0, "0,1,11,12"},
        {"Forward", false, true, 0, "2,3,5,7,9,11,12"},
        {"Forward", true, true, 1, "0,2,11,12"},
        {"Forward", true, false, 0, "0,2,3,4,5,6,7,8,9,10"},
        {"Deferred", false, false, 0, "1"},
        {"Deferred", true, true, 1, "0,1,11,12"},
        {"Forward", false, false, 1, "2"},
        {"deferred", false, false, 0, "2,3,5,7,9"}, // only the exact name selects deferred
    };
    for (const Case& c : cases)
    {
        Set("Technique", nVariant(c.technique));
        Set("ShadowMapping:Enable", nVariant(c.shadows));
        // Built anew on each row so the technique, shadow and post-processing choices are read
        // fresh; post-processing is set before LoadCoreShaders.
        nGPUShaderLibrary library(&renderer, &factory);
        library.SetPostProcessingEnabled(c.postProcessing);
        ASSERT_TRUE(library.LoadCoreShaders(false));
        nGPUMaterialShader shader(&library);
        ASSERT_TRUE(shader.CreateVariants(&factory, program, Flags(c.unlit, 0, 0, 0)));
        EXPECT_EQ(Passes(shader), c.passes) << c.technique << " shadows " << c.shadows << " pp " << c.postProcessing
                                            << " unlit " << c.unlit;
    }
}

// Under the default settings the library builds the forward set, so pass 1 has no variant here and
// is absent from the table.
TEST_F(Variants, VariantNamesAndPassContent)
{
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    nGPUMaterialShader shader(&library);
    ASSERT_TRUE(shader.CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
    // CreateVariants logs this line under the program's name.
    EXPECT_TRUE(log.Has("[H] Creating shader 'Color' variants.\n"));
    EXPECT_EQ(Str(shader.GetName()), "Color");

    // Each row names a pass, the defines expected at the very start of its pixel declaration, and
    // a fragment that only that pass's section code brings in.
    struct Case
    {
        uint32_t pass;
        const char* name;
        const char* defines; // pixel declaration defines, in order
        const char* code;    // a line of the pass's section
    } cases[] = {
        {0, "Depth", "", "%out.color% = vec4(%in.fragcoord%.z"},
        {2, "FS_Constant", "", "u_ambient"},
        {3, "FS_PointLight", "#define _POINT_LIGHT\n", "u_light_diffuse"},
        {4, "FS_PointLightShadowMapping", "#define _CAST_SHADOW\n#define _POINT_LIGHT\n", "psm_5_projection_matrix"},
        {5, "FS_LinearLight", "#define _LINEAR_LIGHT\n", "normalize(-u_light_dir)"},
        {6, "FS_LinearLightShadowMapping", "#define _CAST_SHADOW\n#define _LINEAR_LIGHT\n", "pssm_2_slice_distance"},
        {7, "FS_SpotLight", "#define _SPOT_LIGHT\n", "smoothstep(u_spot_edge"},
        {8, "FS_SpotLightShadowMapping", "#define _CAST_SHADOW\n#define _SPOT_LIGHT\n", "ComputePCF(u_ssm"},
        {9, "FS_SpotLightProjection", "#define _PROJECTION_MAP\n#define _SPOT_LIGHT\n", "texture2DProj(u_pjm"},
        {10, "FS_SpotLightProjectionShadowMapping",
         "#define _PROJECTION_MAP\n#define _CAST_SHADOW\n#define _SPOT_LIGHT\n", "u_pjm_projection"},
        {11, "PP_NormalDepth", "", "-v_view_pos.z"},
        {12, "PP_Velocity", "", "vec2 _motion"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(nGPUMaterialShader::PassName(c.pass), c.name);
        const nShader& variant = Variant(shader, c.pass);
        // A variant is named as program name followed by pass name, e.g. "Color" plus "Depth"
        // gives "ColorDepth".
        EXPECT_EQ(Str(variant.GetName()), std::string("Color") + c.name);
        const std::string declaration = Str(variant.GetPixelDeclaration());
        // Compares only a prefix as long as the expected defines; rows with no defines compare a
        // zero-length prefix, which always matches.
        EXPECT_EQ(declaration.substr(0, std::string(c.defines).size()), c.defines) << c.name;
        // The next check compares where the full material line first appears with where
        // "%out.diffuse%" first appears; they match only if nothing ahead of the material code
        // writes that channel.
        EXPECT_NE(Str(variant.GetPixelSource()).find(c.code), std::string::npos) << c.name;
        // The material's own code stays first, then the base section.
        EXPECT_EQ(Str(variant.GetPixelSource()).find("%out.diffuse% = vec4(1.0, 0.0, 0.0, 1.0);\n"),
                  Str(variant.GetPixelSource()).find("%out.diffuse%"));
        // Every pass's vertex stage carries the base transform line.
        EXPECT_NE(Str(variant.GetVertexSource()).find("u_mvp * _position"), std::string::npos) << c.name;
    }
    // Any index past the last pass, up to the largest uint32_t, maps to the same fallback name.
    EXPECT_STREQ(nGPUMaterialShader::PassName(13), "UnknownVariant");
    EXPECT_STREQ(nGPUMaterialShader::PassName(0xffffffffu), "UnknownVariant");
    // The source program is untouched by its variants.
    EXPECT_EQ(Str(program.GetPixelSource()), "%out.diffuse% = vec4(1.0, 0.0, 0.0, 1.0);\n");
    // Inputs the variants add go onto their copies, so the source program keeps an empty input
    // list.
    EXPECT_TRUE(program.GetInputs().IsEmpty());
}

// Each row sets or removes the filter-quality key and expects the library to pick a named PCF tag.
// From the rows: integer 7 picks 1x1, 2 picks 2x2, 0 and -2 pick the dithered Gaussian filter; a
// missing key, the text "0" and the float 3.0 all fall back to 3x3, so only an integer value is
// read.
TEST_F(Variants, ShadowFilterFollowsTheQualitySetting)
{
    struct Case
    {
        const char* label;
        nVariant value;
        bool set;
        const char* tag;
    } cases[] = {
        {"7", nVariant(7), true, "PCF:1x1;"},
        {"-2", nVariant(-2), true, "PCF:3x3GaussianDithered;"},
        {"0", nVariant(0), true, "PCF:3x3GaussianDithered;"},
        {"2", nVariant(2), true, "PCF:2x2;"},
        {"missing", nVariant(), false, "PCF:3x3;"},
        {"text", nVariant("0"), true, "PCF:3x3;"},
        {"float", nVariant(3.0f), true, "PCF:3x3;"},
    };
    for (const Case& c : cases)
    {
        // The registry outlives each row, so the key is cleared first to stop a previous row's
        // value from leaking into a "missing" row.
        renderer.GetRegistry().RemoveKey("ShadowMapping:PCF:Quality");
        if (c.set)
            Set("ShadowMapping:PCF:Quality", c.value);
        nGPUShaderLibrary library(&renderer, &factory);
        ASSERT_TRUE(library.LoadCoreShaders(false));
        const nMetaTag* expected = library.GetShaderDictionary().GetTag(c.tag);
        ASSERT_NE(expected, nullptr) << c.tag;
        EXPECT_EQ(library.SelectPCFSnippet(), expected) << c.label;
        nGPUMaterialShader shader(&library);
        ASSERT_TRUE(shader.CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
        const std::string snippet = expected->GetValue().GetText();
        // Passes 4, 6, 8 and 10 are the shadow-casting lighting passes, and each must carry the
        // selected filter text in its pixel declaration.
        for (uint32_t pass : {4u, 6u, 8u, 10u})
        {
            EXPECT_NE(Str(Variant(shader, pass).GetPixelDeclaration()).find(snippet), std::string::npos)
                << c.label << " pass " << pass;
        }
        // The non-shadow lighting passes must not pull in the filter at all.
        for (uint32_t pass : {2u, 3u, 5u, 7u, 9u})
            EXPECT_EQ(Str(Variant(shader, pass).GetPixelDeclaration()).find("ComputePCF"), std::string::npos);
    }
}

// Worked from the rows: a split of 1 gives 2 slices, 9 gives 4, no key gives 3, and 2 and 4 are
// kept, so the slice count lands between 2 and 4 with 3 as default.
TEST_F(Variants, SplitCountSetsTheSliceInputs)
{
    struct Case
    {
        bool set;
        int value;
        int slices;
    } cases[] = {{true, 1, 2}, {true, 9, 4}, {false, 0, 3}, {true, 2, 2}, {true, 4, 4}};
    for (const Case& c : cases)
    {
        renderer.GetRegistry().RemoveKey("ShadowMapping:PSSM:Split");
        if (c.set)
            Set("ShadowMapping:PSSM:Split", nVariant(c.value));
        nGPUShaderLibrary library(&renderer, &factory);
        ASSERT_TRUE(library.LoadCoreShaders(false));
        nGPUMaterialShader shader(&library);
        ASSERT_TRUE(shader.CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
        const nShader& linear = Variant(shader, PassLinearLightShadow);
        for (int i = 0; i < 4; ++i)
        {
            const std::string distance = "pssm_" + std::to_string(i) + "_slice_distance";
            const std::string matrix = "pssm_" + std::to_string(i) + "_projection_matrix";
            // Slices below the count must have both inputs and those at or above it must have
            // neither, e.g. with 2 slices pssm_2 and pssm_3 are absent.
            EXPECT_EQ(HasInput(linear, distance.c_str()), i < c.slices) << c.value << " " << distance;
            EXPECT_EQ(HasInput(linear, matrix.c_str()), i < c.slices) << c.value << " " << matrix;
            if (i < c.slices)
            {
                // Semantics run consecutively from their first value, so slice i uses base plus i.
                EXPECT_EQ(InputNamed(linear, distance.c_str())->semantic, SemLightPSSMSliceDistance0 + i);
                EXPECT_EQ(InputNamed(linear, matrix.c_str())->semantic, SemLightShadowMatrix0 + i);
            }
        }
        // The dispatch snippet chosen is the tag named by the slice count, e.g. "PSSM:3Split;"
        // when the key is missing.
        const std::string tag = "PSSM:" + std::to_string(c.slices) + "Split;";
        const nMetaTag* snippet = library.GetShaderDictionary().GetTag(tag.c_str());
        ASSERT_NE(snippet, nullptr);
        const std::string pixel = Str(linear.GetPixelSource());
        EXPECT_NE(pixel.find(snippet->GetValue().GetText()), std::string::npos) << tag;
        // The slice marker is replaced with the snippet text in the linear-light shadow variant.
        EXPECT_EQ(pixel.find("%pssm_pcf_evaluation%"), std::string::npos);
        // The point-light marker belongs to the point-light variant only.
        EXPECT_NE(pixel.find("%psm_pcf_evaluation%"), std::string::npos);
        // In the point-light shadow variant this marker no longer appears literally, while the
        // linear variant above still holds it.
        EXPECT_EQ(Str(Variant(shader, PassPointLightShadow).GetPixelSource()).find("%psm_pcf_evaluation%"),
                  std::string::npos);
    }
}

// One library serves every row; each row builds a fresh material shader with its flags and checks
// every pass it builds.
TEST_F(Variants, MaterialFlagsAddTheirInputsAndCode)
{
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    struct Case
    {
        nGPUMaterialShaderFlags flags;
        bool alphaTest;
        bool skinned;
    } cases[] = {
        {Flags(0, 0, 0, 0), false, false},
        {Flags(0, 1, 0, 0), true, false},
        {Flags(0, 0, 1, 0), false, false},
        {Flags(0, 0, 0, 1), false, true},
        {Flags(0, 1, 1, 1), true, true},
    };
    for (const Case& c : cases)
    {
        nGPUMaterialShader shader(&library);
        ASSERT_TRUE(shader.CreateVariants(&factory, program, c.flags));
        for (uint32_t pass = 0; pass < PassCount; ++pass)
        {
            // Default settings are forward, so the G-buffer pass has no variant and Variant would
            // report a failure for it.
            if (pass == PassGBuffer)
                continue; // forward technique
            const nShader& variant = Variant(shader, pass);
            const std::string pixel = Str(variant.GetPixelSource());
            // Alpha test inserts this discard line and its threshold input; without the flag
            // neither appears in any pass.
            const size_t discard = pixel.find("if (%in.opacity% < u_alpha_threshold) discard;\n");
            EXPECT_EQ(discard != std::string::npos, c.alphaTest) << pass;
            EXPECT_EQ(HasInput(variant, "u_alpha_threshold"), c.alphaTest);
            if (c.alphaTest)
            {
                EXPECT_LT(discard, pixel.find("vec3 _normal")) << "alpha test goes before the pass code";
            }
            // The bias is used by the base code whatever the flag.
            ASSERT_TRUE(HasInput(variant, "u_depth_bias"));
            EXPECT_EQ(InputNamed(variant, "u_depth_bias")->semantic, SemMaterialDepthBias);
            // The input exists in every case, but only the depth-bias flag in slot 2 adds the
            // pixel stage to its scope.
            EXPECT_EQ((InputNamed(variant, "u_depth_bias")->scope & ShaderStagePixel) != 0, c.flags[2] != 0);

            // Skinning adds the define to both stages' declarations together with the bone
            // palette, attribute inputs and a mat4 varying.
            EXPECT_EQ(Str(variant.GetVertexDeclaration()).find("#define _SKINNED\n") != std::string::npos, c.skinned);
            EXPECT_EQ(Str(variant.GetPixelDeclaration()).find("#define _SKINNED\n") != std::string::npos, c.skinned);
            EXPECT_EQ(HasInput(variant, "bone_mtx"), c.skinned);
            // The previous-frame palette is added only to the velocity pass, and only when
            // skinned.
            EXPECT_EQ(HasInput(variant, "previous_bone_mtx"), c.skinned && pass == PassVelocity) << pass;
            if (c.skinned)
            {
                EXPECT_EQ(InputNamed(variant, "bone_mtx")->count, 48);
                EXPECT_EQ(InputNamed(variant, "bone_idx")->kind, ShaderInputAttribute);
                EXPECT_EQ(InputNamed(variant, "bone_w")->semantic, SemBoneWeight);
                bool varying = false;
                // Scans every varying, so the check does not depend on where v_skin_mtx sits in
                // the list.
                for (const nShaderVarying* v : variant.GetVaryings())
                    varying = varying || (Str(v->name) == "v_skin_mtx" && Str(v->type) == "mat4");
                EXPECT_TRUE(varying);
                if (pass == PassVelocity)
                {
                    EXPECT_EQ(InputNamed(variant, "previous_bone_mtx")->count, 48);
                }
            }
        }
    }
}

TEST_F(Variants, ArrayInputsKeepTheirSizeInTheCopy)
{
    // A program that indexes a bone palette of its own must still see an
    // array after the copy through the program's NML form.
    program.AddInput("bone_mtx", ShaderTypeMat4, SemBoneMatrix, ShaderInputUniform, ShaderStageVertex, 48);
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    nGPUMaterialShader shader(&library);
    ASSERT_TRUE(shader.CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
    // The input was declared with a count of 48, and the copy in the constant pass must keep it.
    EXPECT_EQ(InputNamed(Variant(shader, PassConstant), "bone_mtx")->count, 48);
}

TEST_F(Variants, TextureInputsKeepTheirSamplerKindInTheCopy)
{
    program.AddInput("n_volume", ShaderTypeSampler3D, SemTexture3D, ShaderInputUniform, ShaderStagePixel, 1);
    program.AddInput("n_flat", ShaderTypeSampler2D, SemTexture2D, ShaderInputUniform, ShaderStagePixel, 1);
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    nGPUMaterialShader shader(&library);
    ASSERT_TRUE(shader.CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
    // Both sampler kinds must survive into the copy rather than collapsing into one type.
    EXPECT_EQ(InputNamed(Variant(shader, PassConstant), "n_volume")->type, uint32_t(ShaderTypeSampler3D));
    EXPECT_EQ(InputNamed(Variant(shader, PassConstant), "n_flat")->type, uint32_t(ShaderTypeSampler2D));
}

// For each stage alone, a channel read as %in.X% with no %out.X% write gets a default assignment
// put in front; a stage that already writes the channel, or an empty source, stays unchanged. E.g.
// a pixel stage reading normal and glossiness gains the glossiness default ahead of the normal
// default.
TEST(VariantChannelDefaults, UnwrittenChannelsGetTheirDefaultsInFront)
{
    struct Case
    {
        const char* vertex;
        const char* pixel;
        const char* vertexAfter;
        const char* pixelAfter;
    } cases[] = {
        {"", "x = %in.diffuse%;\n", "", "%out.diffuse%=vec4(0.75, 0.75, 0.75, 1.0);\nx = %in.diffuse%;\n"},
        {"", "%out.diffuse% = d;\nx = %in.diffuse%;\n", "", "%out.diffuse% = d;\nx = %in.diffuse%;\n"},
        {"p = %in.vertex%;\n", "", "%out.vertex%=vec4(a_position, 1.0);\np = %in.vertex%;\n", ""},
        // Each stage on its own: the vertex stage writing a channel does
        // not give the pixel stage its value.
        {"%out.opacity% = 0.5;\n", "o = %in.opacity%;\n", "%out.opacity% = 0.5;\n", "%out.opacity%=1.0;\no = %in.opacity%;\n"},
        // Later rows end up in front of earlier ones.
        {"", "a = %in.normal% + %in.glossiness%;\n", "",
         "%out.glossiness%=0.25;\n%out.normal%=vec3(0.0, 0.0, 0.0);\na = %in.normal% + %in.glossiness%;\n"},
        {"", "s = %in.specular% * %in.constant%;\n", "",
         "%out.constant%=vec4(0.0, 0.0, 0.0, 1.0);\n%out.specular%=vec4(0.5, 0.5, 0.5, 1.0);\ns = %in.specular% * %in.constant%;\n"},
    };
    for (const Case& c : cases)
    {
        nShader shader;
        shader.GetVertexSource() = c.vertex;
        shader.GetPixelSource() = c.pixel;
        nGPUMaterialShader::ApplyChannelDefaults(shader);
        EXPECT_EQ(Str(shader.GetVertexSource()), c.vertexAfter);
        EXPECT_EQ(Str(shader.GetPixelSource()), c.pixelAfter);
    }
}

// ApplySettings rebuilds already created material shaders in place. Worked: the default full
// forward set of 12 passes becomes 0, 1, 11, 12 under Deferred, then 1, 11, 12 without shadows,
// then back to the full set under Forward.
TEST_F(Variants, SettingsChangesRebuildLiveMaterialShaders)
{
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    // Taken after the core programs are loaded so later counts measure only this shader's
    // variants.
    const int core = renderer.live;
    nGPUMaterialShader shader(&library);
    ASSERT_TRUE(shader.CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
    EXPECT_EQ(Passes(shader), "0,2,3,4,5,6,7,8,9,10,11,12");

    Set("Technique", nVariant("Deferred"));
    ASSERT_TRUE(library.ApplySettings());
    EXPECT_EQ(Passes(shader), "0,1,11,12");
    EXPECT_EQ(Str(Variant(shader, PassGBuffer).GetName()), "ColorDS_GBufferMRT4");
    // Four live variants match the four Deferred passes, so all twelve forward variants were
    // released during the rebuild.
    EXPECT_EQ(renderer.live, core + 4) << "the previous variants are released";

    Set("ShadowMapping:Enable", nVariant(false));
    ASSERT_TRUE(library.ApplySettings());
    EXPECT_EQ(Passes(shader), "1,11,12");

    Set("Technique", nVariant("Forward"));
    Set("ShadowMapping:Enable", nVariant(true));
    ASSERT_TRUE(library.ApplySettings());
    EXPECT_EQ(Passes(shader), "0,2,3,4,5,6,7,8,9,10,11,12");
    const std::string before = Str(Variant(shader, PassSpotLightShadow).GetPixelDeclaration());

    Set("ShadowMapping:PCF:Quality", nVariant(3));
    ASSERT_TRUE(library.ApplySettings());
    const std::string after = Str(Variant(shader, PassSpotLightShadow).GetPixelDeclaration());
    // A quality of 3 picks the 1x1 filter, so the spot shadow declaration must change and contain
    // that text.
    EXPECT_NE(after, before);
    EXPECT_NE(after.find(library.GetShaderDictionary().GetTag("PCF:1x1;")->GetValue().GetText()), std::string::npos);

    Set("ShadowMapping:PSSM:Split", nVariant(4));
    ASSERT_TRUE(library.ApplySettings());
    // A split of 4 brings in the fourth slice, index 3.
    EXPECT_TRUE(HasInput(Variant(shader, PassLinearLightShadow), "pssm_3_slice_distance"));

    // Nothing changed: nothing is rebuilt.
    renderer.ClearCalls();
    // With the call record cleared, an ApplySettings that sees no changed setting must issue no
    // renderer call.
    ASSERT_TRUE(library.ApplySettings());
    EXPECT_TRUE(renderer.GetCalls().empty());

    library.SetPostProcessingEnabled(false);
    ASSERT_TRUE(library.ApplySettings());
    // Turning post-processing off on the library removes passes 11 and 12 on the next
    // ApplySettings.
    EXPECT_EQ(Passes(shader), "0,2,3,4,5,6,7,8,9,10");
}

// The library keeps a list of live material shaders. The first is heap-made and held by AddRef,
// the second lives on the stack, and each leaves the list when it is destroyed, releasing its
// variants.
TEST_F(Variants, LiveListAndRelease)
{
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    const int core = renderer.live;
    auto* first = new nGPUMaterialShader(&library);
    first->AddRef();
    ASSERT_TRUE(first->CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
    {
        nGPUMaterialShader second(&library);
        ASSERT_TRUE(second.CreateVariants(&factory, program, Flags(0, 0, 0, 1)));
        EXPECT_EQ(library.GetMaterialShaders().size(), 2u);
        EXPECT_EQ(library.FindMaterialShader("Color", Flags(0, 0, 0, 0)), first);
        EXPECT_EQ(library.FindMaterialShader("Color", Flags(0, 0, 0, 1)), &second);
        // Lookup matches both name and flags: a flag difference or another name finds nothing.
        EXPECT_EQ(library.FindMaterialShader("Color", Flags(1, 0, 0, 0)), nullptr);
        EXPECT_EQ(library.FindMaterialShader("Other", Flags(0, 0, 0, 0)), nullptr);
    }
    EXPECT_EQ(library.GetMaterialShaders().size(), 1u);
    // After the stack shader is gone, only the first's twelve forward variants remain live.
    EXPECT_EQ(renderer.live, core + 12);
    first->Release();
    EXPECT_TRUE(library.GetMaterialShaders().empty());
    // Release drops the first from the list and frees its variants, bringing the count back to the
    // core programs.
    EXPECT_EQ(renderer.live, core);
}

// With setup failing, CreateVariants reports failure, leaves no pass with a variant and leaves no
// extra live program behind.
TEST_F(Variants, FailedSetupEndsTheBuild)
{
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    const int core = renderer.live;
    renderer.failSetup = true;
    nGPUMaterialShader shader(&library);
    EXPECT_FALSE(shader.CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
    EXPECT_EQ(Passes(shader), "");
    EXPECT_EQ(renderer.live, core);
}

// With the null renderer, loading succeeds and CreateVariants still returns true, yet no pass
// receives a program.
TEST_F(Variants, WithoutProgramsFromTheRendererEntriesStayEmpty)
{
    nNullRenderer null;
    nGPUShaderLibrary library(&null, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(true));
    nGPUMaterialShader shader(&library);
    EXPECT_TRUE(shader.CreateVariants(&factory, program, Flags(0, 0, 0, 0)));
    EXPECT_EQ(Passes(shader), "");
}

TEST_F(Variants, CoreProgramsReloadWithoutLeaking)
{
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    EXPECT_TRUE(log.Has("[V] nGPURenderer::LoadCoreShaders\n"));
    // The first load leaves four programs live, and each always-loaded slot holds a program named
    // after its path.
    EXPECT_EQ(renderer.live, 4);
    for (uint32_t slot = 0; slot < kAlwaysLoadedCoreShaders; ++slot)
    {
        ASSERT_NE(library.GetCoreShader(slot), nullptr) << slot;
        EXPECT_EQ(Str(Kept(library.GetCoreShader(slot))->program.GetName()), GetCoreShaderPath(slot));
    }
    EXPECT_STREQ(GetCoreShaderPath(CoreSimple), "@core/shaders/gpu/simple.nsa");
    EXPECT_STREQ(GetCoreShaderPath(CoreSkybox), "@core/shaders/gpu/skybox.nsa");
    // One past the last slot has no path.
    EXPECT_EQ(GetCoreShaderPath(CoreShaderCount), nullptr);

    const nRenderShader* previous = library.GetCoreShader(CoreSimple);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    // Reloading keeps the count at four, so each slot's previous program was released before being
    // replaced.
    EXPECT_EQ(renderer.live, 4) << "a reload releases what each slot held";
    EXPECT_NE(library.GetCoreShader(CoreSimple), nullptr);
    (void)previous;

    // A change of the filtering reloads them, with the full set: every slot
    // holds its program.
    Set("ShadowMapping:PCF:Quality", nVariant(2));
    // After the filter change, ApplySettings loads every core slot, one live program per slot.
    ASSERT_TRUE(library.ApplySettings());
    EXPECT_EQ(renderer.live, int(CoreShaderCount));
    for (uint32_t slot = 0; slot < CoreShaderCount; ++slot)
        EXPECT_NE(library.GetCoreShader(slot), nullptr) << GetCoreShaderPath(slot);

    library.FreeCoreShaders();
    // Freeing drops every live program and clears every slot to null.
    EXPECT_EQ(renderer.live, 0);
    for (uint32_t slot = 0; slot < CoreShaderCount; ++slot)
        EXPECT_EQ(library.GetCoreShader(slot), nullptr);
}

// Only the first occurrence of each #(Name) marker is replaced, with the tag the current settings
// select: quality 3 gives PCF:1x1, split 2 gives PSSM:2Split, and the normal-depth marker takes
// UnpackGBuffer:Float. Later repeats stay literal.
TEST_F(Variants, SnippetsFillTheFirstMarkerOnly)
{
    Set("ShadowMapping:PCF:Quality", nVariant(3));
    Set("ShadowMapping:PSSM:Split", nVariant(2));
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    const std::string pcf = library.GetShaderDictionary().GetTag("PCF:1x1;")->GetValue().GetText();
    const std::string unpack = library.GetShaderDictionary().GetTag("UnpackGBuffer:Float;")->GetValue().GetText();
    const std::string pssm = library.GetShaderDictionary().GetTag("PSSM:2Split;")->GetValue().GetText();
    nString text = "#(ComputePCF)|#(ComputePCF)|#(UnpackNormalDepth)|#(DispatchPSSM)|#(DispatchPSSM)";
    library.ApplyDictionarySnippets(text);
    EXPECT_EQ(Str(text), pcf + "|#(ComputePCF)|" + unpack + "|" + pssm + "|#(DispatchPSSM)");
}

namespace {

// A folder of the test's own dictionaries mounted as "@core/".
class OwnDictionaries : public ::testing::Test
{
protected:
    // mkdtemp rewrites the pattern in place, so root holds the real unique path; the shaders/gpu
    // folder is made and mounted as "@core/" before file access is installed over the file system.
    void SetUp() override
    {
        char pattern[] = "/tmp/zz_variants_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        ASSERT_EQ(std::system(("mkdir -p " + root + "/shaders/gpu").c_str()), 0);
        folder = new Bv::IO::CFile(root.c_str());
        fileSystem.Mount(folder.Get(), "@core/");
        fileAccess.emplace(&fileSystem);
    }
    // Undoes SetUp in reverse: file access goes first, then the mount, then the folder on disk.
    void TearDown() override
    {
        fileAccess.reset();
        fileSystem.UnmountAll();
        std::system(("rm -rf " + root).c_str());
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the next load reads it.
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(root + "/shaders/gpu/" + name) << text;
    }

    std::string root;
    Bv::IO::FileSystem fileSystem;
    std::optional<zztest::InstalledFileAccess> fileAccess;
    nSharedPtr<Bv::IO::CFile> folder;
    CapturedLog log;
    KeepingRenderer renderer;
    nRendererResourceFactory factory{&renderer};
};

} // namespace

TEST_F(OwnDictionaries, MissingDictionariesFailTheLoad)
{
    nGPUShaderLibrary library(&renderer, &factory);
    EXPECT_FALSE(library.LoadCoreShaders(false));
    EXPECT_TRUE(log.Has("[!] Shader dictionnary missing.\n"));
    EXPECT_EQ(renderer.live, 0);

    Write("dict.txt", "<Version=1.0>\n<PSM=\"x\">\n");
    EXPECT_FALSE(library.LoadCoreShaders(false));
    EXPECT_TRUE(log.Has("[!] Material dictionnary missing.\n"));
    EXPECT_EQ(renderer.live, 0);
}

// The material dictionary has only Base and Depth, and no core program files exist, yet loading
// succeeds with nothing live.
TEST_F(OwnDictionaries, MissingSectionsAreLoggedAndSkipped)
{
    Write("dict.txt", "<Version=1.0>\n<PSM=\"x\">\n");
    Write("dict_material.txt", "<Version=1.0>\n<Base=<Fragment=\"base();\n\">>\n<Depth=<Fragment=\"depth();\n\">>\n");
    nGPUShaderLibrary library(&renderer, &factory);
    ASSERT_TRUE(library.LoadCoreShaders(false));
    EXPECT_EQ(renderer.live, 0) << "no core program files here";

    nShader program;
    program.SetName("P");
    nGPUMaterialShader shader(&library);
    ASSERT_TRUE(shader.CreateVariants(&factory, program, nGPUMaterialShaderFlags()));
    // CreateVariants still succeeds: each missing section is logged and skipped, so passes keep
    // only the sections that exist.
    EXPECT_TRUE(log.Has("[!] Missing shader section 'ForwardConstant;'.\n"));
    EXPECT_TRUE(log.Has("[!] Missing shader section 'Forward'.\n"));
    EXPECT_TRUE(log.Has("[!] Missing shader section 'Velocity;'.\n"));
    ASSERT_NE(shader.GetVariant(PassConstant), nullptr);
    // The constant pass gets just the base section, while the depth pass appends its own section
    // after the base.
    EXPECT_EQ(Str(Kept(shader.GetVariant(PassConstant))->program.GetPixelSource()), "base();\n");
    EXPECT_EQ(Str(Kept(shader.GetVariant(PassDepth))->program.GetPixelSource()), "base();\ndepth();\n");

    // Names with and without the final ";" find the same section.
    nShader a, b;
    // A name with or without the final ";" finds the same section, and an empty name finds none.
    EXPECT_TRUE(library.AddMaterialSection("Depth", a));
    EXPECT_TRUE(library.AddMaterialSection("Depth;", b));
    EXPECT_EQ(Str(a.GetPixelSource()), Str(b.GetPixelSource()));
    EXPECT_FALSE(library.AddMaterialSection("", a));
}
