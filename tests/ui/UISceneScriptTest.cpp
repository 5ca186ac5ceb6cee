/*
 * Checks that script units attached to a UI scene's scripted object hear the scene's events,
 * survive a save and load, and that the UI broadcaster reports item additions. The fixture gives
 * each test a script harness whose global `log` collects what the units write. `takeLog()` drains
 * that log into one string. `AddUnit` points a unit at `@uitest/scene_events.nut` with a class and
 * a `tag` parameter and sets it up. Each test then compares `Log()` with the events it expects in
 * call order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/InstalledFileAccess.h"
#include "../support/ScriptHarness.h"
#include "core/nMetaTag.h"
#include "platform/io/FileSystemAccess.h"
#include "ui/nUIListener.h"
#include "ui/nUIScene.h"
#include "ui/nUISceneFile.h"
#include "ui/nUISceneScriptUnit.h"
#include "ui/nUISprite.h"

namespace {

class UISceneScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mount lives in the platform file system rather than the fixture, so the static flag
        // limits it to the first test that runs in the process.
        static bool mounted = false;
        if (!mounted)
        {
            mounted = true;
            Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/ui"), "@uitest/");
        }
        // `takeLog` joins entries with "|", so ["a Setup", "b Setup"] comes back as "a Setup|b
        // Setup". It also empties the log, so each `Log()` call sees only what happened since the
        // last one.
        ASSERT_TRUE(
            harness.Run("log <- [];"
                        "function takeLog() { local t = \"\"; foreach (i, l in log) t += (i ? \"|\" : \"\") + l;"
                        " log.clear(); return t; }"));
    }

    void AddUnit(nUIScene& scene, const char* className, const char* tag)
    {
        nScriptUnit* unit = scene.GetScriptedObject()->AddScriptUnit(scene.GetScriptedObject()->CreateScriptUnit());
        ASSERT_NE(unit, nullptr);
        unit->SetScriptPath("@uitest/scene_events.nut");
        unit->SetClassName(className);
        unit->AddParameter("tag", nVariant(tag));
        // A unit whose script path or class does not set up fails the test here, before any events
        // are sent.
        ASSERT_TRUE(unit->Setup());
    }
    std::string Log() { return harness.Eval("takeLog()"); }

    // The harness reads through the platform's mounts; what was installed
    // before comes back when the test ends.
    zztest::InstalledFileAccess fileAccess{zztest::kPlatformMounts};
    zztest::ScriptHarness harness;
};

TEST_F(UISceneScripts, UnitsReceiveTheSceneEventsInOrder)
{
    nSharedPtr<nUIScene> scene(new nUIScene(harness.vm));
    AddUnit(*scene, "SceneEvents", "a");
    AddUnit(*scene, "QuietEvents", "b");
    scene->OnSetup();
    scene->OnReset();
    scene->Update();
    // Both units log Setup, but only the `SceneEvents` unit logs Reset and Update. The
    // `QuietEvents` class is expected to answer Setup and Delete only.
    EXPECT_EQ(Log(), "a Setup true|b Setup true|a Reset|a Update");
    scene->Clear();
    EXPECT_EQ(Log(), "a Delete|b Delete");
    scene = nullptr;
    // Dropping the last reference destroys the scene, and the test requires each unit to log
    // Delete again then.
    EXPECT_EQ(Log(), "a Delete|b Delete") << "the destructor clears once more";

    // Without a VM nothing is called and nothing breaks.
    nSharedPtr<nUIScene> silent(new nUIScene(nullptr));
    ASSERT_NE(silent->GetScriptedObject(), nullptr);
    silent->OnSetup();
    silent->Update();
    EXPECT_EQ(Log(), "");
}

TEST_F(UISceneScripts, StoredScenesKeepTheirUnits)
{
    nSharedPtr<nUIScene> scene(new nUIScene(harness.vm));
    AddUnit(*scene, "SceneEvents", "a");
    // A null filter saves the whole scene, including its `ScriptedObject` tag. An item list, even
    // an empty one, saves those items and nothing else.
    std::unique_ptr<nMetaTag> stored(SaveUISceneToNml(scene.Get(), nullptr));
    ASSERT_NE(stored->FindChild("ScriptedObject"), nullptr);
    const std::vector<const nUIItem*> none;
    std::unique_ptr<nMetaTag> filtered(SaveUISceneToNml(scene.Get(), &none));
    EXPECT_EQ(filtered->FindChild("ScriptedObject"), nullptr) << "a filtered save holds items only";

    // Read back, as a scripted object and as a bare unit.
    nMetaTag bare("UIScene");
    // `bare` holds the first unit tag directly under a `UIScene` root with no `ScriptedObject`
    // around it. The loader must accept both shapes.
    bare.AddChild(stored->FindChild("ScriptedObject")->GetChildren().GetHead()->value->Clone());
    for (const nMetaTag* root : std::vector<const nMetaTag*>{stored.get(), &bare})
    {
        nSharedPtr<nUIScene> loaded(new nUIScene(harness.vm));
        ASSERT_TRUE(LoadUISceneFromNml(loaded.Get(), root));
        EXPECT_EQ(loaded->GetScriptedObject()->GetScriptUnits().GetCount(), 1);
        loaded->OnSetup();
        EXPECT_EQ(Log(), "a Setup true");
        loaded = nullptr;
        // Drains the Delete entries from destroying `loaded`, so the next pass starts with an
        // empty log.
        Log();
    }
    // Neither root shape may leave the loader reporting an unknown tag.
    EXPECT_FALSE(harness.log.Has("Unknown tag"));
}

class RecordingListener : public nUIListener
{
public:
    void OnUIMessage(nUIMessage message, nUIScene* scene, void* item) override
    {
        // `inScene` is read while the message is being sent, so it shows whether the item was
        // already in the scene at that moment.
        messages.push_back({message, scene, item, scene->ContainsItem(static_cast<nUIItem*>(item))});
    }
    struct Message
    {
        nUIMessage message;
        nUIScene* scene;
        void* item;
        bool inScene;
    };
    std::vector<Message> messages;
};

TEST(UIListeners, AddingAnItemIsAnnouncedBeforeAndAfter)
{
    RecordingListener listener;
    ASSERT_TRUE(GetUIBroadcaster().AddListener(&listener));
    nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
    nUISprite* sprite = new nUISprite("s", nullptr, nullptr);
    scene->AddItem(sprite);
    GetUIBroadcaster().RemoveListener(&listener);
    // This add happens after the listener is removed, so it must add nothing to `messages`. That
    // is why exactly two messages are expected, both about `sprite`.
    scene->AddItem(new nUISprite("t", nullptr, nullptr));
    ASSERT_EQ(listener.messages.size(), 2u);
    EXPECT_EQ(listener.messages[0].message, UIMessageAddingItem);
    EXPECT_FALSE(listener.messages[0].inScene);
    EXPECT_EQ(listener.messages[1].message, UIMessageItemAdded);
    EXPECT_TRUE(listener.messages[1].inScene);
    for (const RecordingListener::Message& m : listener.messages)
    {
        EXPECT_EQ(m.scene, scene.Get());
        EXPECT_EQ(m.item, static_cast<void*>(sprite));
    }
}

} // namespace
