/*
 * Exposes the session's resource factories to Squirrel scripts as natives that load pictures,
 * textures, geometry, materials and sounds, create raster fonts and empty textures, and purge
 * caches. Each native takes the factories object as its receiver and picks the graphic, renderer
 * or mixer factory from it. Most loaders answer null when that factory is absent. Shared results
 * pass through Held, so the script's reference keeps its own count beside any cache's, while fonts
 * are made fresh and handed over whole. The table at the end binds each function to its script
 * name and argument mask.
 */
#include "script/api/ResourceFactoryBindings.h"

#include "audio/nSound.h"
#include "core/nString.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nMixerResourceFactory.h"
#include "resources/nPicture.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ApiKinds.h"
#include "script/base/ObjectType.h"
#include "video/nRasterFont.h"
#include "video/nRenderData.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

namespace {

// What a factory returns, cached (the cache holds it) or the caller's own
// (fresh, no count yet): the script's reference takes a count either way,
// so a purge never drops what a script holds and a private load dies with
// its last reference.
template <int32_t Type>
NativeShared<Type> Held(typename NativeKind<Type>::Object* object)
{
    if (object)
        object->AddRef();
    return NativeShared<Type>{object, false};
}

int32_t ResourceFactoryPurge(nResourceFactories& f)
{
    // Sums what the graphic and renderer caches report dropping. An absent factory adds nothing,
    // so with neither present the answer is 0.
    int32_t dropped = 0;
    if (nGraphicResourceFactory* graphic = f.GetGraphicFactory())
        dropped += graphic->Purge();
    if (nRenderResourceFactory* renderer = f.GetRendererFactory())
        dropped += renderer->Purge();
    return dropped;
}

NativeShared<objectTypePicture> ResourceFactoryLoadPicture(nResourceFactories& f, const char* path)
{
    nGraphicResourceFactory* graphic = f.GetGraphicFactory();
    return Held<objectTypePicture>(graphic ? graphic->LoadPicture(path) : nullptr);
}

NativeOwned<objectTypeRasterFont> ResourceFactoryLoadRasterFont(nResourceFactories& f, const char* description,
                                                                const char* page)
{
    // Each call builds a new font outside any cache, so two loads of one description give two
    // independent fonts.
    nRasterFont* font = new nRasterFont;
    // A font whose description fails to load is still the script's, empty.
    font->Load(f.GetRendererFactory(), description, page);
    return {font};
}

NativeShared<objectTypeTexture> ResourceFactoryNewTexture(nResourceFactories& f)
{
    nRenderResourceFactory* renderer = f.GetRendererFactory();
    return Held<objectTypeTexture>(renderer ? renderer->NewTexture() : nullptr);
}

NativeResult<NativeShared<objectTypeTexture>> ResourceFactoryLoadTextureEx(nResourceFactories& f, const char* path,
                                                                           bool bypassCache)
{
    nRenderResourceFactory* renderer = f.GetRendererFactory();
    // Unlike the other loaders, a missing renderer or a missing texture is a script error rather
    // than a null reference. Loading "sky.png" when no such texture exists fails with "Texture
    // 'sky.png' not found."
    nRenderTexture* texture = renderer ? renderer->LoadTexture(path, bypassCache, nullptr) : nullptr;
    if (!texture)
        return NativeFailure{nString::Format("Texture '%s' not found.", path).GetText()};
    return Held<objectTypeTexture>(texture);
}

NativeResult<NativeShared<objectTypeTexture>> ResourceFactoryLoadTexture(nResourceFactories& f, const char* path)
{
    // The plain form always goes through the cache, passing false for the bypass flag.
    return ResourceFactoryLoadTextureEx(f, path, false);
}

// Geometry and materials through the renderer factory, cached or private.
template <int32_t Type, auto Load>
NativeShared<Type> LoadRenderDataEx(nResourceFactories& f, const char* path, bool bypassCache)
{
    // Load is a member pointer on the renderer factory, so one template serves both geometry and
    // materials. Each gets the path, the bypass flag and a null final argument, the same call
    // shape the texture loader uses.
    nRenderResourceFactory* renderer = f.GetRendererFactory();
    return Held<Type>(renderer ? (renderer->*Load)(path, bypassCache, nullptr) : nullptr);
}

template <int32_t Type, auto Load>
NativeShared<Type> LoadRenderData(nResourceFactories& f, const char* path)
{
    return LoadRenderDataEx<Type, Load>(f, path, false);
}

// Named member pointers keep the template arguments in the table below readable; each pairs there
// with its object type.
constexpr auto kGeometry = &nRenderResourceFactory::LoadGeometry;
constexpr auto kMaterial = &nRenderResourceFactory::LoadMaterial;

NativeShared<objectTypeSound> ResourceFactoryLoadSound(nResourceFactories& f, const char* path)
{
    nMixerResourceFactory* mixer = f.GetMixerFactory();
    return Held<objectTypeSound>(mixer ? mixer->LoadSound(path) : nullptr);
}

// Each row names the script function and its argument mask. The leading letters cover the call's
// this and the factories instance, then s for a path or description and b for the cache bypass
// flag. Geometry and material appear twice, as cached and Ex instantiations of the same templates.
const NativeFunctionRow kResourceFactory[] = {
    Native<ResourceFactoryPurge>("ResourceFactoryPurge", ".x"),
    Native<ResourceFactoryLoadPicture>("ResourceFactoryLoadPicture", ".xs"),
    Native<ResourceFactoryLoadRasterFont>("ResourceFactoryLoadRasterFont", ".xss"),
    Native<ResourceFactoryNewTexture>("ResourceFactoryNewTexture", ".x"),
    Native<ResourceFactoryLoadTexture>("ResourceFactoryLoadTexture", ".xs"),
    Native<LoadRenderData<objectTypeGeometry, kGeometry>>("ResourceFactoryLoadGeometry", ".xs"),
    Native<LoadRenderData<objectTypeMaterial, kMaterial>>("ResourceFactoryLoadMaterial", ".xs"),
    Native<ResourceFactoryLoadTextureEx>("ResourceFactoryLoadTextureEx", ".xsb"),
    Native<LoadRenderDataEx<objectTypeGeometry, kGeometry>>("ResourceFactoryLoadGeometryEx", ".xsb"),
    Native<LoadRenderDataEx<objectTypeMaterial, kMaterial>>("ResourceFactoryLoadMaterialEx", ".xsb"),
    Native<ResourceFactoryLoadSound>("ResourceFactoryLoadSound", ".xs"),
};

} // namespace

void RegisterResourceFactoryBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kResourceFactory);
}
