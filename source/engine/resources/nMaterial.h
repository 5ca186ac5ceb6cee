#pragma once
// How a surface is drawn: the parameter block, a shader path, six texture
// stages and the physical properties; read from and written to "Material" tags.

#include <cstdint>

#include "core/nMatrix4.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "resources/nBasicMaterial.h"
#include "resources/nPhysicMaterial.h"

class nMetaTag;
struct nMetaFieldDesc;

// The number of texture stages of a material.
constexpr uint32_t nTextureStageCount = 6;

enum nTextureChannel : uint32_t
{
    nTextureChannelNone = 0,
    nTextureChannelDiffuse = 1,
    nTextureChannelDecal = 2,
    nTextureChannelOpacity = 3,
    nTextureChannelSpecular = 4,
    nTextureChannelGlossiness = 5,
    nTextureChannelNormal = 6,
    nTextureChannelReflection = 7,
    nTextureChannelSelfIllum = 8,
    nTextureChannelLight = 9,
    nTextureChannelBlendRGB = 10,
};

enum nTextureUVSource : uint32_t
{
    nUVSourceUVMap = 1,
    nUVSourceLSNormal = 2,
    nUVSourceFrontMap = 3,
    nUVSourceSphericalEnvironment = 4,
};

uint32_t ParseTextureChannel(const char* text);
const char* GetTextureChannelName(uint32_t channel);

struct nTextureStage
{
    uint32_t channel = nTextureChannelNone;
    nString path;
    uint8_t uvChannel = 0;
    uint32_t uvSource = nUVSourceUVMap;
    nMatrix4 matrix;
    uint32_t op = 0; // 0 default, 1 multiply, 2 add

    void Reset();
};

class nMaterial : public nBasicMaterial, public nPhysicMaterial, public nSharedObject
{
public:
    static constexpr float kMinGlossiness = 0.01f;
    static constexpr float kMaxGlossiness = 16.0f;

    nMaterial();
    ~nMaterial() override;

    void Reset();
    nTextureStage* GetTextureStage(uint32_t channel);
    nTextureStage* NewTextureStage(uint32_t channel, const char* path, uint32_t uvSource, uint8_t uvChannel);

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

    nBasicMaterial& GetBasic() { return *this; }
    const nBasicMaterial& GetBasic() const { return *this; }

    nString name;
    nString shaderPath;
    uint32_t textureStageCount = 0;
    nTextureStage stages[nTextureStageCount];

private:
    // The tags other than the parameter block, rows of the material's readers.
    static const nMetaFieldDesc kTags[];
    void ReadTextureStage(const nMetaTag& tag);
    void ReadRenderMask(const nMetaTag& tag);
};
