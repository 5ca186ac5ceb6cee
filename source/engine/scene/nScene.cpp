#include "scene/nScene.h"

#include "physics/nPhysicWorld.h"

nScene::~nScene()
{
    delete m_physicWorld;
}

bool nScene::SetPhysicWorld(nPhysicWorld* world)
{
    if (world != m_physicWorld)
        delete m_physicWorld;
    m_physicWorld = world;
    return OnPhysicWorldChanged();
}

bool LoadSceneFromNml(nScene* scene, const nMetaTag& tag, int32_t mode)
{
    return scene && scene->ReadSceneTag(tag, mode);
}
