/*
 * Adds particle models to the cached graphic factory. Each model is read from its file into a
 * cache keyed by path. The count and purge figures add the models' cache to the base cache's. A
 * failed read caches nothing.
 */
#include "scene/nSceneGraphicResourceFactory.h"

#include <new>

#include "core/nMetaFile.h"

bool LoadParticleModelFromFile(const char* path, nParticleModel& model)
{
    nMetaFile file;
    if (!path || !nMetaFile::Load(path, file, true))
        return false;
    const nList<nMetaTag*>::Node* head = file.GetRoots().GetHead();
    // Only the first root tag is read as the model; an empty file or a null first tag gives false.
    return head && head->value && model.FromMetaTag(*head->value);
}

nSceneGraphicResourceFactory::~nSceneGraphicResourceFactory()
{
    m_models.Clear();
}

nParticleModel* nSceneGraphicResourceFactory::LoadParticleModel(const char* path)
{
    if (!path || !*path)
        return nullptr;
    if (nParticleModel* found = m_models.Find(path))
        return found;
    nParticleModel* model = new (std::nothrow) nParticleModel;
    if (!model)
        return nullptr;
    // The name comes first: an embedded material is named after it.
    model->SetName(path);
    // The model stays only if both the read and the insert succeed; otherwise it is deleted here,
    // so a caller never gets a model the cache does not hold.
    if (!LoadParticleModelFromFile(path, *model) || !m_models.Insert(model, path))
    {
        delete model;
        return nullptr;
    }
    return model;
}

int32_t nSceneGraphicResourceFactory::GetCount()
{
    return nCachedGraphicResourceFactory::GetCount() + m_models.GetCount();
}

int32_t nSceneGraphicResourceFactory::Purge()
{
    return nCachedGraphicResourceFactory::Purge() + m_models.Purge();
}
