/*
 * Shared loading for renderer-side geometries, materials, textures and shaders. Each Run*Loader
 * goes through RunLoader, which normalises the path into a key, brackets the work with the event
 * sink's begin and end calls, and fills either the caller's target or a new object from the
 * renderer. The Fill* helpers read the CPU form and hand it to the object's Setup or Load.
 * Materials, shaders and textures that cannot be read fall back to the built-in files.
 * nRendererResourceFactory makes its objects on its renderer and loads without a cache.
 */
#include "video/nRenderResourceFactory.h"

#include "core/nMakeShared.h"
#include "core/nMetaFile.h"
#include "core/nString.h"
#include "resources/PictureCodec.h"
#include "resources/nGeometry.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"
#include "resources/nTextureParm.h"
#include "video/nRenderData.h"
#include "video/nRenderer.h"
#include "video/nShader.h"
#include "video/nShaderTree.h"
#include "video/nShaderTreeCompiler.h"

const char* const kMissingMaterialPath = "@core/builtin/material/missing.nmm";
const char* const kMissingShaderPath = "@core/builtin/shader/missing_shader.nsa";
const char* const kMissingTexturePath = "@core/builtin/maps/missing_texture.png";

namespace {

const nMetaTag* FirstRoot(const nMetaFile& file)
{
    // Returns null when the file has no roots.
    const nList<nMetaTag*>::Node* head = file.GetRoots().GetHead();
    return head ? head->value : nullptr;
}

bool FillGeometry(nRenderResourceFactory* factory, const nString& key, nRenderGeometry& target)
{
    nGeometry geometry;
    geometry.name = key;
    // Geometry has no built-in fallback, so an unreadable file fails the load.
    if (!LoadGeometryFromFile(key.GetText(), geometry))
        return false;
    // The name is set again after the read, so Setup sees the normalised key whatever the read
    // left in it.
    geometry.name = key;
    return target.Setup(factory, geometry);
}

bool FillMaterial(nRenderResourceFactory* factory, const nString& key, nRenderMaterial& target)
{
    nMaterial material;
    material.name = key;
    if (!LoadMaterialFromFile(key.GetText(), material))
    {
        // The material is reset first so nothing from the failed read mixes into the built-in
        // material. Either way the name is the key, so the fallback is stored under the path that
        // was asked for.
        material.Reset();
        material.name = key;
        if (!LoadMaterialFromFile(kMissingMaterialPath, material))
            return false;
    }
    material.name = key;
    if (target.Load(factory, material))
        return true;
    // A material whose programs do not build draws as the missing one: the
    // session goes on and the gap shows.
    nMaterial fallback;
    if (!LoadMaterialFromFile(kMissingMaterialPath, fallback))
        return false;
    fallback.name = key;
    return target.Load(factory, fallback);
}

bool FillShader(nRenderResourceFactory* factory, const nString& key, nRenderShader& target)
{
    nMetaFile file;
    if (!nMetaFile::Load(key.GetText(), file, true))
    {
        file.Clear();
        if (!nMetaFile::Load(kMissingShaderPath, file, true))
            return false;
    }
    nShader program;
    program.SetName(key);
    const nMetaTag* shaderTag = nullptr;
    // A root tag named Shader holds a ready program; otherwise the first root is read as a shader
    // tree and compiled into the program.
    for (const nList<nMetaTag*>::Node* node = file.GetRoots().GetHead(); node; node = node->next)
    {
        if (node->value && node->value->GetName() == "Shader")
        {
            shaderTag = node->value;
            break;
        }
    }
    if (shaderTag)
    {
        if (!program.FromMetaTag(*shaderTag))
            return false;
    }
    else
    {
        const nMetaTag* root = FirstRoot(file);
        if (!root)
            return false;
        nSharedPtr<nShaderTree> tree(new nShaderTree());
        if (!tree->FromMetaTag(*root) || !CompileShaderTree(*tree, program))
            return false;
    }
    return target.Setup(factory, program);
}

bool FillTexture(const nString& key, nRenderTexture& target)
{
    // Sampling parameters from the side file; defaults when there is none.
    nMetaFile parmFile;
    // Parameters are read before the pixels, so ApplyToPicture can shape the picture before it is
    // uploaded.
    if (nMetaFile::Load(GetTextureParmPath(key.GetText()).GetText(), parmFile, false))
    {
        if (const nMetaTag* root = FirstRoot(parmFile))
            target.parameters.FromMetaTag(*root);
    }

    // The renderer's native loader is tried first. Only when it declines is the file decoded as a
    // picture, falling back to the built-in texture, then converted to RGBA8 and uploaded.
    if (!target.LoadFromFile(key.GetText()))
    {
        nSharedPtr<nPicture> picture(new nPicture());
        if (!LoadPictureFile(key.GetText(), *picture))
        {
            picture->Reset();
            if (!LoadPictureFile(kMissingTexturePath, *picture))
                return false;
        }
        if (!picture->Convert(nPictureFormat::RGBA8))
            return false;
        target.parameters.ApplyToPicture(*picture);
        if (!nRenderTexture::CreateFromPicture(target, *picture))
            return false;
    }
    // This is applied on both paths, once the texture exists.
    target.parameters.ApplyToTexture(target);
    return true;
}

template <class T, class NewFn, class FillFn>
T* RunLoader(nIResourceFactoryEvent* event, const char* path, T* target, NewFn makeNew, FillFn fill)
{
    // A null path returns before any event call, so the begin and end calls stay paired.
    if (!path)
        return nullptr;
    nString key(path);
    key.NormalizePath();
    if (event)
    {
        event->OnLoadBegin();
        event->OnLoadProgress(nString::Format("Loading resource '%s'...", key.GetText()).GetText(), -1.0f);
    }
    // A null from makeNew skips filling and returns null.
    T* object = target ? target : makeNew();
    // Only an object made here is deleted on failure; a caller's target is returned whether or not
    // filling succeeded.
    if (object && !fill(key, *object) && object != target)
    {
        nReleaseFresh(object);
        object = nullptr;
    }
    if (event)
        event->OnLoadEnd();
    return object;
}

} // namespace

nRenderGeometry* nRenderResourceFactory::RunGeometryLoader(const char* path, nRenderGeometry* target)
{
    return RunLoader<nRenderGeometry>(
        m_event.Get(), path, target, [this] { return NewGeometry(); },
        [this](const nString& key, nRenderGeometry& object) { return FillGeometry(this, key, object); });
}

nRenderMaterial* nRenderResourceFactory::RunMaterialLoader(const char* path, nRenderMaterial* target)
{
    return RunLoader<nRenderMaterial>(
        m_event.Get(), path, target, [this] { return NewMaterial(); },
        [this](const nString& key, nRenderMaterial& object) { return FillMaterial(this, key, object); });
}

nRenderTexture* nRenderResourceFactory::RunTextureLoader(const char* path, nRenderTexture* target)
{
    return RunLoader<nRenderTexture>(
        m_event.Get(), path, target, [this] { return NewTexture(); },
        [](const nString& key, nRenderTexture& object) { return FillTexture(key, object); });
}

nRenderShader* nRenderResourceFactory::RunShaderLoader(const char* path, nRenderShader* target)
{
    return RunLoader<nRenderShader>(
        m_event.Get(), path, target, [this] { return NewShader(); },
        [this](const nString& key, nRenderShader& object) { return FillShader(this, key, object); });
}

nRenderGeometry* nRendererResourceFactory::NewGeometry()
{
    // Returns null without a renderer, which makes every load of this factory return null.
    return m_renderer ? m_renderer->NewGeometry(nullptr) : nullptr;
}

nRenderMaterial* nRendererResourceFactory::NewMaterial()
{
    return m_renderer ? m_renderer->NewMaterial(nullptr) : nullptr;
}

nRenderTexture* nRendererResourceFactory::NewTexture()
{
    return m_renderer ? m_renderer->NewTexture(nullptr) : nullptr;
}

nRenderShader* nRendererResourceFactory::NewShader()
{
    return m_renderer ? m_renderer->NewShader(nullptr) : nullptr;
}

nRenderGeometry* nRendererResourceFactory::LoadGeometry(const char* path, bool, nRenderGeometry* target)
{
    // There is no cache, so the bypass flag has no effect and each call reads the file anew.
    return RunGeometryLoader(path, target);
}

nRenderMaterial* nRendererResourceFactory::LoadMaterial(const char* path, bool, nRenderMaterial* target)
{
    return RunMaterialLoader(path, target);
}

nRenderTexture* nRendererResourceFactory::LoadTexture(const char* path, bool, nRenderTexture* target)
{
    return RunTextureLoader(path, target);
}

nRenderShader* nRendererResourceFactory::LoadShader(const char* path, bool, nRenderShader* target)
{
    return RunShaderLoader(path, target);
}
