/*
 * Geometry, materials, textures and shaders load through one template. It looks up a normalised
 * form of the path first, and files a fresh result under both its own name and that key. A
 * bypassCache request or a target skips the cache for both lookup and filing. Purge repeats until
 * a pass drops nothing.
 */
#include "video/nCachedRendererResourceFactory.h"

#include "core/Log.h"
#include "core/nMakeShared.h"

nCachedRendererResourceFactory::~nCachedRendererResourceFactory()
{
    // Materials and geometry hold textures and other geometry: release the
    // holders first so every entry goes in one pass.
    m_geometry.Clear();
    m_materials.Clear();
    m_textures.Clear();
    m_shaders.Clear();
}

template <class T, class Loader>
T* nCachedRendererResourceFactory::LoadCached(nResourceCache<T>& cache, const char* path, bool bypassCache, T* target,
                                              Loader load)
{
    if (!path)
        return nullptr;
    // Loading into a target, or bypassing, neither finds nor files anything, and the result goes
    // only to the caller.
    const bool useCache = !bypassCache && !target;
    nString key;
    if (useCache)
    {
        // Most paths arrive already normal: those are looked up without a copy.
        const bool normal = nString::IsNormalPath(path);
        if (!normal)
        {
            key = path;
            key.NormalizePath();
        }
        if (T* found = cache.Find(normal ? path : key.GetText()))
            return found;
        // After a miss the key must hold the path, because the insert below files the result under
        // it.
        if (normal)
            key = path;
    }
    // The loader gets the path as given, not the normalised key.
    T* result = load(path, target);
    // One entry under two names, the result's own and the requested key.
    if (useCache && result && !cache.Insert(result, result->name.GetText(), key.GetText()))
    {
        // Out of memory for the cache entry: the fresh object has no owner.
        nReleaseFresh(result);
        return nullptr;
    }
    return result;
}

nRenderGeometry* nCachedRendererResourceFactory::LoadGeometry(const char* path, bool bypassCache, nRenderGeometry* target)
{
    return LoadCached(m_geometry, path, bypassCache, target,
                      [this](const char* p, nRenderGeometry* t) { return RunGeometryLoader(p, t); });
}

nRenderMaterial* nCachedRendererResourceFactory::LoadMaterial(const char* path, bool bypassCache, nRenderMaterial* target)
{
    return LoadCached(m_materials, path, bypassCache, target,
                      [this](const char* p, nRenderMaterial* t) { return RunMaterialLoader(p, t); });
}

nRenderTexture* nCachedRendererResourceFactory::LoadTexture(const char* path, bool bypassCache, nRenderTexture* target)
{
    return LoadCached(m_textures, path, bypassCache, target,
                      [this](const char* p, nRenderTexture* t) { return RunTextureLoader(p, t); });
}

nRenderShader* nCachedRendererResourceFactory::LoadShader(const char* path, bool bypassCache, nRenderShader* target)
{
    return LoadCached(m_shaders, path, bypassCache, target,
                      [this](const char* p, nRenderShader* t) { return RunShaderLoader(p, t); });
}

namespace {

template <class T>
void DumpCache(const nResourceCache<T>& cache)
{
    for (auto* node = cache.GetList().GetHead(); node; node = node->next)
    {
        // Empty slots are skipped; each line gives a resource's name and reference count.
        if (!node->value)
            continue;
        Bv::Log::Out() << "[V] " << "- " << node->value->name << " (refcount=" << node->value->GetRefCount() << ")"
                               << "\n";
    }
}

} // namespace

void nCachedRendererResourceFactory::Dump()
{
    DumpCache(m_geometry);
    DumpCache(m_materials);
    DumpCache(m_textures);
    DumpCache(m_shaders);
}

int32_t nCachedRendererResourceFactory::GetCount()
{
    return m_geometry.GetCount() + m_materials.GetCount() + m_textures.GetCount() + m_shaders.GetCount();
}

int32_t nCachedRendererResourceFactory::Purge()
{
    int32_t total = 0;
    // Loops while any pass drops something and returns the total over all passes.
    for (;;)
    {
        const int32_t pass = m_geometry.Purge() + m_materials.Purge() + m_textures.Purge() + m_shaders.Purge();
        if (pass == 0)
            return total;
        total += pass;
    }
}
