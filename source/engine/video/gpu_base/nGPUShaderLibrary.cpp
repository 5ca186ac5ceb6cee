/*
 * Loads the two shader dictionaries and the core programs, fills placeholders in each core
 * program's text with dictionary snippets chosen from the renderer's shadow settings, and rebuilds
 * live material shaders when those settings change. The constructor takes technique, shadow
 * mapping, PCF quality and split count from the registry. LoadCoreShaders loads both dictionaries
 * and then the core slots, patching each program before Setup. ApplySettings compares fresh
 * registry values with the stored and m_built* fields: a new PCF quality or split count reloads
 * every core slot, and any change the variants depend on rebuilds every material shader. Each core
 * slot holds one reference, which SetCoreShader releases when the slot is replaced.
 */
#include "video/gpu_base/nGPUShaderLibrary.h"

#include <algorithm>
#include <cstring>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "core/nVariant.h"
#include "video/nCachedGraphicResourceFactory.h"
#include "video/nRenderData.h"
#include "video/nRenderer.h"
#include "video/nShader.h"

namespace {

// Entry i is the file for core slot i, so the order must follow nGPUCoreShader; LoadCoreShaders
// loads slot i from entry i, and a partial load reads only the first kAlwaysLoadedCoreShaders (4)
// entries.
const char* const kCorePaths[CoreShaderCount] = {
    "@core/shaders/gpu/single_texture_color.nsa",
    "@core/shaders/gpu/single_texture.nsa",
    "@core/shaders/gpu/single_color.nsa",
    "@core/shaders/gpu/simple.nsa",
    "@core/shaders/gpu/single_texture_cutoff.nsa",
    "@core/shaders/gpu/single_texture_fx.nsa",
    "@core/shaders/gpu/tone_mapping.nsa",
    "@core/shaders/gpu/ambient.nsa",
    "@core/shaders/gpu/deferred/spotlight.nsa",
    "@core/shaders/gpu/deferred/spotlight_shadow.nsa",
    "@core/shaders/gpu/deferred/pointlight.nsa",
    "@core/shaders/gpu/deferred/pointlight_shadow.nsa",
    "@core/shaders/gpu/deferred/linearlight.nsa",
    "@core/shaders/gpu/deferred/linearlight_shadow.nsa",
    "@core/shaders/gpu/deferred/ds_fog.nsa",
    "@core/shaders/gpu/fx_blur.nsa",
    "@core/shaders/gpu/noise.nsa",
    "@core/shaders/gpu/sharpen.nsa",
    "@core/shaders/gpu/hsl.nsa",
    "@core/shaders/gpu/chromatic_dispersion.nsa",
    "@core/shaders/gpu/ssaa.nsa",
    "@core/shaders/gpu/ssao.nsa",
    "@core/shaders/gpu/ssao_blur.nsa",
    "@core/shaders/gpu/motion_blur.nsa",
    "@core/shaders/gpu/radial_blur.nsa",
    "@core/shaders/gpu/skybox.nsa",
};

// An empty string for a missing tag, so callers can hand the result to strcmp, ReplaceFirst or +=
// without a null check.
const char* TextOf(const nMetaTag* tag)
{
    return tag ? tag->GetValue().GetText() : "";
}

// Deferred only when the "Technique;" tag holds a string exactly equal to "Deferred" (strcmp is
// case-sensitive); another text, another type, a missing tag or a null renderer all give Forward.
uint32_t ReadTechnique(nRenderer* renderer)
{
    if (!renderer)
        return TechniqueForward;
    const nMetaTag* tag = renderer->GetRegistry().GetTag("Technique;");
    if (tag && tag->GetValue().GetType() == nVariant::TypeString && std::strcmp(TextOf(tag), "Deferred") == 0)
        return TechniqueDeferred;
    return TechniqueForward;
}

bool ReadShadowMapping(nRenderer* renderer)
{
    // Shadow mapping counts as on without a renderer, and GetBool is given true as its fallback.
    return renderer ? renderer->GetRegistry().GetBool("ShadowMapping:Enable", true) : true;
}

} // namespace

const char* GetCoreShaderPath(uint32_t slot)
{
    // Null for any slot from CoreShaderCount up.
    return slot < CoreShaderCount ? kCorePaths[slot] : nullptr;
}

nGPUShaderLibrary::nGPUShaderLibrary(nRenderer* renderer, nRenderResourceFactory* factory)
    : m_renderer(renderer), m_factory(factory)
{
    // The settings are read here, and the m_built* values are seeded from the current registry, so
    // a first ApplySettings that sees the same PCF quality and split count reloads nothing.
    m_technique = ReadTechnique(renderer);
    m_shadowMapping = ReadShadowMapping(renderer);
    m_builtPCFQuality = GetPCFQuality();
    m_builtPSSMSplit = GetPSSMSplitCount();
}

nGPUShaderLibrary::~nGPUShaderLibrary()
{
    FreeCoreShaders();
    // Material shaders are not deleted here; each one only loses its library pointer.
    for (nGPUMaterialShader* shader : m_materialShaders)
        shader->library = nullptr;
    m_materialShaders.clear();
}

int32_t nGPUShaderLibrary::ReadInt(const char* key, int32_t fallback) const
{
    // The fallback covers a null renderer, a missing tag, a tag of another type and a failed
    // GetInt.
    if (!m_renderer)
        return fallback;
    const nMetaTag* tag = m_renderer->GetRegistry().GetTag(key);
    int value = 0;
    if (!tag || tag->GetValue().GetType() != nVariant::TypeInt || !tag->GetValue().GetInt(value))
        return fallback;
    return value;
}

int32_t nGPUShaderLibrary::GetPCFQuality() const
{
    // Clamped, e.g. a stored 7 gives 3, -1 gives 0, and a missing key gives 1.
    return std::clamp(ReadInt("ShadowMapping:PCF:Quality;", 1), 0, 3);
}

int32_t nGPUShaderLibrary::GetPSSMSplitCount() const
{
    // Clamped, e.g. a stored 1 gives 2, 5 gives 4, and a missing key gives 3.
    return std::clamp(ReadInt("ShadowMapping:PSSM:Split;", 3), 2, 4);
}

const nMetaTag* nGPUShaderLibrary::SelectPCFSnippet() const
{
    // Quality 0 filters most.
    static const char* const kTags[4] = {"PCF:3x3GaussianDithered;", "PCF:3x3;", "PCF:2x2;", "PCF:1x1;"};
    // The clamp keeps the index within the four tags; quality 1 picks "PCF:3x3;". The registry is
    // read now, not the m_builtPCFQuality value.
    return m_shaderDictionary.GetTag(kTags[GetPCFQuality()]);
}

const nMetaTag* nGPUShaderLibrary::SelectPSSMSnippet() const
{
    // Split count 3 builds the key "PSSM:3Split;"; the result is null when the dictionary lacks
    // that key.
    const nString path = nString::Format("PSSM:%dSplit;", int(GetPSSMSplitCount()));
    return m_shaderDictionary.GetTag(path.GetText());
}

void nGPUShaderLibrary::ApplyDictionarySnippets(nString& text) const
{
    // A snippet missing from the dictionary leaves its placeholder in the text. The G-buffer
    // unpack always takes the Float entry.
    if (const nMetaTag* unpack = m_shaderDictionary.GetTag("UnpackGBuffer:Float;"))
        text.ReplaceFirst("#(UnpackNormalDepth)", TextOf(unpack));
    if (const nMetaTag* pcf = SelectPCFSnippet())
        text.ReplaceFirst("#(ComputePCF)", TextOf(pcf));
    if (const nMetaTag* pssm = SelectPSSMSnippet())
        text.ReplaceFirst("#(DispatchPSSM)", TextOf(pssm));
}

bool nGPUShaderLibrary::AddMaterialSection(const char* section, nShader& shader) const
{
    nString path = section ? section : "";
    // Keys end in ';', so one is added when absent: "Shadow" becomes "Shadow;", "Shadow;" stays,
    // and a null or empty section becomes ";".
    if (path.IsTextEmpty() || path.GetText()[path.GetLength() - 1] != ';')
        path += ";";
    const nMetaTag* tag = m_materialDictionary.GetTag(path.GetText());
    if (!tag)
    {
        Bv::Log::Error() << "Missing shader section '" << (section ? section : "") << "'.\n";
        return false;
    }
    shader.ReadInputs(tag->GetTag("Input;"));
    shader.ReadVaryings(tag->GetTag("Varying;"));
    // Stage text is appended, not replaced, so several sections can add up in one shader.
    if (const nMetaTag* vertex = tag->GetTag("Vertex;"))
        shader.GetVertexSource() += TextOf(vertex);
    if (const nMetaTag* fragment = tag->GetTag("Fragment;"))
        shader.GetPixelSource() += TextOf(fragment);
    return true;
}

void nGPUShaderLibrary::SetCoreShader(uint32_t slot, nRenderShader* shader)
{
    // Out-of-range slots are ignored.
    if (slot >= CoreShaderCount)
        return;
    // The old program is released before the slot takes over the caller's reference; null just
    // empties the slot.
    if (m_core[slot])
        m_core[slot]->Release();
    m_core[slot] = shader;
}

nRenderShader* nGPUShaderLibrary::LoadCoreShader(const char* path)
{
    // The parsed nShader is a temporary that holds its own reference and is released at the end
    // whatever happens; the caller gets one reference to the result, or null when the file fails
    // to load, there is no renderer or Setup fails.
    nShader* program = new (std::nothrow) nShader();
    if (!program)
        return nullptr;
    program->AddRef();
    nRenderShader* result = nullptr;
    if (LoadShaderFromFile(path, *program))
    {
        program->SetName(path);
        // Snippets go into both stages before Setup, so the compiled program follows the PCF and
        // PSSM settings current now.
        ApplyDictionarySnippets(program->GetVertexSource());
        ApplyDictionarySnippets(program->GetPixelSource());
        result = m_renderer ? m_renderer->NewShader(path) : nullptr;
        if (result)
        {
            result->AddRef();
            if (!result->Setup(m_factory, *program))
            {
                result->Release();
                result = nullptr;
            }
        }
    }
    program->Release();
    return result;
}

bool nGPUShaderLibrary::LoadCoreShaders(bool full)
{
    Bv::Log::Out() << "[V] nGPURenderer::LoadCoreShaders\n";
    m_shaderDictionary.Clear();
    m_materialDictionary.Clear();
    // The flag is cleared first, so a failed load stops ApplySettings from reloading core
    // programs; if only the material dictionary fails, the flag stays false even though the shader
    // dictionary loaded. On either failure no core slot is touched.
    m_dictionariesLoaded = false;
    if (!nMetaFile::Load("@core/shaders/gpu/dict.txt", m_shaderDictionary, false))
    {
        Bv::Log::Error() << "Shader dictionnary missing.\n";
        return false;
    }
    if (!nMetaFile::Load("@core/shaders/gpu/dict_material.txt", m_materialDictionary, false))
    {
        Bv::Log::Error() << "Material dictionnary missing.\n";
        return false;
    }
    m_dictionariesLoaded = true;
    m_builtPCFQuality = GetPCFQuality();
    m_builtPSSMSplit = GetPSSMSplitCount();

    // A reload replaces what each slot held: release it before loading anew.
    const uint32_t count = full ? uint32_t(CoreShaderCount) : kAlwaysLoadedCoreShaders;
    // A full load empties all 26 slots, otherwise only the first 4; the slots above keep what they
    // held.
    for (uint32_t slot = 0; slot < count; ++slot)
        SetCoreShader(slot, nullptr);
    // A slot whose load fails stays null, and the function still returns true.
    for (uint32_t slot = 0; slot < count; ++slot)
        SetCoreShader(slot, LoadCoreShader(kCorePaths[slot]));
    // Stays true after any full load, until FreeCoreShaders.
    m_fullLoaded = m_fullLoaded || full;
    return true;
}

void nGPUShaderLibrary::FreeCoreShaders()
{
    // Every slot is emptied, whatever the last load covered.
    for (uint32_t slot = 0; slot < CoreShaderCount; ++slot)
        SetCoreShader(slot, nullptr);
    m_fullLoaded = false;
}

nGPUMaterialShader* nGPUShaderLibrary::FindMaterialShader(const char* name, const nGPUMaterialShaderFlags& flags) const
{
    // Linear search that returns the first match; a null name matches a shader with an empty name.
    for (nGPUMaterialShader* shader : m_materialShaders)
        if (shader->GetName() == (name ? name : "") && shader->GetFlags() == flags)
            return shader;
    return nullptr;
}

namespace {

bool SameInput(const nShaderInput& a, const nShaderInput& b)
{
    // Values compare as raw bytes with memcmp, so two values that are equal as numbers but differ
    // in their bits count as different.
    return a.name == b.name && a.scope == b.scope && a.kind == b.kind && a.semantic == b.semantic &&
           a.count == b.count && a.texture == b.texture && a.type == b.type &&
           std::memcmp(a.value, b.value, sizeof(a.value)) == 0;
}

bool SameProgram(const nShader& a, const nShader& b)
{
    // The counts are checked first, so the walks below, which step through b's lists in step with
    // a's, never run past b's end.
    if (a.GetName() != b.GetName() || a.GetVertexDeclaration() != b.GetVertexDeclaration() ||
        a.GetVertexSource() != b.GetVertexSource() || a.GetPixelDeclaration() != b.GetPixelDeclaration() ||
        a.GetPixelSource() != b.GetPixelSource() || a.GetGeometrySource() != b.GetGeometrySource() ||
        a.GetInputs().GetCount() != b.GetInputs().GetCount() ||
        a.GetVaryings().GetCount() != b.GetVaryings().GetCount())
        return false;
    auto input = b.GetInputs().begin();
    for (const nShaderInput* left : a.GetInputs())
    {
        const nShaderInput* right = *input;
        ++input;
        // Inputs must match in order: the same inputs in another order, or a null entry on either
        // side, count as different.
        if (!left || !right || !SameInput(*left, *right))
            return false;
    }
    auto varying = b.GetVaryings().begin();
    for (const nShaderVarying* left : a.GetVaryings())
    {
        const nShaderVarying* right = *varying;
        ++varying;
        if (!left || !right || left->name != right->name || left->type != right->type)
            return false;
    }
    return true;
}

} // namespace

nGPUMaterialShader* nGPUShaderLibrary::FindMaterialShader(const nShader& program,
                                                          const nGPUMaterialShaderFlags& flags) const
{
    // Flags and name are checked before the full program comparison.
    for (nGPUMaterialShader* shader : m_materialShaders)
        if (shader->GetFlags() == flags && shader->GetName() == program.GetName() &&
            SameProgram(shader->source, program))
            return shader;
    return nullptr;
}

bool nGPUShaderLibrary::RebuildMaterialShaders()
{
    bool ok = true;
    // A copy: a rebuild does not add or remove material shaders, but the list
    // must not be walked while anything could touch it.
    const std::vector<nGPUMaterialShader*> shaders = m_materialShaders;
    for (nGPUMaterialShader* shader : shaders)
        ok = shader->RebuildVariants(m_factory) && ok;
    return ok;
}

bool nGPUShaderLibrary::ApplySettings()
{
    const uint32_t technique = ReadTechnique(m_renderer);
    const bool shadowMapping = ReadShadowMapping(m_renderer);
    const int32_t pcf = GetPCFQuality();
    const int32_t split = GetPSSMSplitCount();
    const bool snippetsChanged = pcf != m_builtPCFQuality || split != m_builtPSSMSplit;
    const bool variantsChanged = snippetsChanged || technique != m_technique || shadowMapping != m_shadowMapping ||
                                 m_postProcessing != m_builtPostProcessing;
    // The new values are stored before any rebuild, so anything that reads the library during
    // RebuildVariants sees them.
    m_technique = technique;
    m_shadowMapping = shadowMapping;
    m_builtPostProcessing = m_postProcessing;
    bool ok = true;
    // For example, PCF quality going from 1 to 2 reloads the core programs and rebuilds the
    // variants, while turning post-processing on or off only rebuilds the variants.
    if (snippetsChanged)
    {
        // Without loaded dictionaries no reload is tried; the built values are stored anyway, and
        // the next LoadCoreShaders reads the registry itself.
        if (m_dictionariesLoaded)
            ok = LoadCoreShaders(true);
        m_builtPCFQuality = pcf;
        m_builtPSSMSplit = split;
    }
    if (variantsChanged)
        ok = RebuildMaterialShaders() && ok;
    return ok;
}
