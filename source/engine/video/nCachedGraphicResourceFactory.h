#pragma once
// The session's CPU resource factory: pictures, geometry, materials and
// shader programs, each loaded once per exact path (case-sensitive) and
// shared. It lives beside the shader programs it reads. Particle models
// belong to the scene library, which overrides LoadParticleModel.

#include "resources/nGeometry.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"
#include "resources/nResourceCache.h"
#include "video/nShader.h"

// Loads the NML file at path and reads its first root tag as a program.
bool LoadShaderFromFile(const char* path, nShader& shader);

class nCachedGraphicResourceFactory : public nGraphicResourceFactory
{
public:
    nCachedGraphicResourceFactory() = default;
    ~nCachedGraphicResourceFactory() override;

    nPicture* LoadPicture(const char* path) override;
    nGeometry* LoadGeometry(const char* path) override;
    nMaterial* LoadMaterial(const char* path) override;
    nShader* LoadShader(const char* path) override;
    nParticleModel* LoadParticleModel(const char* path) override;
    int32_t GetCount() override;
    // One pass: drops every entry that only the cache holds.
    int32_t Purge() override;

    const nResourceCache<nPicture>& GetPictureCache() const { return m_pictures; }

private:
    nResourceCache<nGeometry> m_geometry;
    nResourceCache<nMaterial> m_materials;
    nResourceCache<nShader> m_shaders;
    nResourceCache<nPicture> m_pictures;
};
