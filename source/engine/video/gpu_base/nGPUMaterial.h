#pragma once
// The GPU renderer's material: parameters, six textures and the shared
// material shader (one program per pass) that draws it.

#include "video/nRenderData.h"

class nGPURenderer;
class nGPUMaterialShader;
class nShader;

class nGPUMaterial : public nRenderMaterial
{
public:
    nGPUMaterial(nGPURenderer* renderer, const char* name);
    // Releases the material shader, then the textures.
    ~nGPUMaterial() override;

    // True when text is the material's name or its material shader's.
    bool NameEquals(const char* text) const override;
    bool Load(nRenderResourceFactory* factory, const nMaterial& material) override;
    void LoadTextures(nRenderResourceFactory* factory, const nMaterial& material);

    nGPUMaterialShader* GetMaterialShader() const { return materialShader; }
    // Holds shader (one reference), releasing the previous one.
    void SetMaterialShader(nGPUMaterialShader* shader);

    // Borrowed: the renderer that made the material outlives it.
    nGPURenderer* renderer;
    // Null: the material then draws nothing.
    nSharedPtr<nGPUMaterialShader> materialShader;

private:
    bool ReadShader(nRenderResourceFactory* factory, const nMaterial& material, nShader& program);
};
