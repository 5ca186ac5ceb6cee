#pragma once
// The session's CPU resource factory with particle models: the video
// library's cached factory cannot read them, since they live up here.

#include "resources/nResourceCache.h"
#include "scene/nParticleModel.h"
#include "video/nCachedGraphicResourceFactory.h"

// Loads the NML file at path and reads its first root tag as a model.
bool LoadParticleModelFromFile(const char* path, nParticleModel& model);

class nSceneGraphicResourceFactory : public nCachedGraphicResourceFactory
{
public:
    nSceneGraphicResourceFactory() = default;
    ~nSceneGraphicResourceFactory() override;

    // Once per exact path (case-sensitive); a model whose read fails is
    // deleted and not cached, so the next request tries the file again.
    nParticleModel* LoadParticleModel(const char* path) override;
    int32_t GetCount() override;
    int32_t Purge() override;

private:
    nResourceCache<nParticleModel> m_models;
};
