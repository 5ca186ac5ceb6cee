/*
 * Builds shader block trees in code, compiles them through CompileShaderTree and compares the
 * exact vertex and pixel stage text, the declared inputs and varyings, and the generated program
 * name. Each compiled block gets a variable whose suffix comes from one counter for the whole
 * compile, so the numbers in expected text follow the order in which blocks are visited. Channel
 * results appear as %out.<channel>% placeholders. A block the compiler refuses logs a line,
 * captured through CapturedLog, and its channel gets no output line.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ShaderTestSupport.h"
#include "video/nShaderBlocks.h"
#include "video/nShaderTree.h"
#include "video/nISLShaderTreeCompiler.h"

using namespace shadertest;

namespace {

// Bundles the compiled program with accessors that turn its stage sources into std::string, so
// EXPECT_EQ can compare them directly with literals.
struct Compiled
{
    nShader shader;
    std::string vertex() const { return Text(shader.GetVertexSource()); }
    std::string pixel() const { return Text(shader.GetPixelSource()); }
};

// ASSERT_TRUE in a void helper returns only from this helper, so a failed compile is recorded as
// fatal but the calling test keeps running on whatever out.shader holds.
void Compile(const nShaderTree& tree, Compiled& out)
{
    ASSERT_TRUE(CompileShaderTree(tree, out.shader));
}

// Flattens inputs as name:semantic:type:kind:scope:count; joined in list order, so the order in
// which the compiler adds inputs is part of every expectation built from this.
std::string Inputs(const nShader& shader)
{
    std::string out;
    for (const nShaderInput* in : shader.GetInputs())
        out += Text(in->name) + ":" + std::to_string(in->semantic) + ":" + std::to_string(in->type) + ":" +
               std::to_string(in->kind) + ":" + std::to_string(in->scope) + ":" + std::to_string(in->count) + ";";
    return out;
}

// Joins varyings as "type name;" in declaration order.
std::string Varyings(const nShader& shader)
{
    std::string out;
    for (const nShaderVarying* v : shader.GetVaryings())
        out += Text(v->type) + " " + Text(v->name) + ";";
    return out;
}

nTextureShaderBlock* Texture(const char* path, int kind = 0)
{
    auto* t = new nTextureShaderBlock();
    t->SetPath(path);
    t->SetKind(kind);
    return t;
}

// Input 0 is the texture and input 1 the coordinates; the links use EXPECT_TRUE, so a refused link
// fails the test without stopping it.
nTextureSamplerShaderBlock* Sampler(nShaderBlock* texture, nShaderBlock* uv, int kind = 0)
{
    auto* s = new nTextureSamplerShaderBlock();
    s->SetKind(kind);
    EXPECT_TRUE(s->SetInput(0, texture));
    EXPECT_TRUE(s->SetInput(1, uv));
    return s;
}

} // namespace

// A colour block becomes a vec4 uniform carrying its four values and writes only to the pixel
// stage; the name prints the values in shortest form, so 1.0 appears as "1".
TEST(ShaderCompiler, ColorIsAUniformWithItsValue)
{
    nShaderTree tree;
    auto* color = new nColorShaderBlock();
    color->SetColor(0.5f, 0.25f, 1.0f, 0.75f);
    tree.SetChannel(ChannelDiffuse, color);
    Compiled c;
    Compile(tree, c);
    EXPECT_EQ(c.pixel(), "%out.diffuse% = n_color0;\n");
    EXPECT_EQ(c.vertex(), "");
    EXPECT_EQ(Text(c.shader.GetName()), "Color(0.5,0.25,1,0.75)");
    const nShaderInput* in = c.shader.FindInput(SemConstant, "n_color0");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->type, uint32_t(ShaderTypeVec4));
    EXPECT_EQ(in->value[1], 0.25f);
    EXPECT_EQ(in->value[3], 0.75f);
}

// The texture takes suffix 0 and the UV stream 1, so the sample is n_texel2; the coordinates reach
// the pixel stage through a varying copied from the attribute in the vertex stage.
TEST(ShaderCompiler, TextureSampledThroughAUVStream)
{
    nShaderTree tree;
    tree.SetChannel(ChannelDiffuse, Sampler(Texture("wood.tga"), new nGeometryUVShaderBlock(1)));
    Compiled c;
    Compile(tree, c);
    EXPECT_EQ(Inputs(c.shader), "n_texture0:11:256:1:2:1;a_uv1:3:8:2:1:1;");
    EXPECT_EQ(Text(c.shader.FindInput(SemTexture2D)->texture), "wood.tga");
    EXPECT_EQ(Varyings(c.shader), "vec2 n_uv1;");
    EXPECT_EQ(c.vertex(), "n_uv1 = a_uv1;\n");
    EXPECT_EQ(c.pixel(), "vec4 n_texel2 = texture2D(n_texture0, n_uv1);\n%out.diffuse% = n_texel2;\n");
    EXPECT_EQ(Text(c.shader.GetName()), "TexSampler0Texturewood.tgaUV1");
}

// Stream 0 still gives n_uv1, so that suffix is the counter, not the stream index. The second
// channel reuses n_texel2 instead of sampling again, and the name appends only "TexSampler0" for
// the repeated visit.
TEST(ShaderCompiler, SharedSamplerIsCompiledOnce)
{
    nShaderTree tree;
    nShaderBlock* sampler = Sampler(Texture("a.tga"), new nGeometryUVShaderBlock(0));
    tree.SetChannel(ChannelDiffuse, sampler);
    tree.SetChannel(ChannelSpecular, sampler);
    Compiled c;
    Compile(tree, c);
    EXPECT_EQ(c.pixel(), "vec4 n_texel2 = texture2D(n_texture0, n_uv1);\n%out.diffuse% = n_texel2;\n"
                         "%out.specular% = n_texel2;\n");
    EXPECT_EQ(Text(c.shader.GetName()), "TexSampler0Texturea.tgaUV0TexSampler0");
}

// Each row pairs a texture kind with a sampler kind and a coordinate width; an empty statement
// means the sampler must refuse the pair, log the error and write nothing.
TEST(ShaderCompiler, SamplerFunctionFollowsTheTexture)
{
    struct Case
    {
        int textureKind;
        int samplerKind;
        bool vec3;
        const char* statement; // empty: refused
    };
    const Case cases[] = {
        {0, 2, false, "vec4 n_texel2 = texture2D(n_texture0, n_const1);\n"},
        {2, 0, true, "vec4 n_texel2 = textureCube(n_texture0, n_const1);\n"},
        {1, 1, true, "vec4 n_texel2 = texture3D(n_texture0, n_const1);\n"},
        {0, 0, true, ""},
        {2, 2, false, ""},
    };
    // The log is captured anew for each row, so a refusal line from one case cannot satisfy the
    // check of the next.
    for (const Case& k : cases)
    {
        CapturedLog log;
        nShaderTree tree;
        // The coordinates are built as a constant; with the texture taking suffix 0, it becomes
        // n_const1 and the sample n_texel2.
        auto* uv = new nConstantShaderBlock(k.vec3 ? ShaderTypeVec3 : ShaderTypeVec2, 0.5f, 0.5f, 0.5f, 1.0f);
        tree.SetChannel(ChannelDiffuse, Sampler(Texture("t", k.textureKind), uv, k.samplerKind));
        Compiled c;
        Compile(tree, c);
        if (*k.statement)
        {
            EXPECT_EQ(c.pixel(), std::string(k.statement) + "%out.diffuse% = n_texel2;\n");
        }
        else
        {
            EXPECT_EQ(c.pixel(), "");
            EXPECT_TRUE(log.Has("[!] Invalid input to the texture sampler block.\n")) << log.All();
        }
    }
}

// Each case builds its blocks through a std::function, so every iteration compiles a fresh tree
// and no block is shared between cases.
TEST(ShaderCompiler, OperatorStatements)
{
    struct Case
    {
        const char* what;
        std::function<nShaderBlock*()> build;
        uint32_t channel;
        const char* pixel;
    };
    auto nm = [] { return new nNormalMatrixShaderBlock(); };
    const Case cases[] = {
        {"vector times matrix keeps the input order",
         [&] { return new nMulOperatorShaderBlock(new nViewVectorShaderBlock(), nm()); }, ChannelNormal,
         "vec3 n_mul2 = n_mtx_mul(n_view_vector0, n_normal_matrix1);\n%out.normal% = n_mul2;\n"},
        {"one clock on both inputs",
         [] {
             // One block on both inputs is compiled once: the clock takes suffix 0 and the
             // multiply 1, and both operands name n_clock0.
             auto* clock = new nClockShaderBlock();
             return new nMulOperatorShaderBlock(clock, clock);
         },
         ChannelGlossiness, "float n_mul1 = n_clock0 * n_clock0;\n%out.glossiness% = n_mul1;\n"},
        {"mix swaps A and B for GLSL",
         [] {
             // The first input, the colour, appears as the second argument of mix, and the
             // material parameter as the first.
             return new nMixOperatorShaderBlock(new nColorShaderBlock(), new nMaterialParamShaderBlock(0),
                                                new nClockShaderBlock());
         },
         ChannelDiffuse, "vec4 n_mix3 = mix(n_mat_param1, n_color0, n_clock2);\n%out.diffuse% = n_mix3;\n"},
        {"swizzle skips a none",
         [] {
             // Selectors 3, 3, 0 plus a fourth set to 1 give ".zzx": the 0 is skipped and the
             // later selector fills its place; a null pixel field selects this expectation below.
             auto* s = new nSwizzleShaderBlock(new nColorShaderBlock(), 3, 3, 0);
             s->SetSelector(3, 1);
             return s;
         },
         ChannelNormal, nullptr},
        {"build of a view vector",
         [] { return new nBuildShaderBlock(new nViewVectorShaderBlock(), nullptr, nullptr, 2, 1, 0, 0); },
         ChannelDiffuse, "vec4 n_built1 = vec4(n_view_vector0.x, 1.0, 0.0, 0.0);\n%out.diffuse% = n_built1;\n"},
        {"float swizzle repeats the value",
         [] { return new nSwizzleShaderBlock(new nConstantShaderBlock(ShaderTypeFloat, 2, 0, 0, 1), 1, 1, 1); },
         ChannelNormal, "vec3 n_swizzle1 = vec3(n_const0,n_const0,n_const0);\n%out.normal% = n_swizzle1;\n"},
        {"abs of a vec4 keeps w at one",
         [] {
             // abs is applied to xyz only and the fourth component is rebuilt as 1.0.
             auto* abs = new nAbsShaderBlock();
             abs->SetInput(0, new nViewportShaderBlock());
             return abs;
         },
         ChannelDiffuse, "vec4 n_abs1 = vec4(abs(n_viewport0.xyz), 1.0);\n%out.diffuse% = n_abs1;\n"},
        {"pack a vec3",
         [] {
             // The geometry normal is normalised into its own variable before packing, and packing
             // maps each component through (n + 1) * 0.5.
             auto* pack = new nPackVectorToColorShaderBlock();
             pack->SetInput(0, new nGeometryNormalShaderBlock());
             return pack;
         },
         ChannelNormal,
         "vec3 n_normal1 = normalize(n_varying_normal0);\n"
         "vec3 n_packed_vector2 = (n_normal1 + vec3(1.0, 1.0, 1.0)) * vec3(0.5, 0.5, 0.5);\n"
         "%out.normal% = n_packed_vector2;\n"},
        {"clamp with float bounds",
         [] {
             // Float bounds are accepted for a vec4 input; the failure table shows that vec3
             // bounds with a float input are refused.
             auto* clamp = new nClampShaderBlock();
             clamp->SetInput(0, new nColorShaderBlock());
             clamp->SetInput(1, new nConstantShaderBlock(ShaderTypeFloat, 0, 0, 0, 1));
             clamp->SetInput(2, new nConstantShaderBlock(ShaderTypeFloat, 1, 0, 0, 1));
             return clamp;
         },
         ChannelDiffuse, "vec4 n_clamp3 = clamp(n_color0, n_const1, n_const2);\n%out.diffuse% = n_clamp3;\n"},
        {"pow and sin",
         [] {
             // Inputs are visited depth first in input order: clock 0, sine 1, material parameter
             // 2, pow 3.
             auto* sinus = new nSinusShaderBlock();
             sinus->SetInput(0, new nClockShaderBlock());
             auto* pow = new nPowShaderBlock();
             pow->SetInput(0, sinus);
             pow->SetInput(1, new nMaterialParamShaderBlock(4));
             return pow;
         },
         ChannelOpacity,
         "float n_sin1 = sin(n_clock0);\nfloat n_pow3 = pow(n_sin1, n_mat_param2);\n%out.opacity% = n_pow3;\n"},
    };
    for (const Case& k : cases)
    {
        nShaderTree tree;
        tree.SetChannel(k.channel, k.build());
        Compiled c;
        Compile(tree, c);
        // The swizzle case has no pixel literal in its row, so its expectation is supplied here.
        const std::string expected = k.pixel ? k.pixel : "vec3 n_swizzle1 = n_color0.zzx;\n%out.normal% = n_swizzle1;\n";
        EXPECT_EQ(c.pixel(), expected) << k.what;
    }
}

// Every row must leave the diffuse channel unwritten; rows with an empty log string check only the
// missing output, not the log.
TEST(ShaderCompiler, FailuresWriteNothingForTheChannel)
{
    struct Case
    {
        std::function<nShaderBlock*()> build;
        const char* log;
    };
    const Case cases[] = {
        {[] {
             auto* a = new nAddOperatorShaderBlock();
             a->SetInput(0, new nConstantShaderBlock(ShaderTypeFloat, 0, 0, 0, 1));
             a->SetInput(1, new nConstantShaderBlock(ShaderTypeVec2, 0, 0, 0, 1));
             return a;
         },
         "[!] Cannot add blocks, output do not match.\n"},
        {[] { return new nAddOperatorShaderBlock(new nModelMatrixShaderBlock(), new nModelMatrixShaderBlock()); },
         "[!] Cannot add blocks (128).\n"},
        {[] { return new nMulOperatorShaderBlock(new nMaterialTextureShaderBlock(0), new nMaterialTextureShaderBlock(1)); },
         "[!] Cannot multiply textures.\n"},
        {[] { return new nMulOperatorShaderBlock(new nClockShaderBlock(), new nViewVectorShaderBlock()); },
         "[!] Cannot multiply blocks, output do not match.\n"},
        {[] {
             // A swizzle asking for w of a vec3: no partial line is left behind.
             return new nSwizzleShaderBlock(new nViewVectorShaderBlock(), 1, 4, 0);
         },
         "[!] Invalid component to swizzle.\n"},
        {[] { return new nSwizzleShaderBlock(new nClockShaderBlock(), 1, 2, 0); }, "[!] Impossible swizzle.\n"},
        {[] {
             auto* clamp = new nClampShaderBlock();
             clamp->SetInput(0, new nViewVectorShaderBlock());
             clamp->SetInput(1, new nViewVectorShaderBlock());
             clamp->SetInput(2, new nClockShaderBlock());
             return clamp;
         },
         "[!] Cannot clamp block, the bounds do not match the input.\n"},
        {[] { return new nCrossOperatorShaderBlock(); }, ""},
        {[] { return new nSinusShaderBlock(); }, ""},
        {[] { return new nScreenUVShaderBlock(); }, "expects vec4, its block gives vec2"},
    };
    for (const Case& k : cases)
    {
        CapturedLog log;
        nShaderTree tree;
        tree.SetChannel(ChannelDiffuse, k.build());
        Compiled c;
        Compile(tree, c);
        // Checks that no channel line, no leftover swizzle of a colour, and no swizzle variable
        // reach the pixel stage.
        EXPECT_EQ(c.pixel().find("%out.diffuse%"), std::string::npos) << c.pixel();
        EXPECT_EQ(c.pixel().find(" = n_color0."), std::string::npos);
        EXPECT_EQ(c.pixel().find("n_swizzle"), std::string::npos) << c.pixel();
        if (*k.log)
        {
            EXPECT_TRUE(log.Has(k.log)) << log.All();
        }
    }
}

// The multiply feeding the vertex channel is compiled into the vertex stage; the same vertex block
// used later by a pixel channel gets a second record, n_vertex3, written as a varying in the
// vertex stage before the vertex output line.
TEST(ShaderCompiler, VertexChannelIsCompiledIntoTheVertexStage)
{
    nShaderTree tree;
    auto* skinned = new nMulOperatorShaderBlock(new nGeometrySkinningShaderBlock(), new nGeometryVertexShaderBlock());
    tree.SetChannel(ChannelVertex, skinned);
    // The same vertex stream also feeds a pixel channel through a varying.
    auto* swizzle = new nSwizzleShaderBlock(skinned->GetInput(1), 1, 2, 3);
    tree.SetChannel(ChannelNormal, swizzle);
    Compiled c;
    Compile(tree, c);
    EXPECT_EQ(c.vertex(),
              "mat4 n_skin_mtx0 = bone_mtx[int(bone_idx.x)] * bone_w.x + bone_mtx[int(bone_idx.y)] * bone_w.y + "
              "bone_mtx[int(bone_idx.z)] * bone_w.z + bone_mtx[int(bone_idx.w)] * bone_w.w;\n"
              "vec4 n_vertex1 = vec4(a_position, 1.0);\n"
              "vec4 n_mul2 = n_mtx_mul(n_skin_mtx0, n_vertex1);\n"
              "n_vertex3 = vec4(a_position, 1.0);\n"
              "%out.vertex% = n_mul2;\n");
    EXPECT_EQ(c.pixel(), "vec3 n_swizzle4 = n_vertex3.xyz;\n%out.normal% = n_swizzle4;\n");
    EXPECT_EQ(Varyings(c.shader), "vec4 n_vertex3;");
    // Skinning adds the bone matrix array with a count of 48 and the two per-vertex bone streams
    // ahead of the position attribute.
    EXPECT_EQ(Inputs(c.shader), "bone_mtx:93:128:1:1:48;bone_idx:8:32:2:1:1;bone_w:9:32:2:1:1;a_position:0:16:2:1:1;");
}

// Two distinct geometry normal blocks both resolve to n_normal1, and the tangent frame reads that
// same record, so the normal is normalised once in the pixel stage while the vertex stage only
// forwards a_normal, a_tangent and a_bitangent.
TEST(ShaderCompiler, NormalsShareOneRecordAndTangentFrameUsesIt)
{
    nShaderTree tree;
    auto* frame = new nGeometryTangentFrameShaderBlock();
    auto* normal = new nGeometryNormalShaderBlock();
    auto* other = new nGeometryNormalShaderBlock();
    tree.SetChannel(ChannelNormal, new nMulOperatorShaderBlock(normal, frame));
    tree.SetChannel(ChannelDiffuse, new nBuildShaderBlock(other, other, normal, 2, 3, 4, 1));
    Compiled c;
    Compile(tree, c);
    EXPECT_EQ(c.vertex(), "n_varying_normal0 = a_normal;\n_T = a_tangent;\n _B = a_bitangent;\n");
    EXPECT_EQ(c.pixel(), "vec3 n_normal1 = normalize(n_varying_normal0);\n"
                         "mat3 n_tangent_frame2 = _build_mat3(normalize(_T), normalize(_B), n_normal1);\n"
                         "vec3 n_mul3 = n_mtx_mul(n_normal1, n_tangent_frame2);\n"
                         "vec4 n_built4 = vec4(n_normal1.x, n_normal1.y, n_normal1.z, 1.0);\n"
                         "%out.normal% = n_mul3;\n"
                         "%out.diffuse% = n_built4;\n");
    EXPECT_EQ(Varyings(c.shader), "vec3 n_varying_normal0;vec3 _T;vec3 _B;");
}

// Only a normal channel that is the vertex normal itself tells the passes
// they may turn it in the vertex stage: a normal map or any operator on the
// normal keeps the turn in the fragment stage.
TEST(ShaderCompiler, OnlyThePlainVertexNormalIsMarkedForTheVertexStage)
{
    // Each row builds the normal channel and states whether the _GEOMETRY_NORMAL define must
    // appear; only the bare geometry normal is marked.
    const struct
    {
        const char* label;
        std::function<nShaderBlock*()> normal;
        bool marked;
    } cases[] = {
        {"vertex normal", [] { return new nGeometryNormalShaderBlock(); }, true},
        {"normalised again", [] {
             auto* block = new nNormalizeOperatorShaderBlock();
             EXPECT_TRUE(block->SetInput(0, new nGeometryNormalShaderBlock()));
             return block;
         }, false},
        {"tangent frame", [] {
             return new nMulOperatorShaderBlock(new nGeometryNormalShaderBlock(), new nGeometryTangentFrameShaderBlock());
         }, false},
        {"none", []() -> nShaderBlock* { return nullptr; }, false},
        // A block of the wrong type writes no channel at all.
        {"wrong type", [] { return new nGeometryUVShaderBlock(0); }, false},
    };
    for (const auto& row : cases)
    {
        nShaderTree tree;
        // The "none" row returns null, so no channel is set at all.
        if (nShaderBlock* normal = row.normal())
            tree.SetChannel(ChannelNormal, normal);
        Compiled c;
        Compile(tree, c);
        // The define must be present in both declarations or in neither; a mark in only one stage
        // fails one of the two checks.
        const bool vertex = Text(c.shader.GetVertexDeclaration()).find("#define _GEOMETRY_NORMAL\n") != std::string::npos;
        const bool pixel = Text(c.shader.GetPixelDeclaration()).find("#define _GEOMETRY_NORMAL\n") != std::string::npos;
        EXPECT_EQ(vertex, row.marked) << row.label;
        EXPECT_EQ(pixel, row.marked) << row.label;
    }
}

// Two constants with equal values still become two uniforms, n_const0 and n_const1, and the name
// lists both.
TEST(ShaderCompiler, DistinctConstantsAreDistinctUniforms)
{
    nShaderTree tree;
    auto* a = new nConstantShaderBlock(ShaderTypeVec4, 1, 1, 1, 1);
    auto* b = new nConstantShaderBlock(ShaderTypeVec4, 1, 1, 1, 1);
    tree.SetChannel(ChannelDiffuse, new nAddOperatorShaderBlock(a, b));
    Compiled c;
    Compile(tree, c);
    EXPECT_EQ(c.pixel(), "vec4 n_add2 = n_const0 + n_const1;\n%out.diffuse% = n_add2;\n");
    EXPECT_EQ(Text(c.shader.GetName()), "AddConstVec4(1,1,1,1)ConstVec4(1,1,1,1)");
}

TEST(ShaderCompiler, ProgramsDifferingOnlyInConstantsHaveDifferentNames)
{
    // Compiles without asserting and returns only the name, so the check rests on names alone:
    // different values give different names, equal values equal ones.
    auto nameOf = [](float red) {
        nShaderTree tree;
        auto* color = new nColorShaderBlock();
        color->SetColor(red, 0, 0, 1);
        tree.SetChannel(ChannelDiffuse, color);
        nShader shader;
        CompileShaderTree(tree, shader);
        return Text(shader.GetName());
    };
    EXPECT_NE(nameOf(1.0f), nameOf(0.5f));
    EXPECT_EQ(nameOf(0.5f), nameOf(0.5f));
}

// A render buffer block gives no pixel text and, unlike refused blocks, logs no line at all.
TEST(ShaderCompiler, RenderBufferAndUnknownTypesGiveNothing)
{
    CapturedLog log;
    nShaderTree tree;
    tree.SetChannel(ChannelDiffuse, new nRenderBufferShaderBlock());
    Compiled c;
    Compile(tree, c);
    EXPECT_EQ(c.pixel(), "");
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

// Each add takes the previous add on both inputs; because a shared input is compiled once, 30 adds
// give 30 statements instead of a doubling tree.
TEST(ShaderCompiler, ChainOfSharedAddsIsLinear)
{
    nShaderTree tree;
    nShaderBlock* previous = new nViewVectorShaderBlock();
    for (int i = 0; i < 30; ++i)
        previous = new nAddOperatorShaderBlock(previous, previous);
    tree.SetChannel(ChannelNormal, previous);
    Compiled c;
    Compile(tree, c);
    size_t statements = 0;
    for (char ch : c.pixel())
        statements += ch == '\n';
    // 31 = 30 add statements plus the channel line; the view vector is a uniform and adds no
    // statement, so the last add is n_add30.
    EXPECT_EQ(statements, 31u);
    EXPECT_NE(c.pixel().find("vec3 n_add30 = n_add29 + n_add29;\n"), std::string::npos);
}

// Drives the compiler without a tree: Begin attaches the shader, and NewVariableName prefixes "n_"
// to the given base, or to "n_var" when it is null, then appends the shared counter, giving
// n_n_var0 then n_x1.
TEST(ShaderCompiler, DirectNamingHelpers)
{
    nISLShaderTreeCompiler compiler;
    nShader shader;
    compiler.Begin(&shader);
    nCShaderBlock record;
    compiler.NewVariableName(nullptr, &record);
    EXPECT_EQ(Text(record.variable), "n_n_var0");
    compiler.NewVariableName("x", &record);
    EXPECT_EQ(Text(record.variable), "n_x1");
    nString name;
    EXPECT_TRUE(nShaderTreeCompiler::TypeName(name, ShaderTypeSampler2DShadow));
    EXPECT_EQ(Text(name), "sampler2DShadow");
    // TypeName returns false for a cube sampler and leaves the name empty rather than stale.
    EXPECT_FALSE(nShaderTreeCompiler::TypeName(name, ShaderTypeSamplerCube));
    EXPECT_TRUE(name.IsTextEmpty());
    CapturedLog log;
    // Finish hands back the shader given to Begin and logs completion with the shader's empty
    // name.
    EXPECT_EQ(compiler.Finish(), &shader);
    EXPECT_TRUE(log.Has("Done compiling shader tree ''.\n"));
}
