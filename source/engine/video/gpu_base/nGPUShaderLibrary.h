#pragma once
// What the GPU renderer needs to turn material programs into pass programs:
// the shader dictionary (snippets that follow the shadow settings and the
// G-buffer encoding), the material dictionary (each pass's code), the core
// programs, the settings the variants depend on and the list of live
// material shaders, rebuilt when those settings change.

#include <cstdint>
#include <vector>

#include "core/nMetaFile.h"
#include "core/nString.h"
#include "video/gpu_base/nGPUMaterialShader.h"

class nMetaTag;
class nRenderer;
class nRenderResourceFactory;
class nRenderShader;
class nShader;

enum nRenderTechnique : uint32_t
{
    TechniqueNone = 0,
    TechniqueForward = 1,
    TechniqueDeferred = 2,
};

// Core program slots, in loading order.
enum nGPUCoreShader : uint32_t
{
    CoreSingleTextureColor = 0,
    CoreSingleTexture,
    CoreSingleColor,
    CoreSimple,
    CoreSingleTextureCutoff,
    CoreSingleTextureFx,
    CoreToneMapping,
    CoreAmbient,
    CoreDeferredSpotLight,
    CoreDeferredSpotLightShadow,
    CoreDeferredPointLight,
    CoreDeferredPointLightShadow,
    CoreDeferredLinearLight,
    CoreDeferredLinearLightShadow,
    CoreDeferredFog,
    CoreFxBlur,
    CoreNoise,
    CoreSharpen,
    CoreHsl,
    CoreChromaticDispersion,
    CoreSsaa,
    CoreSsao,
    CoreSsaoBlur,
    CoreMotionBlur,
    CoreRadialBlur,
    CoreSkybox,
    CoreShaderCount,
};
// The programs loaded whatever the set-up.
constexpr uint32_t kAlwaysLoadedCoreShaders = 4;

const char* GetCoreShaderPath(uint32_t slot);

class nGPUShaderLibrary
{
public:
    // renderer: asked for new programs and for its settings registry.
    // factory: the renderer's own resource factory, handed to core programs
    // and to rebuilt variants. Neither is owned.
    nGPUShaderLibrary(nRenderer* renderer, nRenderResourceFactory* factory);
    // Frees the core programs; live material shaders are detached (they keep
    // their variants and no longer rebuild).
    ~nGPUShaderLibrary();
    nGPUShaderLibrary(const nGPUShaderLibrary&) = delete;
    nGPUShaderLibrary& operator=(const nGPUShaderLibrary&) = delete;

    bool LoadCoreShaders(bool full);
    void FreeCoreShaders();
    nRenderShader* LoadCoreShader(const char* path);
    nRenderShader* GetCoreShader(uint32_t slot) const { return slot < CoreShaderCount ? m_core[slot] : nullptr; }

    void ApplyDictionarySnippets(nString& text) const;
    const nMetaTag* SelectPCFSnippet() const;
    const nMetaTag* SelectPSSMSnippet() const;
    // "ShadowMapping:PCF:Quality" clamped to 0..3 (1 when not an integer).
    int32_t GetPCFQuality() const;
    // "ShadowMapping:PSSM:Split" clamped to 2..4 (3 when not an integer).
    int32_t GetPSSMSplitCount() const;
    // A registry key of the renderer that holds an integer, else fallback.
    int32_t ReadInt(const char* key, int32_t fallback) const;
    // False, with a log line, when the material dictionary has no such section.
    bool AddMaterialSection(const char* section, nShader& shader) const;

    // Reads the settings the variants depend on from the renderer's
    // registry; a change of technique, shadow mapping, filtering or split
    // count rebuilds every live material shader, and a change of filtering
    // or split count reloads the core programs that were loaded. False when
    // a rebuild or reload failed.
    bool ApplySettings();
    bool RebuildMaterialShaders();

    // A live material shader made from a program of this name with these flags.
    nGPUMaterialShader* FindMaterialShader(const char* name, const nGPUMaterialShaderFlags& flags) const;
    // A live material shader made from this very program (name, texts,
    // inputs with their values and texture paths, varyings) with these
    // flags: compiled trees are named by their block structure alone, so
    // two trees differing only in constants or textures share a name.
    nGPUMaterialShader* FindMaterialShader(const nShader& program, const nGPUMaterialShaderFlags& flags) const;
    const std::vector<nGPUMaterialShader*>& GetMaterialShaders() const { return m_materialShaders; }

    uint32_t GetTechnique() const { return m_technique; }
    bool IsShadowMappingEnabled() const { return m_shadowMapping; }
    // Post-processing needs off-screen composition: without it the
    // normal-depth and velocity variants are never drawn.
    bool IsPostProcessingEnabled() const { return m_postProcessing; }
    void SetPostProcessingEnabled(bool enabled) { m_postProcessing = enabled; }

    nRenderer* GetRenderer() const { return m_renderer; }
    nRenderResourceFactory* GetFactory() const { return m_factory; }
    const nMetaFile& GetShaderDictionary() const { return m_shaderDictionary; }
    const nMetaFile& GetMaterialDictionary() const { return m_materialDictionary; }

private:
    friend class nGPUMaterialShader;

    void SetCoreShader(uint32_t slot, nRenderShader* shader);

    // Borrowed: the renderer owns the library and the factory.
    nRenderer* m_renderer;
    nRenderResourceFactory* m_factory;
    nMetaFile m_shaderDictionary;
    nMetaFile m_materialDictionary;
    bool m_dictionariesLoaded = false;
    bool m_fullLoaded = false;
    nRenderShader* m_core[CoreShaderCount] = {};
    std::vector<nGPUMaterialShader*> m_materialShaders;

    uint32_t m_technique = TechniqueForward;
    bool m_shadowMapping = true;
    bool m_postProcessing = true;
    // What the variants and core programs were last built with.
    int32_t m_builtPCFQuality = 1;
    int32_t m_builtPSSMSplit = 3;
    bool m_builtPostProcessing = true;
};
