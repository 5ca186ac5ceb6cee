#pragma once
// The complete programs of one material program, one per pass of the GPU
// renderer: each is a copy of the material program with the pass's section of
// the material dictionary, its defines and inputs added, and is compiled by
// the renderer.

#include <cstdint>

#include "core/nArray.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "video/nShader.h"

class nGPUShaderLibrary;
class nRenderResourceFactory;
class nRenderShader;
struct nBasicMaterial;

enum nGPUMaterialPass : uint32_t
{
    PassDepth = 0,
    PassGBuffer = 1,
    PassConstant = 2,
    PassPointLight = 3,
    PassPointLightShadow = 4,
    PassLinearLight = 5,
    PassLinearLightShadow = 6,
    PassSpotLight = 7,
    PassSpotLightShadow = 8,
    PassSpotLightProjection = 9,
    PassSpotLightProjectionShadow = 10,
    PassNormalDepth = 11,
    PassVelocity = 12,
    PassCount = 13,
};

// [0] unlit, [1] alpha test, [2] depth bias not 0, [3] skinned; each 0 or 1.
struct nGPUMaterialShaderFlags
{
    enum : uint32_t
    {
        Unlit = 0,
        AlphaTest = 1,
        DepthBias = 2,
        Skinned = 3,
    };

    static nGPUMaterialShaderFlags FromMaterial(const nBasicMaterial& material);

    uint8_t& operator[](uint32_t i) { return values[i & 3]; }
    uint8_t operator[](uint32_t i) const { return values[i & 3]; }
    bool operator==(const nGPUMaterialShaderFlags& other) const
    {
        return values[0] == other.values[0] && values[1] == other.values[1] && values[2] == other.values[2] &&
               values[3] == other.values[3];
    }

    uint8_t values[4] = {0, 0, 0, 0};
};

class nGPUMaterialShader : public nSharedObject
{
public:
    // Joins the library's list of live material shaders.
    explicit nGPUMaterialShader(nGPUShaderLibrary* library);
    // Leaves the list and releases every variant.
    ~nGPUMaterialShader() override;
    nGPUMaterialShader(const nGPUMaterialShader&) = delete;
    nGPUMaterialShader& operator=(const nGPUMaterialShader&) = delete;

    bool CreateVariants(nRenderResourceFactory* factory, const nShader& source, const nGPUMaterialShaderFlags& flags);
    // Releases every variant and builds them again from the program they
    // were made from, under the library's current settings.
    bool RebuildVariants(nRenderResourceFactory* factory);

    // Adds what a pass needs to a copy of the material program.
    bool BuildPassShader(uint32_t pass, nShader& shader) const;

    static const char* PassName(uint32_t pass);
    // Puts a default value in front of a stage that reads a channel its
    // program never writes.
    static void ApplyChannelDefaults(nShader& shader);

    nRenderShader* GetVariant(uint32_t pass) const { return pass < variants.GetCount() ? variants[pass] : nullptr; }
    const nString& GetName() const { return name; }
    const nGPUMaterialShaderFlags& GetFlags() const { return flags; }
    nGPUShaderLibrary* GetLibrary() const { return library; }

private:
    friend class nGPUShaderLibrary;

    void ReleaseVariants();
    void AddLightVariant(uint32_t pass, nShader& shader) const;

    // Borrowed: the library lists this shader and outlives it.
    nGPUShaderLibrary* library;
    nString name;
    nGPUMaterialShaderFlags flags;
    nArray<nRenderShader*> variants;
    // The program the variants were made from, kept for rebuilds.
    nShader source;
};
