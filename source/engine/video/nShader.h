#pragma once
// A GPU program before it reaches the GPU: the stage texts, the declarations
// placed ahead of them, its inputs (uniforms and vertex attributes tied to the
// engine values that feed them) and its varyings.

#include <cstdint>

#include "core/nAutoList.h"
#include "core/nSharedObject.h"
#include "core/nString.h"

class nMetaTag;

// One bit per GLSL type; masks of several bits mean "any of these".
enum nShaderValueType : uint32_t
{
    ShaderTypeNone = 1,
    ShaderTypeFloat = 4,
    ShaderTypeVec2 = 8,
    ShaderTypeVec3 = 16,
    ShaderTypeVec4 = 32,
    ShaderTypeMat3 = 64,
    ShaderTypeMat4 = 128,
    ShaderTypeSampler2D = 256,
    ShaderTypeSampler3D = 512,
    ShaderTypeSamplerCube = 1024,
    ShaderTypeSampler2DShadow = 2048,
    // What the texture-producing blocks report: none, 2 and vec2 together.
    ShaderTypeTexture = 11,
};

// The engine value that feeds an input; the number is the row of the
// semantic table.
enum nShaderSemantic : int32_t
{
    SemPosition = 0,
    SemNormal = 1,
    SemUV0 = 2,
    SemUV1 = 3,
    SemUV2 = 4,
    SemVertexColor = 5,
    SemTangent = 6,
    SemBitangent = 7,
    SemBoneIndex = 8,
    SemBoneWeight = 9,
    SemConstant = 10,
    SemTexture2D = 11,
    SemTexture3D = 12,
    SemTextureCube = 13,
    SemClock = 14,
    SemTimeOfDay = 15,
    SemViewVector = 16,
    SemViewport = 17,
    SemZNear = 18,
    SemZFar = 19,
    SemZoomFactor = 20,
    SemFxScale = 21,
    SemInverseBufferSize = 22,
    SemInverseViewportSize = 23,
    SemDisplayBufferRatio = 24,
    SemViewportRatio = 25,
    SemViewDepthOffset = 26,
    SemAmbientColor = 27,
    SemFogColor = 28,
    SemFogNear = 29,
    SemFogFar = 30,
    SemFogInverseRange = 31,
    SemDepthBuffer = 32,
    SemFrameBuffer = 33,
    SemGBuffer0 = 34,
    SemGBuffer1 = 35,
    SemGBuffer2 = 36,
    SemGBuffer3 = 37,
    SemNoiseMap = 38,
    SemNormalMatrix = 39,
    SemNormalViewMatrix = 40,
    SemModelMatrix = 41,
    SemViewMatrix = 42,
    SemProjectionMatrix = 43,
    SemModelViewMatrix = 44,
    SemModelViewProjectionMatrix = 45,
    SemPreviousModelViewMatrix = 46,
    SemPreviousModelViewProjectionMatrix = 47,
    SemMaterialOpacity = 48,
    SemMaterialDiffuse = 49,
    SemMaterialSpecular = 50,
    SemMaterialSelf = 51,
    SemMaterialAmbient = 52,
    SemMaterialGlossiness = 53,
    SemMaterialReflection = 54,
    SemMaterialAlphaThreshold = 55,
    SemMaterialDepthBias = 56,
    SemMaterialTexture0 = 57,
    SemMaterialTexture1 = 58,
    SemMaterialTexture2 = 59,
    SemMaterialTexture3 = 60,
    SemMaterialTexture4 = 61,
    SemMaterialTexture5 = 62,
    SemMaterialTexture6 = 63,
    SemMaterialTexture7 = 64,
    SemLightRange = 65,
    SemLightSpotEdge = 66,
    SemLightSpotCone = 67,
    SemLightShadowBias = 68,
    SemLightDiffuseColor = 69,
    SemLightSpecularColor = 70,
    SemLightShadowColor = 71,
    SemLightViewPosition = 72,
    SemLightViewDirection = 73,
    SemLightShadowMatrix0 = 74,
    SemLightShadowMatrix1 = 75,
    SemLightShadowMatrix2 = 76,
    SemLightShadowMatrix3 = 77,
    SemLightShadowMatrix4 = 78,
    SemLightShadowMatrix5 = 79,
    SemInverseShadowMapSize = 80,
    SemLightShadowMap0 = 81,
    SemLightShadowMap1 = 82,
    SemLightShadowMap2 = 83,
    SemLightShadowMap3 = 84,
    SemLightShadowMap4 = 85,
    SemLightShadowMap5 = 86,
    SemLightPSSMSliceDistance0 = 87,
    SemLightPSSMSliceDistance1 = 88,
    SemLightPSSMSliceDistance2 = 89,
    SemLightPSSMSliceDistance3 = 90,
    SemViewToLightMatrix = 91,
    SemLightProjectionMap = 92,
    SemBoneMatrix = 93,
    SemPreviousBoneMatrix = 94,
    SemUser = 95,
    SemNone = 96,
    SemCount = 96,
};

enum nShaderSemanticCategory : int32_t
{
    SemCatVertexStream = 0,
    SemCatProgram = 1,
    SemCatTexture = 2,
    SemCatSkin = 3,
    SemCatRenderer = 4,
    SemCatMaterialOpacity = 5,
    SemCatMaterial = 6,
    SemCatTransform = 7,
    SemCatPreviousTransform = 8,
    SemCatLight = 9,
    SemCatUser = 10,
};

// name is a literal of the semantics table.
struct nShaderSemanticInfo
{
    const char* name;
    int32_t category;
    uint32_t type;
};

// Row `semantic` of the table, null outside 0..95.
const nShaderSemanticInfo* GetShaderSemanticInfo(int32_t semantic);
// Exact, case-sensitive lookup; SemNone when no row has that name.
int32_t FindShaderSemantic(const char* name);
const char* GetShaderSemanticCategoryName(int32_t category);

// Stage bits of an input's scope and of the compiler's stage arguments.
enum nShaderStage : uint32_t
{
    ShaderStageVertex = 1,
    ShaderStagePixel = 2,
};

enum nShaderInputKind : int32_t
{
    ShaderInputUnset = 0,
    ShaderInputUniform = 1,
    ShaderInputAttribute = 2,
};

struct nShaderInput
{
    nString name;
    uint32_t scope = ShaderStageVertex | ShaderStagePixel;
    int32_t kind = ShaderInputUnset;
    int32_t semantic = SemNone;
    int32_t count = 1;
    nString texture;
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t type = ShaderTypeNone;
};

struct nShaderVarying
{
    nString type;
    nString name;
};

class nShader : public nSharedObject
{
public:
    nShader() = default;
    ~nShader() override = default;

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;
    void ReadInputs(const nMetaTag* inputTag);
    void ReadVaryings(const nMetaTag* varyingTag);

    nShaderInput* AddInput(const char* name, uint32_t type, int32_t semantic, int32_t kind, uint32_t scope, int32_t count);
    // Appends {type, name}; a varying repeating the name and type of an
    // existing one is that one (two blocks needing the same stream must not
    // declare it twice).
    nShaderVarying* AddVarying(const char* name, const char* type);
    void AddDefine(const char* text, uint32_t stages);

    bool AppendFromFile(const char* path);
    // Deep copy of every field: texts, inputs with their values, counts,
    // types and texture paths, and the varyings. False when a record could
    // not be allocated (this program is then left empty).
    bool CopyFrom(const nShader& other);

    const nString& GetName() const { return m_name; }
    void SetName(const nString& name) { m_name = name; }
    nString& GetVertexDeclaration() { return m_vertexDeclaration; }
    const nString& GetVertexDeclaration() const { return m_vertexDeclaration; }
    nString& GetVertexSource() { return m_vertexSource; }
    const nString& GetVertexSource() const { return m_vertexSource; }
    nString& GetPixelDeclaration() { return m_pixelDeclaration; }
    const nString& GetPixelDeclaration() const { return m_pixelDeclaration; }
    nString& GetPixelSource() { return m_pixelSource; }
    const nString& GetPixelSource() const { return m_pixelSource; }
    nString& GetGeometrySource() { return m_geometrySource; }
    const nString& GetGeometrySource() const { return m_geometrySource; }
    nAutoList<nShaderInput*>& GetInputs() { return m_inputs; }
    const nAutoList<nShaderInput*>& GetInputs() const { return m_inputs; }
    nAutoList<nShaderVarying*>& GetVaryings() { return m_varyings; }
    const nAutoList<nShaderVarying*>& GetVaryings() const { return m_varyings; }

    // First input with this semantic and (when given) this name, or null.
    const nShaderInput* FindInput(int32_t semantic, const char* name = nullptr) const;

private:
    nString m_name;
    nString m_vertexDeclaration;
    nString m_vertexSource;
    nString m_pixelDeclaration;
    nString m_pixelSource;
    nString m_geometrySource;
    nAutoList<nShaderInput*> m_inputs;
    nAutoList<nShaderVarying*> m_varyings;
};
