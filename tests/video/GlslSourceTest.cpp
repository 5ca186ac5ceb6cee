/*
 * Checks GenerateGLSLSource and GLSLTypeName against exact expected text. Each test builds an
 * nShader with inputs, varyings, defines and stage sources, and runs Generate to get both stages
 * as std::string. It then compares each stage with kHelpers followed by declarations and a main
 * body. Together the expected strings fix the output order (helpers, uniforms and attributes,
 * varyings, defines, then main) and show how placeholders and the %main% marker are rewritten per
 * stage.
 */
#include <gtest/gtest.h>

#include <string>

#include "ShaderTestSupport.h"
#include "video/GLSLSource.h"

using namespace shadertest;

namespace {

// The prelude that every generated stage starts with in these expectations. Each EXPECT_EQ
// prepends it, so any change to the generator's helpers must be mirrored here byte for byte or
// every test fails.
const std::string kHelpers = "#define\tn_mtx_mul(A, B)\t((A)*(B))\n"
                             "mat3 _mat4_to_mat3(mat4 m) { return mat3(m[0].xyz, m[1].xyz, m[2].xyz); }\n"
                             "\nmat3 _build_mat3(vec3 a, vec3 b, vec3 c) { return mat3(a.x, a.y, a.z, b.x, b.y, b.z, "
                             "c.x, c.y, c.z); }\n";

struct Generated
{
    std::string vertex;
    std::string pixel;
};

// EXPECT_TRUE only records a failure, so the stages are still converted with Text and returned,
// and the later comparisons still run and print whatever text was produced.
Generated Generate(const nShader& shader)
{
    nString v, p;
    EXPECT_TRUE(GenerateGLSLSource(shader, v, p));
    return {Text(v), Text(p)};
}

} // namespace

// k is a pixel-stage uniform and a_normal a vertex attribute, so each is declared in its own stage
// only. The vertex source has no trailing newline and the closing brace follows it directly, so
// nothing is added before the brace. %out.color% in the pixel source becomes gl_FragColor.
TEST(GlslSource, LayoutOfBothStages)
{
    nShader shader;
    shader.AddInput("k", ShaderTypeFloat, SemZNear, ShaderInputUniform, ShaderStagePixel, 1);
    shader.AddInput("a_normal", ShaderTypeVec3, SemNormal, ShaderInputAttribute, ShaderStageVertex, 1);
    shader.GetVertexSource() = "gl_Position = vec4(a_normal, k);";
    shader.GetPixelSource() = "%out.color% = vec4(k);\n";
    const Generated g = Generate(shader);
    EXPECT_EQ(g.vertex, kHelpers + "attribute vec3 a_normal;\nvoid main()\n{\ngl_Position = vec4(a_normal, k);}");
    EXPECT_EQ(g.pixel, kHelpers + "uniform float k;\nvoid main()\n{\ngl_FragColor = vec4(k);\n}");
}

// Stage arguments act as masks here: 3 puts an input in both stages and 0 in neither. The
// expectations show that the mat4 array keeps its count of 48, the typeless input is dropped with
// exactly one log line, and the unset kind and the stage-less input vanish without a message. The
// duplicated varying is written once, and each define goes to its own stage only.
TEST(GlslSource, DeclarationsFollowScopeKindCountAndVaryings)
{
    CapturedLog log;
    nShader shader;
    shader.AddInput("bone_mtx", ShaderTypeMat4, SemBoneMatrix, ShaderInputUniform, ShaderStageVertex, 48);
    shader.AddInput("both", ShaderTypeSamplerCube, SemTextureCube, ShaderInputUniform, 3, 1);
    // An attribute asked for in the pixel stage is still declared in the
    // vertex stage only: "attribute" does not exist in a fragment shader.
    shader.AddInput("a_rgb", ShaderTypeVec4, SemVertexColor, ShaderInputAttribute, 3, 1);
    shader.AddInput("typeless", ShaderTypeNone, SemUser, ShaderInputUniform, 3, 1);
    shader.AddInput("unset", ShaderTypeFloat, SemClock, ShaderInputUnset, 3, 1);
    shader.AddInput("nowhere", ShaderTypeFloat, SemZFar, ShaderInputUniform, 0, 1);
    shader.AddVarying("n_uv0", "vec2");
    shader.GetVaryings().InsertAfter(new nShaderVarying{"vec2", "n_uv0"}, nullptr); // listed twice
    shader.AddDefine("_SKINNED", ShaderStageVertex);
    shader.AddDefine("_PIXEL", ShaderStagePixel);
    const Generated g = Generate(shader);
    EXPECT_EQ(g.vertex, kHelpers +
                            "uniform mat4 bone_mtx[48];\nuniform samplerCube both;\nattribute vec4 a_rgb;\n"
                            "varying vec2 n_uv0;\n#define _SKINNED\nvoid main()\n{\n}");
    EXPECT_EQ(g.pixel, kHelpers + "uniform samplerCube both;\nvarying vec2 n_uv0;\n#define _PIXEL\nvoid main()\n{\n}");
    EXPECT_TRUE(log.Has("[!] Unsupported input 'typeless' type (1).\n")) << log.All();
    EXPECT_EQ(log.lines.size(), 1u) << log.All();
}

// When a source contains %main%, it becomes void main() and no wrapping braces are added. The
// second %main% in the vertex source, inside a line comment, is left as it is. Without the marker,
// as in the other tests, the source is wrapped in void main()\n{\n ... }.
TEST(GlslSource, MainMarker)
{
    nShader shader;
    shader.GetVertexSource() = "float f() { return 1.0; }\n%main%\n{ gl_Position = vec4(f()); }\n// %main%\n";
    shader.GetPixelSource() = "%main% {}";
    const Generated g = Generate(shader);
    EXPECT_EQ(g.vertex, kHelpers + "float f() { return 1.0; }\nvoid main()\n{ gl_Position = vec4(f()); }\n// %main%\n");
    EXPECT_EQ(g.pixel, kHelpers + "void main() {}");
}

// One source, used for both stages, with the main body expected from each stage.
struct PlaceholderCase
{
    const char* source;
    const char* vertex; // expected vertex body, between the braces of main
    const char* pixel;
};

// Position placeholders are rewritten only in the vertex stage, and fragment ones (colour, data,
// depth, fragcoord) only in the pixel stage. Channel names work in both stages: %out.x% becomes a
// typed declaration such as vec4 _o_diffuse, and %in.x% becomes the bare name. Punctuation next to
// a placeholder, as in -%in.opacity%, still allows replacement. Unknown names and other text pass
// through unchanged.
TEST(GlslSource, PlaceholdersAreReplacedAsWholeWords)
{
    const PlaceholderCase cases[] = {
        {"%out.position% = x;", "gl_Position = x;", "%out.position% = x;"},
        {"%in.fragcoord%+%out.color%", "%in.fragcoord%+%out.color%", "gl_FragCoord+gl_FragColor"},
        {"%out.color0%=%out.color1%,%out.color2%;%out.color3%;%out.depth%", "%out.color0%=%out.color1%,%out.color2%;%out.color3%;%out.depth%",
         "gl_FragData[0]=gl_FragData[1],gl_FragData[2];gl_FragData[3];gl_FragDepth"},
        {"%out.diffuse% = c; x = (%in.diffuse%);", "vec4 _o_diffuse = c; x = (_o_diffuse);",
         "vec4 _o_diffuse = c; x = (_o_diffuse);"},
        {"%out.normal% %out.specular% %out.glossiness% %out.constant% %out.opacity% %out.vertex%",
         "vec3 _o_normal vec4 _o_specular float _o_glossiness vec4 _o_constant float _o_opacity vec4 _o_vertex",
         "vec3 _o_normal vec4 _o_specular float _o_glossiness vec4 _o_constant float _o_opacity vec4 _o_vertex"},
        {"-%in.opacity%*%in.glossiness%/%in.normal%", "-_o_opacity*_o_glossiness/_o_normal",
         "-_o_opacity*_o_glossiness/_o_normal"},
        // Glued to a letter, digit or underscore: left alone.
        {"a%in.diffuse% 1%in.diffuse% _%in.diffuse% %in.diffuse%b %in.diffuse%_",
         "a%in.diffuse% 1%in.diffuse% _%in.diffuse% %in.diffuse%b %in.diffuse%_",
         "a%in.diffuse% 1%in.diffuse% _%in.diffuse% %in.diffuse%b %in.diffuse%_"},
        {"%out.unknown% #(ComputePCF)", "%out.unknown% #(ComputePCF)", "%out.unknown% #(ComputePCF)"},
    };
    // Each case uses a fresh nShader, so no source or state carries over from the previous case.
    for (const PlaceholderCase& c : cases)
    {
        nShader shader;
        shader.GetVertexSource() = c.source;
        shader.GetPixelSource() = c.source;
        const Generated g = Generate(shader);
        EXPECT_EQ(g.vertex, kHelpers + "void main()\n{\n" + c.vertex + "}") << c.source;
        EXPECT_EQ(g.pixel, kHelpers + "void main()\n{\n" + c.pixel + "}") << c.source;
    }
}

// Single listed bit values map to GLSL type names. 0, the unlisted bits 1, 2 and 4096, and values
// with several bits set such as 11 and 60 are all refused.
TEST(GlslSource, TypeNames)
{
    const std::pair<uint32_t, const char*> names[] = {{4, "float"},      {8, "vec2"},        {16, "vec3"},
                                                      {32, "vec4"},      {64, "mat3"},       {128, "mat4"},
                                                      {256, "sampler2D"}, {512, "sampler3D"}, {1024, "samplerCube"},
                                                      {2048, "sampler2DShadow"}};
    for (const auto& [type, name] : names)
    {
        nString out;
        EXPECT_TRUE(GLSLTypeName(out, type));
        EXPECT_EQ(Text(out), name);
    }
    for (uint32_t type : {0u, 1u, 2u, 11u, 60u, 4096u})
    {
        // Pre-filled so the test can see that a refused type leaves out exactly as it was.
        nString out("kept");
        EXPECT_FALSE(GLSLTypeName(out, type));
        EXPECT_EQ(Text(out), "kept");
    }
}
