#pragma once
// The session's renderer factory: every resource is loaded once per
// normalised path and shared. A fallback result is filed under the path that
// was asked for as well as its own name, so asking again for a missing file
// finds it instead of reading two files and growing the cache each time.

#include "resources/nResourceCache.h"
#include "video/nRenderData.h"
#include "video/nRenderResourceFactory.h"

class nCachedRendererResourceFactory : public nRendererResourceFactory
{
public:
    explicit nCachedRendererResourceFactory(nRenderer* renderer) : nRendererResourceFactory(renderer) {}
    ~nCachedRendererResourceFactory() override;

    nRenderGeometry* LoadGeometry(const char* path, bool bypassCache, nRenderGeometry* target) override;
    nRenderMaterial* LoadMaterial(const char* path, bool bypassCache, nRenderMaterial* target) override;
    nRenderTexture* LoadTexture(const char* path, bool bypassCache, nRenderTexture* target) override;
    nRenderShader* LoadShader(const char* path, bool bypassCache, nRenderShader* target) override;
    // One line per cached resource: geometry, materials, textures, shaders.
    void Dump() override;
    int32_t GetCount() override;
    // Repeats until a pass drops nothing: dropping a material can leave its
    // textures held by the cache alone.
    int32_t Purge() override;

    const nResourceCache<nRenderGeometry>& GetGeometryCache() const { return m_geometry; }
    const nResourceCache<nRenderMaterial>& GetMaterialCache() const { return m_materials; }
    const nResourceCache<nRenderTexture>& GetTextureCache() const { return m_textures; }
    const nResourceCache<nRenderShader>& GetShaderCache() const { return m_shaders; }

private:
    template <class T, class Loader>
    T* LoadCached(nResourceCache<T>& cache, const char* path, bool bypassCache, T* target, Loader load);

    nResourceCache<nRenderGeometry> m_geometry;
    nResourceCache<nRenderMaterial> m_materials;
    nResourceCache<nRenderTexture> m_textures;
    nResourceCache<nRenderShader> m_shaders;
};
