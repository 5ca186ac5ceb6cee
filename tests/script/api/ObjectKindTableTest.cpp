// One row per kind: the name, the word scripts test references against, the
// death rule and the managed rule, each checked against what a VM carrying
// the whole API does with a reference of that kind when the engine lets the
// object go.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "core/nMetaFile.h"
#include "core/nSharedObject.h"
#include "scene/nAutomationSourceGroup.h"
#include "scene/nGroup.h"
#include "scene/nMotion.h"
#include "scene/nScene.h"
#include "script/EngineKinds.h"
#include "script/nCObject.h"
#include "video/nRasterFont.h"

using zztest::ScriptHarness;

namespace {

// Pushes a reference to the object into "r"; returns how the engine lets
// the object go (its owner's last count, a delete, its scene's removal).
using EngineDeath = std::function<void()>;
using Holder = std::function<EngineDeath(ScriptHarness&)>;

template <int32_t Type, typename Object>
Holder Released()
{
    return [](ScriptHarness& h) -> EngineDeath {
        Object* object = new Object;
        object->AddRef();
        EXPECT_TRUE(zztest::BindReference<Type>(h, "r", object));
        return [object] { object->Release(); };
    };
}

template <int32_t Type, typename Object>
Holder Deleted()
{
    return [](ScriptHarness& h) -> EngineDeath {
        Object* object = new Object;
        EXPECT_TRUE(zztest::BindReference<Type>(h, "r", object));
        return [object] { delete object; };
    };
}

// A scene member as the kind, removed by its scene.
template <int32_t Type>
Holder RemovedFromScene()
{
    return [](ScriptHarness& h) -> EngineDeath {
        nScene* scene = new nScene(h.vm);
        scene->AddRef();
        zztest::PlainItem* item = new zztest::PlainItem("member");
        scene->AddItem(item, false);
        EXPECT_TRUE(zztest::BindReference<Type>(h, "r", item));
        return [scene, item] {
            scene->DeleteItem(item);
            scene->Release();
        };
    };
}

} // namespace

TEST(ObjectKindTable, EachRowIsWhatScriptsSeeAndHowItsReferencesDie)
{
    struct Case
    {
        int32_t type;
        const char* name;
        const char* published; // null: scripts get no word for the kind
        nReferenceDeath death;
        nManagedLifetime managed;
        Holder hold;           // null: no engine death to follow
    };
    using D = nReferenceDeath;
    using M = nManagedLifetime;
    const Case cases[] = {
        {objectTypeScene3d, "Scene3d", "objectTypeScene", D::SharedDeath, M::Counted,
         [](ScriptHarness& h) -> EngineDeath {
             nScene* scene = new nScene(h.vm);
             scene->AddRef();
             EXPECT_TRUE(zztest::BindReference<objectTypeScene3d>(h, "r", scene));
             return [scene] { scene->Release(); };
         }},
        {objectTypeScene2d, "Scene2d", "objectTypeUI", D::SharedDeath, M::Counted,
         Released<objectTypeScene2d, nSharedObject>()},
        {objectTypeGroup, "Group", "objectTypeGroup", D::SharedDeath, M::Counted,
         [](ScriptHarness& h) -> EngineDeath {
             nGroup* group = new nGroup("crates");
             group->AddRef();
             EXPECT_TRUE(zztest::BindReference<objectTypeGroup>(h, "r", group));
             return [group] { group->Release(); };
         }},
        {objectTypeMotion, "Motion", "objectTypeMotion", D::SharedDeath, M::Counted,
         Released<objectTypeMotion, nMotion>()},
        {objectTypeAutomationSourceGroup, "AutomationSourceGroup", "objectTypeAnimationSourceGroup", D::SharedDeath,
         M::Counted, Released<objectTypeAutomationSourceGroup, nAutomationSourceGroup>()},
        {objectTypeRasterFont, "RasterFont", "objectTypeRasterFont", D::WatchedDeath, M::Deleted,
         Deleted<objectTypeRasterFont, nRasterFont>()},
        {objectTypeMetafile, "Metafile", "objectTypeMetafile", D::WatchedDeath, M::Deleted,
         Deleted<objectTypeMetafile, nMetaFile>()},
        {objectTypeItem, "Item", "objectTypeItem", D::OwnerRemoval, M::NotManaged, RemovedFromScene<objectTypeItem>()},
        {objectTypeEmitter, "Emitter", nullptr, D::OwnerRemoval, M::NotManaged, RemovedFromScene<objectTypeEmitter>()},
        {objectTypeUICursor, "UICursor", "objectTypeUICursor", D::SharedDeath, M::Deleted, nullptr},
        {objectTypeRaytracer, "Raytracer", "objectTypeRaytracer", D::WatchedDeath, M::Deleted, nullptr},
        {objectTypeInputDevice, "InputDevice", "objectTypeHidDevice", D::Counted, M::NotManaged, nullptr},
        {objectTypeResourceSet, "ResourceSet", "objectTypeResourceCache", D::Session, M::NotManaged, nullptr},
        {objectTypeResourceFactories, "ResourceFactories", nullptr, D::Session, M::NotManaged, nullptr},
        {objectTypeDeleted, "Deleted", "objectTypeDeleted", D::NoObject, M::NotManaged, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(ObjectTypeName(c.type), c.name);
        EXPECT_EQ(ReferenceDeath(c.type), c.death);
        EXPECT_EQ(GetManagedLifetime(c.type), c.managed);
        ScriptHarness h;
        // The kind's words, as scripts read them.
        EXPECT_EQ(h.Eval(std::string("EngineType") + c.name), std::to_string(c.type));
        if (c.published)
            EXPECT_EQ(h.Eval(std::string("::") + c.published), std::to_string(c.type));
        else
            EXPECT_EQ(h.Eval(std::string("\"objectType") + c.name + "\" in getroottable()"), "false");
        // A kind the VM deletes gets its deleter from the family that brings it.
        EXPECT_EQ(h.vm->GetDeleter(c.type) != nullptr, c.managed == M::Deleted);
        if (!c.hold)
            continue;
        const uint32_t registered = h.vm->GetReferenceCount();
        const EngineDeath die = c.hold(h);
        ASSERT_TRUE(h.Run("copy <- r;"));
        EXPECT_EQ(h.Eval("r.type()"), std::to_string(c.type));
        die();
        for (const char* slot : {"r", "copy"})
        {
            EXPECT_EQ(h.Eval(std::string(slot) + ".type()"), std::to_string(objectTypeDeleted)) << slot;
            EXPECT_EQ(h.Eval(std::string(slot) + ".isValid()"), "false") << slot;
        }
        EXPECT_EQ(h.vm->GetReferenceCount(), registered);
    }
}

// A value from outside (a script integer, a stored type id) reads as
// Undefined, never past the table.
TEST(ObjectKindTable, ValuesOutsideTheTableReadAsUndefined)
{
    for (int32_t type : {-1, int32_t(objectTypeCount), 1000})
    {
        EXPECT_STREQ(ObjectTypeName(type), "Undefined") << type;
        EXPECT_EQ(ReferenceDeath(type), nReferenceDeath::NoObject) << type;
        EXPECT_EQ(GetManagedLifetime(type), nManagedLifetime::NotManaged) << type;
    }
}
