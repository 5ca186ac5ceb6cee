#pragma once
// A scene of the script runtime's makers in a real VM, bound as "g_scene",
// scene files read through the test mounts ("@test/"), and the item probes
// installed; with a Bullet world when asked. The scene natives' tests build
// their stages on it.

#include <gtest/gtest.h>

#include <optional>

#include "InstalledFileAccess.h"
#include "ItemProbes.h"
#include "NativeTestSupport.h"
#include "ScriptHarness.h"
#include "physics/nBulletWorld.h"
#include "platform/Platform.h"
#include "platform/io/FileSystemAccess.h"
#include "scene/SceneServices.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/base/ObjectType.h"

namespace zztest {

struct ScriptSceneStage
{
    enum class Physics
    {
        None,
        Bullet,
    };

    explicit ScriptSceneStage(Physics physics)
    {
        // The stage leaves the tests after it the access it found.
        m_fileAccess.emplace(kPlatformMounts);
        InstallSceneServices(&makers);
        scene = NewScene("g_scene");
        if (physics == Physics::Bullet)
            scene->SetPhysicWorld(new nBulletWorld);
        InstallItemProbes(h);
    }
    virtual ~ScriptSceneStage()
    {
        // The scenes go while the VM is open; the VM before the makers.
        for (nScene* made : m_scenes)
            nSharedObject::Release(made);
        h.vm->Close();
        InstallSceneServices(nullptr);
        m_fileAccess.reset();
    }
    ScriptSceneStage(const ScriptSceneStage&) = delete;
    ScriptSceneStage& operator=(const ScriptSceneStage&) = delete;

    // Another scene the stage holds until it ends, bound to slot.
    nScene* NewScene(const char* slot)
    {
        nScene* made = new nScene(h.vm);
        made->AddRef();
        m_scenes.push_back(made);
        EXPECT_TRUE(BindReference<objectTypeScene3d>(h, slot, made));
        return made;
    }
    // Lets a scene of the stage go before the stage ends.
    void Drop(nScene* made)
    {
        std::erase(m_scenes, made);
        nSharedObject::Release(made);
    }
    nMItem* Find(const char* path) { return scene->FindItem(nullptr, path); }

    ScriptSceneSubsystems makers;
    ScriptHarness h;
    nScene* scene = nullptr;

private:
    std::optional<InstalledFileAccess> m_fileAccess;
    std::vector<nScene*> m_scenes;
};

} // namespace zztest
