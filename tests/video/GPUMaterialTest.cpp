// GPU materials and programs on the recording back end: the load and its
// log, material-shader sharing, fallbacks, program inputs by group, the value
// every semantic receives, and the material's render state per pass.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "video/gpu_base/nDrawLight.h"
#include "video/gpu_base/nGPUShaderBinding.h"
#include "video/nLightRenderData.h"
#include "video/nShaderBlocks.h"
#include "video/nShaderTree.h"

#include "GPUTestSupport.h"

namespace {

using namespace gputest;

using Lines = std::vector<std::string>;

// A scratch folder mounted as "@test/" beside the core content.
class TestFolder
{
public:
    // mkdtemp fills the X's of the pattern in place. On failure root is left empty. The driver is
    // rooted at that folder and mounted, so "@test/name" reaches root/name.
    explicit TestFolder(Bv::IO::FileSystem& fileSystem)
    {
        char pattern[] = "/tmp/zz_gpu_material_XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
        driver = new Bv::IO::CFile(root.c_str());
        fileSystem.Mount(driver.Get(), "@test/");
    }
    // Removes every written file and then the folder itself. A name written twice is removed
    // twice, and the second removal simply fails.
    ~TestFolder()
    {
        for (const std::string& file : files)
            std::remove(file.c_str());
        std::remove(root.c_str());
    }
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the next load reads it. Each call records the path, even on a rewrite.
    void Write(const std::string& name, const std::string& text)
    {
        files.push_back(root + "/" + name);
        std::ofstream(files.back()) << text;
    }

    std::string root;
    std::vector<std::string> files;
    // Holds the mounted driver for as long as the folder is in use.
    nSharedPtr<Bv::IO::CFile> driver;
};

// A ShaderMap whose diffuse channel is one constant colour.
std::string ConstantTree(float red)
{
    // Builds the tree in memory with only a diffuse constant. Different red values give different
    // file texts under one file name.
    nShaderTree tree;
    tree.SetChannel(ChannelDiffuse, new nConstantShaderBlock(ShaderTypeVec4, red, 0.5f, 0.25f, 1.0f));
    nMetaTag* tag = tree.ToMetaTag();
    std::string text = "<Version=1.0>\n";
    // Appended after the version header.
    nMetaTag::Write(text, *tag, nMetaFile::EncodingEscaped, 0);
    // The tag from ToMetaTag is deleted once its text has been written out.
    nMetaTag::Delete(tag);
    return text;
}

// A minimal shader file: a position attribute, a model-view-projection uniform for the vertex
// stage, and a pixel source writing a constant.
const char* const kPlainShader = R"(<Version=1.0>
<Shader=
	<Input=
		<Attribute=<Name="a_position"><Semantic="Position">>
		<Uniform=<Name="u_mvp"><Semantic="ModelViewProjectionMatrix"><Scope=<Vertex>>>
	>
	<VertexSource="%out.vertex% = vec4(a_position, 1.0);
">
	<PixelSource="%out.diffuse% = vec4(1.0);
">
>
)";

class MaterialTest : public GPUFixture
{
protected:
    // The folder is mounted on the fixture's file system before any test body runs.
    MaterialTest() : folder(core.fileSystem) {}

    nMaterial Named(const char* name, const std::string& shaderPath, uint32_t flags = 0)
    {
        nMaterial material;
        material.name = name;
        material.shaderPath = shaderPath.c_str();
        material.renderFlags = flags;
        return material;
    }
    // The new material is referenced and kept in the fixture's materials list before Load. out is
    // set even when Load fails, so a test can still inspect the failed material.
    bool TryLoad(const nMaterial& source, nGPUMaterial*& out)
    {
        out = static_cast<nGPUMaterial*>(renderer.NewMaterial(source.name.GetText()));
        out->AddRef();
        materials.push_back(out);
        return out->Load(renderer.GetResourceFactory(), source);
    }

    TestFolder folder;
};

// The same shader file with the same render flags reuses one material shader. The skinned flag
// gives a different one.
TEST_F(MaterialTest, MaterialsOfOneShaderFileAndKeyShareTheirMaterialShader)
{
    folder.Write("plain.nsa", kPlainShader);
    nGPUMaterial* first = Load(Named("first", "@test/plain.nsa"));
    // Cleared so the log lines checked below belong to the second load alone.
    log.lines.clear();
    nGPUMaterial* second = Load(Named("second", "@test/plain.nsa"));
    nGPUMaterial* skinned = Load(Named("skinned", "@test/plain.nsa", nRenderFlagSkinned));
    EXPECT_EQ(first->GetMaterialShader(), second->GetMaterialShader());
    EXPECT_NE(first->GetMaterialShader(), skinned->GetMaterialShader());
    EXPECT_EQ(log.lines[0], "[H] Load render material 'second'.\n");
    EXPECT_EQ(log.lines[1], "[V] Reusing cached material shader for material 'second'.\n");
    EXPECT_TRUE(first->NameEquals("@test/plain.nsa"));
    // Two references: one from each of the two materials sharing it. The skinned material holds a
    // separate shader.
    EXPECT_EQ(first->GetMaterialShader()->GetRefCount(), 2);
}

TEST_F(MaterialTest, ProgramsOfOneNameButOtherTextsAreNotShared)
{
    // The same file read again after it changed: same name, same key, other
    // program. Sharing by name alone would draw the old one.
    folder.Write("tree.nsa", ConstantTree(1.0f));
    nGPUMaterial* before = Load(Named("before", "@test/tree.nsa"));
    folder.Write("tree.nsa", ConstantTree(0.1f));
    nGPUMaterial* after = Load(Named("after", "@test/tree.nsa"));
    folder.Write("tree.nsa", ConstantTree(1.0f));
    // Writing the first text back brings back the first shader, so sharing follows the text as
    // well as the name and key.
    nGPUMaterial* again = Load(Named("again", "@test/tree.nsa"));
    EXPECT_NE(before->GetMaterialShader(), after->GetMaterialShader());
    EXPECT_EQ(before->GetMaterialShader(), again->GetMaterialShader());

    folder.Write("plain.nsa", kPlainShader);
    nGPUMaterial* plain = Load(Named("plain", "@test/plain.nsa"));
    std::string edited = kPlainShader;
    // Replaces the 9 characters of "vec4(1.0)" to change only the pixel program.
    edited.replace(edited.find("vec4(1.0)"), 9, "vec4(0.5)");
    folder.Write("plain.nsa", edited);
    nGPUMaterial* replaced = Load(Named("replaced", "@test/plain.nsa"));
    // Both shaders share a name, so the inequality that follows can only come from the text.
    ASSERT_EQ(plain->GetMaterialShader()->GetName(), replaced->GetMaterialShader()->GetName());
    EXPECT_NE(plain->GetMaterialShader(), replaced->GetMaterialShader());
}

// An unreadable file does not fail the load. The material gets the built-in missing shader
// instead.
TEST_F(MaterialTest, UnreadableShaderFileFallsBackToTheMissingShader)
{
    nGPUMaterial* material = Load(Named("lost", "@test/nowhere.nsa"));
    ASSERT_NE(material->GetMaterialShader(), nullptr);
    EXPECT_EQ(material->GetMaterialShader()->GetName(), "@core/builtin/shader/missing_shader.nsa");
}

// The file reads, but it holds neither tag, so the load fails, logs the reason and leaves no
// material shader set.
TEST_F(MaterialTest, AFileWithNeitherTagFailsTheLoad)
{
    folder.Write("empty.nsa", "<Version=1.0>\n<Other=1>\n");
    nGPUMaterial* material = nullptr;
    EXPECT_FALSE(TryLoad(Named("odd", "@test/empty.nsa"), material));
    EXPECT_TRUE(log.Has("[!] No shader or shader tree definition found in '@test/empty.nsa'.\n"));
    EXPECT_EQ(material->GetMaterialShader(), nullptr);
}

TEST_F(MaterialTest, AProgramThatDoesNotCompileFailsTheLoad)
{
    folder.Write("plain.nsa", kPlainShader);
    // Makes the recording renderer fail the compile of the program named FS_Constant. Its name
    // appears in the log appended to the file path.
    renderer.failCompile = "FS_Constant";
    nGPUMaterial* material = nullptr;
    EXPECT_FALSE(TryLoad(Named("broken", "@test/plain.nsa"), material));
    EXPECT_TRUE(log.Has("[!] Shader '@test/plain.nsaFS_Constant' failed to compile.\n"));
    EXPECT_EQ(material->GetMaterialShader(), nullptr);
    // The failed shader is not left in the shader library's cache.
    EXPECT_TRUE(renderer.GetShaderLibrary().GetMaterialShaders().empty());
}

TEST_F(MaterialTest, AMaterialShaderThatCannotBeAllocatedFailsTheLoad)
{
    folder.Write("plain.nsa", kPlainShader);
    // Makes the recording renderer refuse to allocate material shaders, so the load fails with the
    // material's name in the log.
    renderer.failMaterialShaders = true;
    nGPUMaterial* material = nullptr;
    EXPECT_FALSE(TryLoad(Named("starved", "@test/plain.nsa"), material));
    EXPECT_TRUE(log.Has("[!] Failed to allocate material shader for 'starved'.\n"));
}

TEST(GPUProgramTest, WithoutACompilerTheLoadFailsWithTheAssertionLogged)
{
    CapturedLog log;
    // Built without a shader compiler, as the logged detail confirms.
    nRecordingGPURenderer renderer(false);
    nShader program;
    program.SetName("plain");
    program.AddInput("a_position", ShaderTypeVec3, SemPosition, ShaderInputAttribute, ShaderStageVertex, 1);
    auto* shader = static_cast<nGPUShader*>(renderer.NewShader("plain"));
    shader->AddRef();
    EXPECT_FALSE(shader->Setup(nullptr, program));
    shader->Release();
    // rfind from position 0 is a starts-with check: the whole log begins with the failed
    // assertion.
    EXPECT_EQ(log.All().rfind("[!] renderer.shader_compiler != NULL\n\nFile: ", 0), 0u);
    EXPECT_TRUE(log.Has("Detail: No shader compiler available for this renderer ('Recording GPU Renderer.')."));
}

class ProgramTest : public GPUFixture
{
protected:
    // Each program is released when the fixture ends, through the unique_ptr's deleter, and its
    // setup is expected to succeed.
    nRecordingGPUShader* Build(nShader& program)
    {
        auto* shader = static_cast<nRecordingGPUShader*>(renderer.NewShader("program"));
        shader->AddRef();
        programs.emplace_back(shader, [](nRecordingGPUShader* s) { s->Release(); });
        EXPECT_TRUE(shader->Setup(renderer.GetResourceFactory(), program));
        return shader;
    }
    // Adds a single pixel-stage uniform.
    static void Uniform(nShader& program, const char* name, int32_t semantic, uint32_t type)
    {
        program.AddInput(name, type, semantic, ShaderInputUniform, ShaderStagePixel, 1);
    }
    std::vector<std::unique_ptr<nRecordingGPUShader, void (*)(nRecordingGPUShader*)>> programs;
};

// The five kept inputs each land in a group of their own. u_unused is reported absent by the
// renderer through droppedInputs, so it is in no group and FindInput cannot find it.
TEST_F(ProgramTest, InputsAreGroupedAndDroppedOnesLeftOut)
{
    nShader program;
    program.SetName("grouped");
    program.AddInput("a_position", ShaderTypeVec3, SemPosition, ShaderInputAttribute, ShaderStageVertex, 1);
    Uniform(program, "u_clock", SemClock, ShaderTypeFloat);
    Uniform(program, "u_unused", SemZFar, ShaderTypeFloat);
    Uniform(program, "u_diffuse", SemMaterialDiffuse, ShaderTypeVec4);
    Uniform(program, "u_light", SemLightRange, ShaderTypeFloat);
    Uniform(program, "u_user", SemUser, ShaderTypeFloat);
    renderer.droppedInputs = {"u_unused"};
    nRecordingGPUShader* shader = Build(program);
    const uint32_t expected[InputGroupCount] = {1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1};
    for (uint32_t group = 0; group < InputGroupCount; ++group)
        EXPECT_EQ(shader->GetInputs(group).GetCount(), expected[group]) << group;
    EXPECT_EQ(shader->FindInput("u_unused"), nullptr);
    EXPECT_NE(shader->FindInput("u_user"), nullptr);
    EXPECT_EQ(shader->FindInput(SemMaterialDiffuse)->name, "u_diffuse");
}

// Packed byte normals and tangent frames are read as four bytes when the
// fourth is still inside the vertex (the vec3 drops it), else as three: a
// read past a tightly packed last vertex would leave its buffer.
TEST_F(ProgramTest, PackedByteAttributesReadFourBytesOnlyInsideTheVertex)
{
    nShader program;
    program.SetName("packed");
    program.AddInput("a_position", ShaderTypeVec3, SemPosition, ShaderInputAttribute, ShaderStageVertex, 1);
    program.AddInput("a_normal", ShaderTypeVec3, SemNormal, ShaderInputAttribute, ShaderStageVertex, 1);
    program.AddInput("a_tangent", ShaderTypeVec3, SemTangent, ShaderInputAttribute, ShaderStageVertex, 1);
    nRecordingGPUShader* shader = Build(program);
    struct Case
    {
        uint32_t stride;
        int32_t normal, tangent;
        Lines expected;
    };
    // The second field of each line is the component count. With stride 24, the normal at 12 and
    // tangent at 16 both end by byte 20 ≤ 24 and read 4. With stride 19, the tangent's fourth byte
    // would be byte 20 > 19, so it reads 3. With stride 15, the normal also drops to 3, and a
    // tangent offset of -1 gives count 0 at offset 0.
    const Case cases[] = {
        {24, 12, 16, {"Attribute a_position 3 4 0 24 0", "Attribute a_normal 4 0 1 24 12", "Attribute a_tangent 4 0 1 24 16"}},
        {19, 12, 16, {"Attribute a_position 3 4 0 19 0", "Attribute a_normal 4 0 1 19 12", "Attribute a_tangent 3 0 1 19 16"}},
        {15, 12, -1, {"Attribute a_position 3 4 0 15 0", "Attribute a_normal 3 0 1 15 12", "Attribute a_tangent 0 0 1 15 0"}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<nGPUDisplayList> list(renderer.NewDisplayList());
        ASSERT_TRUE(list);
        list->stride = c.stride;
        list->offsets[VertexPosition] = 0;
        list->offsets[VertexNormal] = c.normal;
        list->offsets[VertexTangentFrame] = c.tangent;
        renderer.ClearCalls();
        BindVertexAttributes(*shader, *list);
        EXPECT_EQ(renderer.Filter({"Attribute "}), c.expected) << c.stride;
    }
}

// Samplers get texture units 0, 1, 2 in the order they were added. The non-sampler uniform gets
// -1.
TEST_F(ProgramTest, SamplersTakeTextureUnitsInInputOrder)
{
    nShader program;
    program.SetName("samplers");
    program.AddInput("a_position", ShaderTypeVec3, SemPosition, ShaderInputAttribute, ShaderStageVertex, 1);
    const char* names[3] = {"u_first", "u_second", "u_third"};
    for (const char* name : names)
    {
        nShaderInput* input =
            program.AddInput(name, ShaderTypeSampler2D, SemTexture2D, ShaderInputUniform, ShaderStagePixel, 1);
        input->texture = nString::Format("@test/%s.dds", name);
    }
    // Set before Build, so it is in effect while the program is set up.
    renderer.nativeExtension = ".dds";
    Uniform(program, "u_constant", SemConstant, ShaderTypeVec2);
    nRecordingGPUShader* shader = Build(program);
    for (int32_t unit = 0; unit < 3; ++unit)
        EXPECT_EQ(shader->FindInput(names[unit])->unit, unit);
    EXPECT_EQ(shader->FindInput("u_constant")->unit, -1);
    renderer.ClearCalls();
    BindInputTextures(*shader);
    ApplyConstantInputs(*shader);
    const Lines textures = renderer.Filter({"Texture "});
    ASSERT_EQ(textures.size(), 3u);
    for (int unit = 0; unit < 3; ++unit)
        EXPECT_EQ(textures[size_t(unit)], "Texture " + std::string(names[unit]) + " @test/" + names[unit] + ".dds " +
                                              std::to_string(unit));
    // The constant vec2 is given no value and is applied as zeros.
    EXPECT_EQ(renderer.Filter({"Uniform u_constant"}), (Lines{"Uniform u_constant 0 0"}));
}

// Every common semantic reads the renderer's, view's or environment's value. The expected numbers
// follow the support types' defaults, with fogFar set to 30. For example, the inverse fog range is
// 1 / (30 − 10) = 0.05.
TEST_F(ProgramTest, CommonParametersTakeTheirValuesFromRendererViewAndEnvironment)
{
    struct Row
    {
        const char* name;
        int32_t semantic;
        uint32_t type;
        std::vector<float> expected;
    };
    const Row rows[] = {
        {"u_time_of_day", SemTimeOfDay, ShaderTypeFloat, {0.25f}},
        {"u_view_vector", SemViewVector, ShaderTypeVec3, {0, 0, 1}},
        {"u_viewport", SemViewport, ShaderTypeVec4, {0, 0, 640, 480}},
        {"u_znear", SemZNear, ShaderTypeFloat, {0.5f}},
        {"u_zfar", SemZFar, ShaderTypeFloat, {250.0f}},
        {"u_zoom", SemZoomFactor, ShaderTypeFloat, {2.0f}},
        {"u_fx_scale", SemFxScale, ShaderTypeFloat, {4.0f}},
        {"u_ibs", SemInverseBufferSize, ShaderTypeVec2, {1.0f / 640, 1.0f / 480}},
        {"u_ivs", SemInverseViewportSize, ShaderTypeVec2, {1.0f / 640, 1.0f / 480}},
        {"u_dbr", SemDisplayBufferRatio, ShaderTypeVec2, {0.75f, 1.0f}},
        {"u_vr", SemViewportRatio, ShaderTypeVec2, {0.75f, 1.0f}},
        {"u_vdo", SemViewDepthOffset, ShaderTypeFloat, {0.0f}},
        {"u_ambient", SemAmbientColor, ShaderTypeVec4, {0.1f, 0.2f, 0.3f, 1.0f}},
        {"u_fog_color", SemFogColor, ShaderTypeVec3, {0.5f, 0.5f, 0.5f}},
        {"u_fog_near", SemFogNear, ShaderTypeFloat, {10.0f}},
        {"u_fog_far", SemFogFar, ShaderTypeFloat, {30.0f}},
        {"u_fog_ir", SemFogInverseRange, ShaderTypeFloat, {1.0f / 20.0f}},
    };
    nShader program;
    program.SetName("common");
    for (const Row& row : rows)
        Uniform(program, row.name, row.semantic, row.type);
    nRecordingGPUShader* shader = Build(program);
    TestEnvironment environment;
    TestView view;
    environment.view = &view;
    environment.fogFar = 30.0f;
    renderer.SetEnvironment(&environment);
    renderer.SetViewItem(&view);
    SetCommonParameters(*shader, renderer, nullptr);
    for (const Row& row : rows)
    {
        const std::vector<float>& got = shader->values[row.name];
        ASSERT_EQ(got.size(), row.expected.size()) << row.name;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ(got[i], row.expected[i]) << row.name << " " << i;
    }
    // Cleared so the renderer holds no pointer to the local environment after the test.
    renderer.SetEnvironment(nullptr);
}

struct FogCase
{
    const char* name;
    bool environment;
    float nearDistance;
    float farDistance;
    uint32_t blendOp;
    uint32_t flags;
    float expected;
};

// The inverse range is 1 / (far − near) only when there is an environment, the far distance is
// above 0 and the near one, and the material is neither NoFog nor additive. Otherwise it is -1.
// For instance, 10..30 gives 1/20 = 0.05, while far equal to near would be a division by zero and
// gets -1.
TEST_F(ProgramTest, FogInverseRangeIsOffWithoutFogOrRange)
{
    const FogCase cases[] = {
        {"fog on", true, 10, 30, nBlendOpNone, 0, 0.05f},
        {"no environment", false, 10, 30, nBlendOpNone, 0, -1},
        {"fog off", true, 10, -1, nBlendOpNone, 0, -1},
        {"far at 0", true, 0, 0, nBlendOpNone, 0, -1},
        {"far equal to near", true, 30, 30, nBlendOpNone, 0, -1},
        {"far below near", true, 40, 30, nBlendOpNone, 0, -1},
        {"NoFog material", true, 10, 30, nBlendOpNone, nRenderFlagNoFog, -1},
        {"additive material", true, 10, 30, nBlendOpAdd, 0, -1},
    };
    nShader program;
    program.SetName("fog");
    Uniform(program, "u_fog_ir", SemFogInverseRange, ShaderTypeFloat);
    nRecordingGPUShader* shader = Build(program);
    auto* material = static_cast<nGPUMaterial*>(renderer.NewMaterial("fogged"));
    material->AddRef();
    for (const FogCase& c : cases)
    {
        TestEnvironment environment;
        environment.fogNear = c.nearDistance;
        environment.fogFar = c.farDistance;
        // The environment is local to the loop, so the pointer is replaced each pass and cleared
        // after the loop.
        renderer.SetEnvironment(c.environment ? &environment : nullptr);
        material->blendOp = c.blendOp;
        material->renderFlags = c.flags;
        SetCommonParameters(*shader, renderer, material);
        EXPECT_FLOAT_EQ(shader->values["u_fog_ir"].at(0), c.expected) << c.name;
    }
    renderer.SetEnvironment(nullptr);
    material->Release();
}

TEST_F(ProgramTest, MaterialOpacityAndMatrixParameters)
{
    nShader program;
    program.SetName("material");
    Uniform(program, "u_diffuse", SemMaterialDiffuse, ShaderTypeVec4);
    Uniform(program, "u_gloss", SemMaterialGlossiness, ShaderTypeFloat);
    Uniform(program, "u_threshold", SemMaterialAlphaThreshold, ShaderTypeFloat);
    Uniform(program, "u_opacity", SemMaterialOpacity, ShaderTypeFloat);
    Uniform(program, "u_model", SemModelMatrix, ShaderTypeMat4);
    Uniform(program, "u_view", SemViewMatrix, ShaderTypeMat4);
    Uniform(program, "u_mv", SemModelViewMatrix, ShaderTypeMat4);
    Uniform(program, "u_normal", SemNormalMatrix, ShaderTypeMat3);
    Uniform(program, "u_pmv", SemPreviousModelViewMatrix, ShaderTypeMat4);
    nRecordingGPUShader* shader = Build(program);
    auto* material = static_cast<nGPUMaterial*>(renderer.NewMaterial("painted"));
    material->AddRef();
    material->diffuse = nColor(0.1f, 0.2f, 0.3f, 0.4f);
    material->glossiness = 0.7f;
    material->alphaThreshold = 0.3f;
    material->opacity = 0.5f;
    SetMaterialParameters(*shader, *material);
    // The material's opacity of 0.5 times the 0.5 passed gives the 0.25 checked below.
    SetOpacityParameter(*shader, material, 0.5f);
    EXPECT_EQ(shader->values["u_diffuse"], (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(shader->values["u_gloss"], (std::vector<float>{0.7f}));
    EXPECT_EQ(shader->values["u_threshold"], (std::vector<float>{0.3f}));
    EXPECT_EQ(shader->values["u_opacity"], (std::vector<float>{0.25f}));

    const nMatrix4 world = nMatrix4::Compose(nVector(1, 2, 3), nMatrix3(), nVector(2, 2, 2));
    const nMatrix4 camera = nMatrix4::FromPosition(nVector(0, 0, -5));
    const nMatrix4 view = nMatrix4::InverseTransform(camera);
    SetMatrixParameters(*shader, nMatrix4(), camera, view, world);
    // With identity previous matrices, the previous model-view is the world matrix itself.
    SetVelocityParameters(*shader, nMatrix4(), nMatrix4(), world);
    auto matrix = [&](const char* name) {
        const std::vector<float>& v = shader->values[name];
        nMatrix4 m;
        std::copy(v.begin(), v.end(), m.m);
        return m;
    };
    EXPECT_EQ(matrix("u_model"), world);
    EXPECT_EQ(matrix("u_view"), view);
    EXPECT_EQ(matrix("u_mv"), view * world);
    EXPECT_EQ(matrix("u_pmv"), world);
    // The normal matrix drops the scale.
    EXPECT_EQ(shader->values["u_normal"], (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    material->Release();
}

// A light returning fixed, settable values. updates counts the calls to UpdateLight.
class TestLight : public nIRenderLight
{
public:
    const nLightParameters& GetLightParameters() const override { return parameters; }
    void UpdateLight() override { ++updates; }
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nFrustum& GetFrustum() const override { return frustum; }
    bool IsLightActive() const override { return active; }
    float GetPriority() const override { return priority; }
    nLightRenderData* GetRenderData() const override { return data; }

    nLightRenderData* data = nullptr;
    nLightParameters parameters;
    nMatrix4 world;
    nMatrix4 inverse;
    nFrustum frustum;
    bool active = true;
    float priority = 1.0f;
    int updates = 0;
};

struct FadeCase
{
    float range;
    float clip;
    float distance;
    float expected;
};

// The reach is range plus clip distance. The fade is 1 up to nine tenths of the reach and falls
// linearly to 0 at the reach. For range 10, clip 0 and distance 9.5, that gives (10 − 9.5) / 1 =
// 0.5. A range of 0 or a reach at or below 0 means no fade.
TEST(GPULightFadeTest, FadeOverTheLastTenthOfTheReach)
{
    const FadeCase cases[] = {
        {0, 300, 1000, 1},     // no range: no fade
        {10, 0, 5, 1},         // well inside
        {10, 0, 9.5f, 0.5f},   // half way through the last tenth
        {10, 0, 12, 0},        // beyond the reach
        {10, -10, 50, 1},      // reach 0: no division, no fade
        {10, -20, 0, 1},       // negative reach
    };
    for (const FadeCase& c : cases)
        EXPECT_FLOAT_EQ(ComputeLightFade(c.range, c.clip, c.distance), c.expected)
            << c.range << " " << c.clip << " " << c.distance;
}

// The view sits at z −10 and the light at z −0.5, so the light is 9.5 ahead in view space.
TEST_F(ProgramTest, LightParametersAreInViewSpaceAndFaded)
{
    nShader program;
    program.SetName("light");
    Uniform(program, "u_range", SemLightRange, ShaderTypeFloat);
    Uniform(program, "u_cone", SemLightSpotCone, ShaderTypeFloat);
    Uniform(program, "u_diffuse", SemLightDiffuseColor, ShaderTypeVec3);
    Uniform(program, "u_position", SemLightViewPosition, ShaderTypeVec3);
    nRecordingGPUShader* shader = Build(program);
    TestView view;
    view.world = nMatrix4::FromPosition(nVector(0, 0, -10));
    view.inverse = nMatrix4::InverseTransform(view.world);
    TestLight light;
    light.parameters.range = 10.0f;
    light.parameters.clipDistance = 0.0f;
    light.parameters.coneAngle = 0.0f;
    light.parameters.diffuse = nColor(1.0f, 0.5f, 0.0f, 1.0f);
    light.parameters.diffuseIntensity = 2.0f;
    light.world = nMatrix4::FromPosition(nVector(0, 0, -0.5f));
    SetLightParameters(&view, *shader, renderer, light);
    EXPECT_EQ(shader->values["u_range"], (std::vector<float>{10.0f}));
    EXPECT_EQ(shader->values["u_cone"], (std::vector<float>{1.0f}));
    // 9.5 away with reach 10: faded to half.
    EXPECT_EQ(shader->values["u_diffuse"], (std::vector<float>{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(shader->values["u_position"], (std::vector<float>{0.0f, 0.0f, 9.5f}));
}

// A light's passes are lit by the light as it was when they were made: its
// place, its shadow record's matrices and slice end are copied then, so
// moving the light or filling its records again before the records are
// replayed changes nothing they set. Catches replay reading the live light
// or a capture missing what the programs read.
TEST_F(ProgramTest, ACapturedLightSetsWhatTheLightWasWhenCaptured)
{
    nShader program;
    program.SetName("captured");
    Uniform(program, "u_position", SemLightViewPosition, ShaderTypeVec3);
    Uniform(program, "u_direction", SemLightViewDirection, ShaderTypeVec3);
    Uniform(program, "u_shadow", SemLightShadowMatrix0, ShaderTypeMat4);
    Uniform(program, "u_slice", SemLightPSSMSliceDistance0, ShaderTypeFloat);
    Uniform(program, "u_to_light", SemViewToLightMatrix, ShaderTypeMat4);
    nRecordingGPUShader* shader = Build(program);
    TestView view;
    view.world = nMatrix4::FromPosition(nVector(0, 0, -10));
    view.inverse = nMatrix4::InverseTransform(view.world);
    nLightRenderData data;
    ASSERT_TRUE(data.ResizeShadowRecords(1));
    nLightRenderData::ShadowRecord& record = data.GetShadowRecords()[0];
    record.viewMatrix = nMatrix4::FromPosition(nVector(0, 0, 2));
    record.shadowMatrix(0, 0) = 0.5f;
    record.splitFar = 7.0f;
    TestLight light;
    light.parameters.type = nLightType::Spot;
    light.data = &data;
    light.world = nMatrix4::FromPosition(nVector(1, 2, 3));
    light.inverse = nMatrix4::InverseTransform(light.world);

    nDrawLight drawn;
    // The capture takes the light's place and its shadow record now. Everything changed below
    // happens after it.
    drawn.Capture(light, view.world, view.inverse);
    light.world = nMatrix4::FromPosition(nVector(-4, -5, -6));
    light.inverse = nMatrix4::InverseTransform(light.world);
    record.viewMatrix = nMatrix4();
    record.shadowMatrix = nMatrix4();
    record.splitFar = 99.0f;
    // Replays from the captured light alone. The live light and its record now hold other values.
    SetLightParameters(*shader, renderer, drawn, nullptr);

    auto matrix = [&](const char* name) {
        const std::vector<float>& v = shader->values[name];
        nMatrix4 m;
        if (v.size() == 16)
            std::copy(v.begin(), v.end(), m.m);
        return m;
    };
    // Seen from 10 back: the light 13 ahead, still facing +z.
    EXPECT_EQ(shader->values["u_position"], (std::vector<float>{1.0f, 2.0f, 13.0f}));
    EXPECT_EQ(shader->values["u_direction"], (std::vector<float>{0.0f, 0.0f, 1.0f}));
    nMatrix4 shadow;
    shadow(0, 0) = 0.5f;
    // Shadow matrix × record view matrix × view world, all as captured.
    EXPECT_EQ(matrix("u_shadow"), shadow * nMatrix4::FromPosition(nVector(0, 0, 2)) * view.world);
    EXPECT_EQ(shader->values["u_slice"], (std::vector<float>{7.0f}));
    // The captured light inverse (−1, −2, −3) × view world.
    EXPECT_EQ(matrix("u_to_light"), nMatrix4::FromPosition(nVector(-1, -2, -3)) * view.world);
}

// A material setup and pass, with the calls expected from applying the material's state and from
// restoring it.
struct BlendStateCase
{
    const char* name;
    uint32_t blendOp;
    uint32_t flags;
    int32_t lightPass;
    int32_t passMode;
    bool translucent;
    bool fog;
    Lines apply;
    Lines restore;
};

// Only blended pass modes touch the blend function, and what they set depends on the light pass,
// the blend op, translucency and fog. Restore resets the function to the alpha pair except for a
// blended light pass, which keeps its own. A plain opaque material sets nothing, yet its restore
// still sets the alpha pair. Double-sided materials turn culling off and back on. Alpha testing
// without antialiasing records nothing.
TEST_F(ProgramTest, MaterialStatePerPass)
{
    const BlendStateCase cases[] = {
        {"opaque pass", nBlendOpAlpha, 0, 0, 1, false, false, {}, {}},
        {"alpha, base blended", nBlendOpAlpha, 0, 0, 2, false, false, {"SetBlendFunc 2 3"}, {"SetBlendFunc 2 3"}},
        {"alpha, light blended", nBlendOpAlpha, 0, 1, 2, false, false, {"SetBlendFunc 2 1"}, {"SetBlendFunc 2 1"}},
        {"translucent opaque material", nBlendOpNone, 0, 0, 2, true, false, {"SetBlendFunc 2 3"}, {"SetBlendFunc 2 3"}},
        {"plain opaque material", nBlendOpNone, 0, 0, 2, false, false, {}, {"SetBlendFunc 2 3"}},
        {"additive without fog", nBlendOpAdd, 0, 0, 2, false, false, {"SetBlendFunc 1 1"}, {"SetBlendFunc 2 3"}},
        {"additive with fog", nBlendOpAdd, 0, 0, 2, false, true, {"SetBlendFunc 2 1"}, {"SetBlendFunc 2 3"}},
        {"double sided", nBlendOpNone, nRenderFlagDoubleSided, 0, 1, false, false, {"EnableCulling 0"},
         {"EnableCulling 1"}},
        {"alpha test without antialiasing", nBlendOpNone, nRenderFlagAlphaTest, 0, 1, false, false, {}, {}},
    };
    auto* material = static_cast<nGPUMaterial*>(renderer.NewMaterial("state"));
    material->AddRef();
    for (const BlendStateCase& c : cases)
    {
        TestEnvironment environment;
        // A far distance of -1 leaves fog off.
        environment.fogFar = c.fog ? 50.0f : -1.0f;
        renderer.SetEnvironment(&environment);
        material->blendOp = c.blendOp;
        material->renderFlags = c.flags;
        nGPURenderPass pass;
        pass.lightPass = nGPULightPass(c.lightPass);
        pass.passMode = nGPUPassMode(c.passMode);
        renderer.ClearCalls();
        renderer.ApplyMaterialState(material, pass, c.translucent);
        EXPECT_EQ(renderer.GetCalls(), c.apply) << c.name;
        renderer.ClearCalls();
        renderer.RestoreMaterialState(material, pass);
        EXPECT_EQ(renderer.GetCalls(), c.restore) << c.name;
    }
    renderer.SetEnvironment(nullptr);
    material->Release();
}

} // namespace
