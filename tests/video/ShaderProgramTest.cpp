/*
 * Checks nShader as a data object: reading it from meta tag text through FromMetaTag, merging
 * inputs and varyings as they are added, prepending defines, writing it to a tag and reading that
 * back, copying it deeply, and loading stage sources and whole programs from files on disk. Inputs
 * are compared as strings in list order, so insertion order is part of each expectation. Log lines
 * are captured to check warnings for unknown tags, semantics and types.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "../support/InstalledFileAccess.h"
#include "ShaderTestSupport.h"
#include "core/FileAccess.h"
#include "video/nShader.h"

using namespace shadertest;

namespace {

// Formats an input as name|semantic|type|scope|kind|texture; scope comes before kind here, the
// reverse of the compiler tests' format, and count and value are left out.
std::string Describe(const nShaderInput& in)
{
    return Text(in.name) + "|" + std::to_string(in.semantic) + "|" + std::to_string(in.type) + "|" +
           std::to_string(in.scope) + "|" + std::to_string(in.kind) + "|" + Text(in.texture);
}

std::vector<std::string> DescribeInputs(const nShader& shader)
{
    std::vector<std::string> out;
    for (const nShaderInput* in : shader.GetInputs())
        out.push_back(Describe(*in));
    return out;
}

std::vector<std::string> DescribeVaryings(const nShader& shader)
{
    std::vector<std::string> out;
    for (const nShaderVarying* v : shader.GetVaryings())
        out.push_back(Text(v->type) + " " + Text(v->name));
    return out;
}

// Parses the text into a root tag kept in file, then loads the shader from it; a text that yields
// no root returns false without touching the shader.
bool Read(nShader& shader, const std::string& body)
{
    nMetaFile file;
    const nMetaTag* root = ParseRoot(file, body);
    return root && shader.FromMetaTag(*root);
}

} // namespace

// A second VertexSource replaces the first; an unknown child is logged with the "[*]" marker and
// skipped. The "Other" input entry and the variable without a Type produce nothing, while the rest
// still load.
TEST(ShaderProgram, ReadsEveryFieldOfAShaderTag)
{
    CapturedLog log;
    nShader shader;
    ASSERT_TRUE(Read(shader, "<Shader=<Name=\"prog\"><VertexDeclaration=\"#define A\\n\"><PixelDeclaration=\"#define B\\n\">"
                             "<VertexSource=\"v1\"><VertexSource=\"v2\"><FragmentSource=\"p\"><GeometrySource=\"g\">"
                             "<Bogus=1>"
                             "<Input=<Attribute=<Name=\"a_position\"><Semantic=\"Position\">>"
                             "<Uniform=<Name=\"tex\"><Semantic=\"Texture2D\"><Texture=\"a.tga\">>"
                             "<Other=<Name=\"x\">>>"
                             "<Varying=<Variable=<Name=\"n\"><Type=\"vec3\">><Variable=<Name=\"broken\">>>>"));
    EXPECT_EQ(Text(shader.GetName()), "prog");
    EXPECT_EQ(Text(shader.GetVertexDeclaration()), "#define A\n");
    EXPECT_EQ(Text(shader.GetPixelDeclaration()), "#define B\n");
    EXPECT_EQ(Text(shader.GetVertexSource()), "v2"); // a later tag replaces the earlier one
    EXPECT_EQ(Text(shader.GetPixelSource()), "p");
    EXPECT_EQ(Text(shader.GetGeometrySource()), "g");
    EXPECT_EQ(DescribeInputs(shader), (std::vector<std::string>{"a_position|0|16|1|2|", "tex|11|256|2|1|a.tga"}));
    EXPECT_EQ(DescribeVaryings(shader), (std::vector<std::string>{"vec3 n"}));
    EXPECT_TRUE(log.Has("[*] Unknown tag 'Bogus' in <Shader>.\n")) << log.All();
}

// A root other than Shader makes the read fail and leaves the existing vertex source as it was.
TEST(ShaderProgram, RefusesAnotherRootAndKeepsTheProgram)
{
    CapturedLog log;
    nShader shader;
    shader.GetVertexSource() = "keep";
    EXPECT_FALSE(Read(shader, "<ShaderMap=<Pos=<X=1.0><Y=2.0>>>"));
    EXPECT_EQ(Text(shader.GetVertexSource()), "keep");
    EXPECT_TRUE(log.Has("[!] Could not parse shader, incorrect root tag (ShaderMap).\n"));
}

struct InputCase
{
    const char* body; // children of <Input=...>
    std::vector<std::string> inputs;
    const char* log; // expected line, or "" for none
};

class ShaderProgramInputs : public ::testing::TestWithParam<InputCase>
{
};

// The shader is named first, so warnings that quote the shader name show "prog".
TEST_P(ShaderProgramInputs, ReadsInputs)
{
    const InputCase& c = GetParam();
    CapturedLog log;
    nShader shader;
    shader.SetName("prog");
    ASSERT_TRUE(Read(shader, std::string("<Shader=<Input=") + c.body + ">>"));
    EXPECT_EQ(DescribeInputs(shader), c.inputs) << c.body;
    // An empty expected log means no line at all may be logged, not merely that some line is
    // absent.
    if (*c.log)
        EXPECT_TRUE(log.Has(c.log)) << log.All();
    else
        EXPECT_TRUE(log.lines.empty()) << log.All();
}

// Each row feeds one Input body and lists every resulting input, so a dropped or merged entry
// changes the vector size.
INSTANTIATE_TEST_SUITE_P(
    Table, ShaderProgramInputs,
    ::testing::Values(
        // The vertex streams merge by semantic whatever the name; scopes add up.
        InputCase{"<Attribute=<Name=\"p1\"><Semantic=\"Position\">><Attribute=<Name=\"p2\"><Semantic=\"Position\">"
                  "<Scope=<Fragment>>>",
                  {"p1|0|16|3|2|"}, ""},
        // Colour and textures merge only by name too.
        InputCase{"<Uniform=<Name=\"a\"><Semantic=\"Texture2D\">><Uniform=<Name=\"b\"><Semantic=\"Texture2D\">>",
                  {"a|11|256|2|1|", "b|11|256|2|1|"}, ""},
        InputCase{"<Uniform=<Name=\"a\"><Semantic=\"Texture2D\">><Uniform=<Name=\"a\"><Semantic=\"Texture2D\">"
                  "<Scope=<Vertex>>>",
                  {"a|11|256|3|1|"}, ""},
        InputCase{"<Attribute=<Name=\"c1\"><Semantic=\"VertexColor\">><Attribute=<Name=\"c2\"><Semantic=\"VertexColor\">>",
                  {"c1|5|32|1|2|", "c2|5|32|1|2|"}, ""},
        // Aliases of the texture semantics.
        InputCase{"<Uniform=<Name=\"t\"><Semantic=\"NativeTexture\"><Texture=\"n.tga\">>", {"t|11|256|2|1|n.tga"}, ""},
        InputCase{"<Uniform=<Name=\"t\"><Semantic=\"Texture\">>", {"t|11|256|2|1|"}, ""},
        InputCase{"<Uniform=<Name=\"c\"><Semantic=\"CubeTexture\"><Texture=\"sky.dds\">>", {"c|13|1024|2|1|sky.dds"}, ""},
        // "Texture3D" takes no path and keeps the table's sampler2D type.
        InputCase{"<Uniform=<Name=\"v\"><Semantic=\"Texture3D\"><Texture=\"vol.tga\">>", {"v|12|256|2|1|"}, ""},
        // No semantic: "User", type from "Type" only.
        InputCase{"<Uniform=<Name=\"u\">>", {"u|95|1|2|1|"}, ""},
        InputCase{"<Uniform=<Name=\"u\"><Type=\"mat3\">>", {"u|95|64|2|1|"}, ""},
        InputCase{"<Uniform=<Name=\"k\"><Semantic=\"Constant\"><Type=\"float\">>", {"k|10|4|2|1|"}, ""},
        InputCase{"<Uniform=<Name=\"k\"><Semantic=\"Constant\"><Type=\"double\">>", {"k|10|32|2|1|"},
                  "[!] Unknown type 'double' for input 'k'.\n"},
        // Scope: an empty tag gives 0; "Pixel" and "Fragment" both set bit 1.
        InputCase{"<Uniform=<Name=\"z\"><Semantic=\"Clock\"><Scope>>", {"z|14|4|0|1|"}, ""},
        InputCase{"<Uniform=<Name=\"z\"><Semantic=\"Clock\"><Scope=<Vertex><Pixel>>>", {"z|14|4|3|1|"}, ""},
        // Case matters in semantic names; the input is skipped with two lines.
        InputCase{"<Uniform=<Name=\"x\"><Semantic=\"clock\">><Uniform=<Name=\"y\"><Semantic=\"ZFar\">>",
                  {"y|19|4|2|1|"}, "[!] Unknown shader input semantic 'clock'.\n"},
        InputCase{"<Uniform=<Name=\"x\"><Semantic=\"Bad\">>", {},
                  "[*] Unknown shader input semantic in shader 'prog'.\n"}));

// A null name matches another null name and ORs the scopes, 1 | 2 giving 3, while an empty name
// never matches and appends a second input.
TEST(ShaderProgram, AddInputMatchesNullAndEmptyNamesDifferently)
{
    nShader shader;
    nShaderInput* unnamed = shader.AddInput(nullptr, ShaderTypeFloat, SemClock, ShaderInputUniform, 1, 1);
    EXPECT_EQ(shader.AddInput(nullptr, ShaderTypeFloat, SemClock, ShaderInputUniform, 2, 1), unnamed);
    EXPECT_EQ(unnamed->scope, 3u);
    // An empty text never matches: it always appends.
    nShaderInput* empty = shader.AddInput("", ShaderTypeFloat, SemClock, ShaderInputUniform, 2, 1);
    EXPECT_NE(empty, unnamed);
    EXPECT_EQ(shader.GetInputs().GetCount(), 2u);
    // A match keeps the first one's name, type, kind and count.
    nShaderInput* bones = shader.AddInput("bone_mtx", ShaderTypeMat4, SemBoneMatrix, ShaderInputUniform, 1, 48);
    // The match is found by name and semantic; type, kind and count stay as first given, and only
    // the scope is ORed in.
    EXPECT_EQ(shader.AddInput("bone_mtx", ShaderTypeVec4, SemBoneMatrix, ShaderInputAttribute, 2, 1), bones);
    EXPECT_EQ(bones->count, 48);
    EXPECT_EQ(bones->type, uint32_t(ShaderTypeMat4));
    EXPECT_EQ(bones->kind, int32_t(ShaderInputUniform));
    EXPECT_EQ(bones->scope, 3u);
    // A new input starts with value 0, 0, 0, 1.
    const float defaults[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bones->value[i], defaults[i]);
}

// A varying matches only when both name and type match; the same name with another type becomes a
// second entry.
TEST(ShaderProgram, RepeatedVaryingIsKeptOnce)
{
    nShader shader;
    nShaderVarying* first = shader.AddVarying("n_uv0", "vec2");
    EXPECT_EQ(shader.AddVarying("n_uv0", "vec2"), first);
    EXPECT_NE(shader.AddVarying("n_uv0", "vec3"), first); // another type is another declaration
    EXPECT_EQ(DescribeVaryings(shader), (std::vector<std::string>{"vec2 n_uv0", "vec3 n_uv0"}));
}

// Each define is placed before the text already in a declaration, so _SKINNED, added last, comes
// before _POINT_LIGHT; the vertex declaration receives only the define that names both stages.
TEST(ShaderProgram, DefinesAreMadeFirstInTheirStages)
{
    nShader shader;
    shader.GetPixelDeclaration() = "previous\n";
    shader.AddDefine("_POINT_LIGHT", ShaderStagePixel);
    shader.AddDefine("_SKINNED", ShaderStageVertex | ShaderStagePixel);
    EXPECT_EQ(Text(shader.GetPixelDeclaration()), "#define _SKINNED\n#define _POINT_LIGHT\nprevious\n");
    EXPECT_EQ(Text(shader.GetVertexDeclaration()), "#define _SKINNED\n");
}

// Builds one input of each case the writer treats differently: an attribute, a constant with a
// value, a uniform with a type other than its semantic's, a texture with a path, and an unset
// input.
TEST(ShaderProgram, WrittenTagReadsBackThroughText)
{
    nShader shader;
    shader.GetVertexSource() = "vertex(1, 2);\n";
    shader.GetPixelSource() = "pixel";
    shader.AddInput("a_uv1", ShaderTypeVec2, SemUV1, ShaderInputAttribute, ShaderStageVertex, 1);
    nShaderInput* k = shader.AddInput("k", ShaderTypeFloat, SemConstant, ShaderInputUniform, ShaderStagePixel, 1);
    k->value[0] = 5.0f;
    nShaderInput* view = shader.AddInput("v", ShaderTypeVec2, SemViewVector, ShaderInputUniform, 3, 1);
    ASSERT_NE(view, nullptr);
    shader.AddInput("t", ShaderTypeSampler2D, SemTexture2D, ShaderInputUniform, 2, 1)->texture = "pics/a.tga";
    shader.AddInput("unset", ShaderTypeFloat, SemClock, ShaderInputUnset, 2, 1);
    shader.AddVarying("n_uv1", "vec2");
    shader.AddDefine("_BOTH", ShaderStageVertex | ShaderStagePixel);
    shader.AddDefine("_PIXEL", ShaderStagePixel);

    // ToMetaTag returns a new tag; the unique_ptr releases it when the test ends.
    std::unique_ptr<nMetaTag> tag(shader.ToMetaTag());
    ASSERT_NE(tag, nullptr);
    const std::string text = WriteText(*tag);
    // An empty geometry source is not written as a tag.
    EXPECT_EQ(text.find("GeometrySource"), std::string::npos);
    nShader back;
    ASSERT_TRUE(Read(back, text)) << text;
    // Kind-0 inputs are not written; "Type" only for constants, so the view
    // vector comes back with its semantic's type; values and counts reset.
    EXPECT_EQ(DescribeInputs(back), (std::vector<std::string>{"a_uv1|3|8|1|2|", "k|10|4|2|1|", "v|16|16|3|1|",
                                                              "t|11|256|2|1|pics/a.tga"}));
    // The second input is k; its value of 5 is not written, so it reads back as 0.
    EXPECT_EQ(back.GetInputs().GetHead()->next->value->value[0], 0.0f);
    EXPECT_EQ(DescribeVaryings(back), DescribeVaryings(shader));
    EXPECT_EQ(Text(back.GetVertexSource()), "vertex(1, 2);\n");
    EXPECT_EQ(Text(back.GetPixelSource()), "pixel");
    // Defines are part of the program: a copy through the tag keeps them.
    EXPECT_EQ(Text(back.GetVertexDeclaration()), "#define _BOTH\n");
    EXPECT_EQ(Text(back.GetPixelDeclaration()), "#define _PIXEL\n#define _BOTH\n");
}

// With nothing set, the writer emits a bare Shader root with no children.
TEST(ShaderProgram, EmptyProgramWritesOnlyItsRoot)
{
    nShader shader;
    std::unique_ptr<nMetaTag> tag(shader.ToMetaTag());
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(Text(tag->GetName()), "Shader");
    EXPECT_FALSE(tag->HasChildren());
}

// Copies every field, including a constant's four values, a bone count of 48 and a type that
// differs from the semantic's; the stale varying and input already in the target must not survive.
TEST(ShaderProgram, CopyIsDeep)
{
    nShader source;
    source.SetName("skinned");
    source.GetVertexDeclaration() = "#define V\n";
    source.GetPixelDeclaration() = "#define P\n";
    source.GetVertexSource() = "vs";
    source.GetPixelSource() = "ps";
    source.GetGeometrySource() = "gs";
    source.AddInput("bone_mtx", ShaderTypeMat4, SemBoneMatrix, ShaderInputUniform, 1, 48);
    nShaderInput* color = source.AddInput("n_color0", ShaderTypeVec4, SemConstant, ShaderInputUniform, 2, 1);
    color->value[0] = 0.25f;
    color->value[1] = 0.5f;
    color->value[2] = 0.75f;
    color->value[3] = 0.125f;
    // A type other than the semantic's own.
    source.AddInput("view", ShaderTypeVec4, SemViewVector, ShaderInputUniform, 2, 1);
    source.AddInput("tex", ShaderTypeSampler2D, SemTexture2D, ShaderInputUniform, 2, 1)->texture = "a.tga";
    source.AddVarying("n_uv0", "vec2");

    nShader copy;
    copy.AddVarying("stale", "float");
    copy.AddInput("stale", ShaderTypeFloat, SemClock, ShaderInputUniform, 2, 1);
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(Text(copy.GetName()), "skinned");
    EXPECT_EQ(Text(copy.GetVertexDeclaration()), "#define V\n");
    EXPECT_EQ(Text(copy.GetPixelDeclaration()), "#define P\n");
    EXPECT_EQ(Text(copy.GetGeometrySource()), "gs");
    EXPECT_EQ(DescribeInputs(copy), DescribeInputs(source));
    EXPECT_EQ(DescribeVaryings(copy), (std::vector<std::string>{"vec2 n_uv0"}));
    const nShaderInput* bones = copy.FindInput(SemBoneMatrix);
    ASSERT_NE(bones, nullptr);
    EXPECT_EQ(bones->count, 48);
    const nShaderInput* copied = copy.FindInput(SemConstant, "n_color0");
    ASSERT_NE(copied, nullptr);
    // The copied input is a separate object with equal values, not the source's pointer.
    EXPECT_NE(copied, color);
    EXPECT_EQ(copied->value[0], 0.25f);
    EXPECT_EQ(copied->value[1], 0.5f);
    EXPECT_EQ(copied->value[2], 0.75f);
    EXPECT_EQ(copied->value[3], 0.125f);
    EXPECT_EQ(copy.FindInput(SemViewVector)->type, uint32_t(ShaderTypeVec4));
    // Changing the copy leaves the source alone.
    copy.GetInputs().GetHead()->value->count = 1;
    EXPECT_EQ(source.FindInput(SemBoneMatrix)->count, 48);
}

// Gives each test its own temporary directory and records each file written, so TearDown can
// delete them.
class ShaderProgramFiles : public ::testing::Test
{
protected:
    zztest::InstalledFileAccess hostFiles{nullptr}; // plain files on disk, past any mounts
    void SetUp() override
    {
        // mkdtemp replaces the Xs in place, so pattern holds the created path when it succeeds.
        char pattern[] = "/tmp/zz_shader_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // Files are removed before the directory, because rmdir fails on a directory that still
        // has entries.
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::string Write(const char* name, const std::string& content)
    {
        const std::string path = dir + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        files.push_back(path);
        return path;
    }
    std::string dir;
    std::vector<std::string> files;
};

// A Vertex tag names a file whose text becomes the vertex source; a Fragment tag naming a missing
// file empties the pixel source even after PixelSource set it to "x", and the read still succeeds.
TEST_F(ShaderProgramFiles, StageFilesAreLoadedAndMissingOnesLeaveTheStageEmpty)
{
    const std::string vs = Write("a.vs", "void main() {}\n");
    nShader shader;
    ASSERT_TRUE(Read(shader, "<Shader=<Vertex=\"" + vs + "\"><PixelSource=\"x\"><Fragment=\"" + dir + "/none.fs\">>"));
    EXPECT_EQ(Text(shader.GetVertexSource()), "void main() {}\n");
    EXPECT_TRUE(shader.GetPixelSource().IsTextEmpty());
}

// AppendFromFile adds the file's fragment text after the existing source and its inputs after the
// existing ones, and the Version line ahead of the Shader tag is accepted.
TEST_F(ShaderProgramFiles, AppendFromFileAddsToWhatIsThere)
{
    const std::string fs = Write("b.fs", "frag();\n");
    const std::string nsa = Write("dict.nsa", "<Version=1.0>\n<Shader=<Fragment=\"" + fs +
                                                   "\"><Input=<Uniform=<Name=\"k\"><Semantic=\"ZNear\">>>"
                                                   "<Varying=<Variable=<Name=\"w\"><Type=\"float\">>>>\n");
    nShader shader;
    shader.GetPixelSource() = "head;\n";
    shader.AddInput("k0", ShaderTypeFloat, SemClock, ShaderInputUniform, 2, 1);
    EXPECT_TRUE(shader.AppendFromFile(nsa.c_str()));
    EXPECT_EQ(Text(shader.GetPixelSource()), "head;\nfrag();\n");
    EXPECT_EQ(DescribeInputs(shader), (std::vector<std::string>{"k0|14|4|2|1|", "k|18|4|2|1|"}));
    EXPECT_EQ(DescribeVaryings(shader), (std::vector<std::string>{"float w"}));

    // A program naming a missing stage file, or a program file that does not exist, makes
    // AppendFromFile return false.
    const std::string broken = Write("broken.nsa", "<Version=1.0>\n<Shader=<Vertex=\"" + dir + "/missing.vs\">>\n");
    EXPECT_FALSE(shader.AppendFromFile(broken.c_str()));
    EXPECT_FALSE(shader.AppendFromFile((dir + "/absent.nsa").c_str()));
}
