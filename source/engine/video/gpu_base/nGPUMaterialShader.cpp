/*
 * Turns one material program into per-pass programs for the GPU renderer. CreateVariants keeps a
 * copy of the program and handles each pass that the library's technique, shadow and
 * post-processing settings and the material flags allow. For such a pass it round-trips the
 * program through its meta-tag form, adds the pass's inputs, defines and sections, fills defaults
 * for unwritten channels and has the renderer set up the result. Each material shader sits in its
 * library's list while it lives.
 */
#include "video/gpu_base/nGPUMaterialShader.h"

#include <algorithm>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "resources/nBasicMaterial.h"
#include "video/gpu_base/nGPUShaderLibrary.h"
#include "video/nRenderData.h"
#include "video/nRenderer.h"

namespace {

// Indexed by nGPUMaterialPass, so the order must follow the enum; PassName appends these names to
// variant names.
const char* const kPassNames[PassCount] = {
    "Depth",
    "DS_GBufferMRT4",
    "FS_Constant",
    "FS_PointLight",
    "FS_PointLightShadowMapping",
    "FS_LinearLight",
    "FS_LinearLightShadowMapping",
    "FS_SpotLight",
    "FS_SpotLightShadowMapping",
    "FS_SpotLightProjection",
    "FS_SpotLightProjectionShadowMapping",
    "PP_NormalDepth",
    "PP_Velocity",
};

// One row per channel: the token a stage reads, the token that writes it, and the value written
// when a stage reads the channel without writing it.
struct ChannelDefault
{
    const char* read;
    const char* written;
    const char* value;
};

const ChannelDefault kChannelDefaults[] = {
    {"%in.vertex%", "%out.vertex%", "vec4(a_position, 1.0)"},
    {"%in.normal%", "%out.normal%", "vec3(0.0, 0.0, 0.0)"},
    {"%in.diffuse%", "%out.diffuse%", "vec4(0.75, 0.75, 0.75, 1.0)"},
    {"%in.specular%", "%out.specular%", "vec4(0.5, 0.5, 0.5, 1.0)"},
    {"%in.glossiness%", "%out.glossiness%", "0.25"},
    {"%in.constant%", "%out.constant%", "vec4(0.0, 0.0, 0.0, 1.0)"},
    {"%in.opacity%", "%out.opacity%", "1.0"},
};

// Light values are uniforms of the pixel stage.
void AddLightInput(nShader& shader, const char* name, uint32_t type, int32_t semantic)
{
    shader.AddInput(name, type, semantic, ShaderInputUniform, ShaderStagePixel, 1);
}

const char* TextOf(const nMetaTag* tag)
{
    return tag ? tag->GetValue().GetText() : "";
}

// The bone palette is an array whatever count the program's copy carries.
void AddBonePalette(nShader& shader, const char* name, int32_t semantic)
{
    // The returned input's count is raised to 48 when it is smaller, and never lowered.
    if (nShaderInput* input =
            shader.AddInput(name, ShaderTypeMat4, semantic, ShaderInputUniform, ShaderStageVertex, 48))
        input->count = std::max(input->count, int32_t(48));
}

} // namespace

nGPUMaterialShaderFlags nGPUMaterialShaderFlags::FromMaterial(const nBasicMaterial& material)
{
    nGPUMaterialShaderFlags flags;
    flags[Unlit] = (material.renderFlags & nRenderFlagUnlit) ? 1 : 0;
    flags[AlphaTest] = (material.renderFlags & nRenderFlagAlphaTest) ? 1 : 0;
    flags[DepthBias] = material.depthBias != 0.0f ? 1 : 0;
    flags[Skinned] = (material.renderFlags & nRenderFlagSkinned) ? 1 : 0;
    return flags;
}

nGPUMaterialShader::nGPUMaterialShader(nGPUShaderLibrary* owner) : library(owner)
{
    // Pairs with the destructor, which erases every entry for this pointer from the same list.
    if (library)
        library->m_materialShaders.push_back(this);
}

nGPUMaterialShader::~nGPUMaterialShader()
{
    if (library)
    {
        auto& list = library->m_materialShaders;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    ReleaseVariants();
    variants.Free();
}

const char* nGPUMaterialShader::PassName(uint32_t pass)
{
    return pass < PassCount ? kPassNames[pass] : "UnknownVariant";
}

void nGPUMaterialShader::ReleaseVariants()
{
    for (nRenderShader*& variant : variants)
    {
        if (variant)
            variant->Release();
        variant = nullptr;
    }
}

void nGPUMaterialShader::ApplyChannelDefaults(nShader& shader)
{
    // Each row is checked against the vertex and pixel sources separately. A line is prepended
    // only to a source that reads the channel and never writes it: a pixel source using
    // %in.opacity% without %out.opacity% gets %out.opacity%=1.0; in front. Rows prepend in table
    // order, so a later row's line ends up above an earlier one's.
    for (const ChannelDefault& row : kChannelDefaults)
    {
        for (nString* text : {&shader.GetVertexSource(), &shader.GetPixelSource()})
        {
            if (text->Contains(row.read) && !text->Contains(row.written))
                *text = nString::Format("%s=%s;\n", row.written, row.value) + *text;
        }
    }
}

bool nGPUMaterialShader::CreateVariants(nRenderResourceFactory* factory, const nShader& program,
                                        const nGPUMaterialShaderFlags& variantFlags)
{
    Bv::Log::Headline() << "Creating shader '" << program.GetName() << "' variants.\n";
    name = program.GetName();
    flags = variantFlags;
    // Keeps the program for RebuildVariants; the copy step is skipped when program is that kept
    // copy itself.
    if (&program != &source && !source.CopyFrom(program))
        return false;
    // The array is reallocated only when its size differs. Existing variants are released before
    // that, and every new slot starts null.
    if (variants.GetCount() != PassCount)
    {
        ReleaseVariants();
        if (!variants.Resize(PassCount))
            return false;
        for (nRenderShader*& variant : variants)
            variant = nullptr;
    }
    // Without a library no pass is built: the program and flags are kept and the call still
    // succeeds.
    if (!library)
        return true;

    const uint32_t technique = library->GetTechnique();
    const bool shadows = library->IsShadowMappingEnabled();
    const bool postProcessing = library->IsPostProcessingEnabled();
    for (uint32_t pass = 0; pass < PassCount; ++pass)
    {
        // As an example, deferred with shadows on, post-processing off and a lit material builds
        // only Depth (0) and GBuffer (1). Passes 2 to 10 are forward-only, and 11 and 12 need
        // post-processing. Unlit drops every light pass but keeps the constant one.
        if (technique == TechniqueDeferred && pass >= PassConstant && pass <= PassSpotLightProjectionShadow)
            continue;
        if (technique == TechniqueForward && pass == PassGBuffer)
            continue;
        if (!shadows && (pass == PassDepth || pass == PassPointLightShadow || pass == PassLinearLightShadow ||
                         pass == PassSpotLightShadow || pass == PassSpotLightProjectionShadow))
            continue;
        if (!postProcessing && (pass == PassNormalDepth || pass == PassVelocity))
            continue;
        if (flags[nGPUMaterialShaderFlags::Unlit] && pass >= PassPointLight && pass <= PassSpotLightProjectionShadow)
            continue;

        // The copy goes through the program's NML form, as a file would.
        nShader copy;
        // The tag made for the round trip is deleted whether or not it reads back; a failed read
        // stops the whole build.
        nMetaTag* tag = program.ToMetaTag();
        const bool read = tag && copy.FromMetaTag(*tag);
        nMetaTag::Delete(tag);
        if (!read)
            return false;
        copy.SetName(program.GetName());
        // That form keeps neither array sizes nor the sampler kind of a
        // texture input (a 3D texture would come back as a 2D sampler): an
        // input keeps the size and type the program declared.
        for (nShaderInput* input : copy.GetInputs())
            if (const nShaderInput* original = program.FindInput(input->semantic, input->name.GetText()))
            {
                // Inputs are matched to the program's by semantic and name. An input the program
                // lacks keeps what the round trip gave it.
                input->count = original->count;
                input->type = original->type;
            }

        // Must run before the channel defaults, because the pass sections and the alpha-test line
        // add channel reads, such as %in.opacity%, that the defaults then fill.
        BuildPassShader(pass, copy);
        ApplyChannelDefaults(copy);
        // The pass name is appended, so a program named rock gives rockFS_PointLight for pass 3.
        copy.SetName(copy.GetName() + PassName(pass));

        nRenderShader*& entry = variants[pass];
        if (entry)
            entry->Release();
        entry = library->GetRenderer() ? library->GetRenderer()->NewShader(copy.GetName().GetText()) : nullptr;
        // A renderer that makes no shader leaves the pass empty without failing the build.
        if (!entry)
            continue;
        entry->AddRef();
        // A setup failure stops at this pass: variants of earlier passes stay, and later passes
        // are not built.
        if (!entry->Setup(factory, copy))
        {
            entry->Release();
            entry = nullptr;
            return false;
        }
    }
    return true;
}

bool nGPUMaterialShader::RebuildVariants(nRenderResourceFactory* factory)
{
    ReleaseVariants();
    // CreateVariants reads the program it is given while keeping a copy of
    // it: hand it a separate copy so the two never alias.
    nShader program;
    if (!program.CopyFrom(source))
        return false;
    return CreateVariants(factory, program, flags);
}

void nGPUMaterialShader::AddLightVariant(uint32_t pass, nShader& shader) const
{
    // The shadow passes are the even passes from 4 to 10, and only they get the PCF snippet
    // appended to the pixel declarations.
    const bool shadow = pass == PassPointLightShadow || pass == PassLinearLightShadow || pass == PassSpotLightShadow ||
                        pass == PassSpotLightProjectionShadow;
    const nMetaTag* pcf = library->SelectPCFSnippet();
    auto appendPCF = [&shader, pcf]() {
        if (pcf)
            shader.GetPixelDeclaration() += TextOf(pcf);
    };

    if (pass == PassPointLight || pass == PassPointLightShadow)
    {
        shader.AddDefine("_POINT_LIGHT", ShaderStagePixel);
        library->AddMaterialSection("Forward", shader);
        if (!shadow)
            return;
        shader.AddDefine("_CAST_SHADOW", ShaderStagePixel);
        AddLightInput(shader, "psm", ShaderTypeSampler2DShadow, SemLightShadowMap0);
        // Six shadow matrices, at semantics SemLightShadowMatrix0 through SemLightShadowMatrix0 +
        // 5.
        for (int32_t i = 0; i < 6; ++i)
            AddLightInput(shader, nString::Format("psm_%d_projection_matrix", int(i)).GetText(), ShaderTypeMat4,
                          SemLightShadowMatrix0 + i);
        AddLightInput(shader, "u_iss", ShaderTypeFloat, SemInverseShadowMapSize);
        AddLightInput(shader, "u_lsb", ShaderTypeFloat, SemLightShadowBias);
        AddLightInput(shader, "u_vtl", ShaderTypeMat4, SemViewToLightMatrix);
        AddLightInput(shader, "u_noise", ShaderTypeSampler2D, SemNoiseMap);
        appendPCF();
        // Only the first placeholder is replaced, and nothing is replaced when the dictionary has
        // no such entry.
        if (const nMetaTag* psm = library->GetShaderDictionary().GetTag("PSM;"))
            shader.GetPixelSource().ReplaceFirst("%psm_pcf_evaluation%", TextOf(psm));
        return;
    }
    if (pass == PassLinearLight || pass == PassLinearLightShadow)
    {
        shader.AddDefine("_LINEAR_LIGHT", ShaderStagePixel);
        library->AddMaterialSection("Forward", shader);
        if (!shadow)
            return;
        shader.AddDefine("_CAST_SHADOW", ShaderStagePixel);
        AddLightInput(shader, "pssm", ShaderTypeSampler2DShadow, SemLightShadowMap0);
        const int32_t splits = library->GetPSSMSplitCount();
        // One slice distance and one matrix per split the library reports; with 4 splits, each
        // semantic runs from its base to base + 3.
        for (int32_t i = 0; i < splits; ++i)
        {
            AddLightInput(shader, nString::Format("pssm_%d_slice_distance", int(i)).GetText(), ShaderTypeFloat,
                          SemLightPSSMSliceDistance0 + i);
            AddLightInput(shader, nString::Format("pssm_%d_projection_matrix", int(i)).GetText(), ShaderTypeMat4,
                          SemLightShadowMatrix0 + i);
        }
        AddLightInput(shader, "u_noise", ShaderTypeSampler2D, SemNoiseMap);
        AddLightInput(shader, "u_iss", ShaderTypeFloat, SemInverseShadowMapSize);
        AddLightInput(shader, "u_lsb", ShaderTypeFloat, SemLightShadowBias);
        appendPCF();
        if (const nMetaTag* pssm = library->SelectPSSMSnippet())
            shader.GetPixelSource().ReplaceFirst("%pssm_pcf_evaluation%", TextOf(pssm));
        return;
    }
    // Spot lights, with a projected texture for 9 and 10.
    const bool projection = pass == PassSpotLightProjection || pass == PassSpotLightProjectionShadow;
    shader.AddDefine("_SPOT_LIGHT", ShaderStagePixel);
    library->AddMaterialSection("Forward", shader);
    // The shadow and projection parts are independent. Pass 8 adds only shadow inputs, pass 9 only
    // the projection map, pass 10 both, and pass 7 just the define and the forward section.
    if (shadow)
    {
        shader.AddDefine("_CAST_SHADOW", ShaderStagePixel);
        AddLightInput(shader, "u_ssm", ShaderTypeSampler2DShadow, SemLightShadowMap0);
        AddLightInput(shader, "u_ssm_projection", ShaderTypeMat4, SemLightShadowMatrix0);
        AddLightInput(shader, "u_iss", ShaderTypeFloat, SemInverseShadowMapSize);
        AddLightInput(shader, "u_lsb", ShaderTypeFloat, SemLightShadowBias);
        AddLightInput(shader, "u_noise", ShaderTypeSampler2D, SemNoiseMap);
        appendPCF();
    }
    if (projection)
    {
        shader.AddDefine("_PROJECTION_MAP", ShaderStagePixel);
        AddLightInput(shader, "u_pjm", ShaderTypeSampler2D, SemLightProjectionMap);
        AddLightInput(shader, "u_pjm_projection", ShaderTypeMat4, SemLightShadowMatrix0);
    }
}

bool nGPUMaterialShader::BuildPassShader(uint32_t pass, nShader& shader) const
{
    if (!library)
        return false;
    // The flag parts come before any dictionary section. The alpha test appends its discard to the
    // end of the pixel source as it stands at this point.
    if (flags[nGPUMaterialShaderFlags::AlphaTest])
    {
        shader.AddInput("u_alpha_threshold", ShaderTypeFloat, SemMaterialAlphaThreshold, ShaderInputUniform,
                        ShaderStagePixel, 1);
        shader.GetPixelSource() += "if (%in.opacity% < u_alpha_threshold) discard;\n";
    }
    if (flags[nGPUMaterialShaderFlags::DepthBias])
        shader.AddInput("u_depth_bias", ShaderTypeFloat, SemMaterialDepthBias, ShaderInputUniform, ShaderStagePixel, 1);
    // Skinning adds its define to both stages, the bone palette, per-vertex bone indices and
    // weights, and a varying carrying the skin matrix.
    if (flags[nGPUMaterialShaderFlags::Skinned])
    {
        shader.AddDefine("_SKINNED", ShaderStageVertex | ShaderStagePixel);
        AddBonePalette(shader, "bone_mtx", SemBoneMatrix);
        shader.AddInput("bone_idx", ShaderTypeVec4, SemBoneIndex, ShaderInputAttribute, ShaderStageVertex, 1);
        shader.AddInput("bone_w", ShaderTypeVec4, SemBoneWeight, ShaderInputAttribute, ShaderStageVertex, 1);
        shader.AddVarying("v_skin_mtx", "mat4");
    }
    // Every pass gets the base section first and then its own; the light passes take theirs
    // through AddLightVariant.
    library->AddMaterialSection("Base;", shader);
    switch (pass)
    {
    case PassDepth: library->AddMaterialSection("Depth;", shader); break;
    case PassGBuffer: library->AddMaterialSection("Deferred;", shader); break;
    case PassConstant: library->AddMaterialSection("ForwardConstant;", shader); break;
    case PassNormalDepth: library->AddMaterialSection("NormalDepth;", shader); break;
    case PassVelocity:
        if (flags[nGPUMaterialShaderFlags::Skinned])
            AddBonePalette(shader, "previous_bone_mtx", SemPreviousBoneMatrix);
        library->AddMaterialSection("Velocity;", shader);
        break;
    default:
        if (pass >= PassPointLight && pass <= PassSpotLightProjectionShadow)
            AddLightVariant(pass, shader);
        break;
    }
    return true;
}
