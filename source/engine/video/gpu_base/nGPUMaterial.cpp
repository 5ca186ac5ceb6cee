/*
 * Loads the GPU renderer's material. It copies the name and basic parameters, loads one texture
 * per stage, then reads or builds the material's program and attaches a material shader for it.
 * The shader comes from the library's cache when one exists for the same program and flags;
 * otherwise it is made anew with one variant per pass. Once the program has been read, a failure
 * leaves the material with no shader.
 */
#include "video/gpu_base/nGPUMaterial.h"

#include <cstring>

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "resources/nMaterial.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/nMaterialShaderTree.h"
#include "video/nRenderResourceFactory.h"
#include "video/nShader.h"
#include "video/nShaderTree.h"
#include "video/nShaderTreeCompiler.h"

namespace {

// Gives an empty string for text that holds none, so the result can always be logged or compared.
const char* Text(const nString& text)
{
    return text.GetText() ? text.GetText() : "";
}

// The first root tag with that name, or null when no root has it.
const nMetaTag* FindRoot(const nMetaFile& file, const char* name)
{
    for (const nMetaTag* tag : file.GetRoots())
        if (tag && std::strcmp(Text(tag->GetName()), name) == 0)
            return tag;
    return nullptr;
}

} // namespace

nGPUMaterial::nGPUMaterial(nGPURenderer* owner, const char* name) : nRenderMaterial(name), renderer(owner) {}

nGPUMaterial::~nGPUMaterial()
{
    SetMaterialShader(nullptr);
}

bool nGPUMaterial::NameEquals(const char* text) const
{
    if (nRenderMaterial::NameEquals(text))
        return true;
    return materialShader && text && materialShader->GetName() == text;
}

void nGPUMaterial::SetMaterialShader(nGPUMaterialShader* shader)
{
    materialShader = shader;
}

void nGPUMaterial::LoadTextures(nRenderResourceFactory* factory, const nMaterial& material)
{
    // Every stage up to the smaller of the two counts is set. A stage gets a null texture when it
    // has no channel, has no path or there is no factory, so a reload drops the textures of stages
    // that are now empty.
    for (uint32_t stage = 0; stage < kStageCount && stage < nTextureStageCount; ++stage)
    {
        const nTextureStage& source = material.stages[stage];
        nRenderTexture* texture = nullptr;
        if (factory && source.channel != nTextureChannelNone && !source.path.IsTextEmpty())
            texture = factory->LoadTexture(source.path.GetText(), false, nullptr);
        SetTexture(stage, texture);
    }
}

bool nGPUMaterial::ReadShader(nRenderResourceFactory* factory, const nMaterial& material, nShader& program)
{
    (void)factory;
    // With no shader path, the program is compiled from a shader tree built from the material
    // itself.
    if (material.shaderPath.IsTextEmpty())
    {
        nShaderTree tree;
        return BuildMaterialShaderTree(material, tree) && CompileShaderTree(tree, program);
    }
    const char* path = material.shaderPath.GetText();
    nMetaFile file;
    if (!nMetaFile::Load(path, file, false))
    {
        path = kMissingShaderPath;
        if (!nMetaFile::Load(path, file, false))
            return false;
    }
    // A Shader root wins over a ShaderMap root in the same file. The program is named after the
    // file actually loaded, which is the missing-shader file after a fallback.
    if (const nMetaTag* tag = FindRoot(file, "Shader"))
    {
        if (!program.FromMetaTag(*tag))
            return false;
        program.SetName(path);
        return true;
    }
    if (const nMetaTag* tag = FindRoot(file, "ShaderMap"))
    {
        nShaderTree tree;
        if (!tree.FromMetaTag(*tag))
            return false;
        LinkMaterialTextureBlocks(tree, material);
        return CompileShaderTree(tree, program);
    }
    Bv::Log::Error() << "No shader or shader tree definition found in '" << path << "'.\n";
    return false;
}

bool nGPUMaterial::Load(nRenderResourceFactory* factory, const nMaterial& material)
{
    Bv::Log::Headline() << "Load render material '" << Text(material.name) << "'.\n";
    name = material.name;
    // Copies only the basic-material part of material onto this one. FromMaterial below reads the
    // render flags and depth bias copied here, so this step must come first.
    static_cast<nBasicMaterial&>(*this) = material.GetBasic();
    LoadTextures(factory, material);

    nShader program;
    if (!ReadShader(factory, material, program))
        return false;
    SetMaterialShader(nullptr);
    if (!renderer)
        return false;

    const nGPUMaterialShaderFlags flags = nGPUMaterialShaderFlags::FromMaterial(*this);
    nGPUShaderLibrary& library = renderer->GetShaderLibrary();
    if (nGPUMaterialShader* cached = library.FindMaterialShader(program, flags))
    {
        Bv::Log::Out() << "[V] Reusing cached material shader for material '" << Text(name) << "'.\n";
        SetMaterialShader(cached);
        return true;
    }
    nGPUMaterialShader* shader = renderer->NewMaterialShader();
    if (!shader)
    {
        // A material without its shader would report success and draw
        // nothing: fail it, so the factory falls back to the missing one.
        Bv::Log::Error() << "Failed to allocate material shader for '" << Text(name) << "'.\n";
        return false;
    }
    SetMaterialShader(shader);
    if (!shader->CreateVariants(factory, program, flags))
    {
        SetMaterialShader(nullptr);
        return false;
    }
    return true;
}
