// Constraints and instances of the engine's own kinds through the scene
// file's reader and writer: the items a joint holds and the template an
// instance copies travel in the scene's sections, not in the kinds' forms.

#include <gtest/gtest.h>

#include <string>

#include "KindsTestSupport.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "scene/nGroup.h"
#include "scene/nInstance.h"
#include "scene/nItemKinds.h"
#include "scene/nMConstraint.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "scene/nStandardItemKinds.h"

namespace {

// Each test starts with the kind registry holding only the standard kinds, on top of the renderer
// fixture that mounts the test data as "@kinds/".
class KindsSceneFile : public kindstest::RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // Clearing first makes Register run against an empty registry, whatever earlier tests left
        // in it.
        nItemKinds::Clear();
        nStandardItemKinds::Register();
    }
    void TearDown() override
    {
        // Leaves the registry empty for tests that run after this fixture.
        nItemKinds::Clear();
        RendererFixture::TearDown();
    }

    // Prefixes a version tag, parses the text, and loads its Scene tag into a fresh scene with no
    // parent. The steps are checked with EXPECT, not ASSERT, so a failure is reported but the
    // scene is still returned. The no-default-camera flag keeps the loaded items to those the text
    // names.
    static nSharedPtr<nScene> Read(const std::string& text)
    {
        nSharedPtr<nScene> scene(new nScene(nullptr));
        const std::string document = "<Version=1.0>\n" + text;
        nMetaFile file;
        EXPECT_TRUE(nMetaFile::Parse(document.c_str(), int(document.size()), file));
        EXPECT_TRUE(LoadSceneFromNml(SceneLoadAll, SceneLoadNoDefaultCamera, scene.Get(), file.GetTag("Scene"), nullptr));
        return scene;
    }
    // Saves the scene as the file's only root and writes it to text. The round trips below compare
    // this text exactly.
    static std::string Write(const nScene* scene)
    {
        nMetaFile file;
        file.GetRoots().InsertAfter(SaveSceneToNml(scene), nullptr);
        std::string text;
        nMetaFile::Write(text, file);
        return text;
    }
    // Linear search in scene order. With duplicate names the first match wins; with no match it
    // returns nullptr.
    static nMItem* Named(const nScene* scene, const char* name)
    {
        for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
        {
            if (node->value->GetName() == name)
                return node->value;
        }
        return nullptr;
    }
    // Counts every item with the name, so a doubled template load would show up as 2.
    static int Count(const nScene* scene, const char* name)
    {
        int count = 0;
        for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
            count += node->value->GetName() == name ? 1 : 0;
        return count;
    }
    // The names of the items a scene's joint holds ("-" for none).
    static std::string Held(const nScene* scene, const char* joint)
    {
        // Kept apart from "- -", so a missing joint can't pass as a joint that holds nothing.
        nMItem* item = Named(scene, joint);
        if (!item)
            return "no joint";
        nMItem* a = nullptr;
        nMItem* b = nullptr;
        item->GetConstrainedItems(a, b);
        auto name = [](nMItem* m) { return m ? std::string(m->GetName().GetText()) : std::string("-"); };
        return name(a) + " " + name(b);
    }
};

std::string Object(const char* name, int uid)
{
    // The UId is what the Constraints section refers to.
    return std::string("<MObject=<MItem=<Id=\"") + name + "\"><UId=" + std::to_string(uid) + "><Active>>>";
}

std::string Joint(const char* name, int uid)
{
    return std::string("<MConstraint=<MItem=<Id=\"") + name + "\"><UId=" + std::to_string(uid) +
           "><Active>><Constraint=<Type=\"Hinge\">>>";
}

// Each row loads a hinge between Arm (UId 5) and Base (UId 9), checks which items it holds, writes
// the scene, reads it back and writes it again. The "unknown uid" row names UId 1234, which
// matches no item, so only the first slot is filled: "Arm -".
TEST_F(KindsSceneFile, ConstraintsKeepTheirItemsThroughReadAndWrite)
{
    const struct
    {
        const char* name;
        const char* links; // the Constraint entry's item tags
        const char* held;
    } table[] = {
        {"both", "<UidA=5><UidB=9>", "Arm Base"},
        {"first only", "<UidA=9>", "Base -"},
        {"second only", "<UidB=5>", "- Arm"},
        {"none", "", "- -"},
        {"unknown uid", "<UidA=5><UidB=1234>", "Arm -"},
    };
    for (const auto& row : table)
    {
        const std::string text = "<Scene=<Items=" + Object("Arm", 5) + Object("Base", 9) + Joint("Hinge", 3) +
                                 "><Constraints=<Constraint=<Uid=3>" + row.links + ">>>";
        nSharedPtr<nScene> loaded = Read(text);
        EXPECT_EQ(Held(loaded.Get(), "Hinge"), row.held) << row.name;
        // The joint's description names the same items, so a set-up joint
        // binds their bodies.
        auto* joint = dynamic_cast<nMConstraint*>(Named(loaded.Get(), "Hinge"));
        ASSERT_NE(joint, nullptr) << row.name;
        nMItem* a = nullptr;
        nMItem* b = nullptr;
        joint->GetConstrainedItems(a, b);
        // The description stores physic owners, so the held items are cast to compare. An empty
        // slot must be nullptr on both sides.
        EXPECT_EQ(joint->GetDescription().itemA.Get(), static_cast<nIPhysicOwner*>(a)) << row.name;
        EXPECT_EQ(joint->GetDescription().itemB.Get(), static_cast<nIPhysicOwner*>(b)) << row.name;
        EXPECT_EQ(joint->GetDescription().type, nPhysicConstraintType::Hinge) << row.name;

        const std::string written = Write(loaded.Get());
        nSharedPtr<nScene> again = Read(written);
        EXPECT_EQ(Held(again.Get(), "Hinge"), row.held) << row.name << "\n" << written;
        // Writing the reread scene must give the same text, so the written form is stable after
        // one round trip.
        EXPECT_EQ(Write(again.Get()), written) << row.name;
    }
}

// After Base is deleted, the joint keeps only Arm. The writer must then emit UidA alone, and
// reading that text must give "Arm -" again.
TEST_F(KindsSceneFile, AJointWhoseItemWentWritesOnlyTheOneLeft)
{
    nSharedPtr<nScene> scene = Read("<Scene=<Items=" + Object("Arm", 5) + Object("Base", 9) + Joint("Hinge", 3) +
                                    "><Constraints=<Constraint=<Uid=3><UidA=5><UidB=9>>>>");
    scene->DeleteItem(Named(scene.Get(), "Base"));
    EXPECT_EQ(Held(scene.Get(), "Hinge"), "Arm -");
    const std::string written = Write(scene.Get());
    EXPECT_NE(written.find("UidA"), std::string::npos) << written;
    EXPECT_EQ(written.find("UidB"), std::string::npos) << written;
    EXPECT_EQ(Held(Read(written).Get(), "Hinge"), "Arm -");
}

std::string Instance(const char* name, int uid, const char* path, bool doNotParent)
{
    // Every instance sits at x = 10; the template path and the DoNotParent flag are what vary.
    return std::string("<Instance=<MItem=<Id=\"") + name + "\"><UId=" + std::to_string(uid) +
           "><Active>><Item=<Position=<X=10><Y=0><Z=0>>><Template=\"" + path + "\">" +
           (doNotParent ? "<DoNotParent=True>" : "") + ">";
}

// Runs once parented and once placed at the instance's matrix without a parent.
TEST_F(KindsSceneFile, InstancesLoadTheirTemplateThroughTheReaderAndWriteOnlyThemselves)
{
    const char* const path = "@kinds/templates/plain.nms";
    for (const bool doNotParent : {false, true})
    {
        SCOPED_TRACE(doNotParent ? "placed once" : "parented");
        // A camera of its own: the template load would add a default one.
        nSharedPtr<nScene> scene = Read("<Scene=<Items=" + Instance("Room", 1, path, doNotParent) +
                                        "<MCamera=<MItem=<Id=\"Eye\"><UId=2><Active>><Camera=<ZNear=1>>>>"
                                        "<CurrentCamera=\"Eye\">>");
        // Named before SetupInstances, so the later check can show that loading the template does
        // not rename the host scene.
        scene->SetName("host");
        nMItem* room = Named(scene.Get(), "Room");
        ASSERT_NE(dynamic_cast<nInstance*>(room), nullptr);
        EXPECT_EQ(room->GetTemplate(), nString(path));
        EXPECT_EQ(room->GetDoNotParent(), doNotParent);

        // Loads the template into the scene. Its two items, Crate and Lid, are added to the scene
        // and to a group named by the template path.
        scene->SetupInstances();
        EXPECT_STREQ(scene->GetName().GetText(), "host");
        nGroup* group = room->GetInstancedGroup();
        ASSERT_NE(group, nullptr);
        EXPECT_STREQ(group->GetName().GetText(), path);
        EXPECT_EQ(group->GetMembers().GetCount(), 2u);
        nMItem* crate = Named(scene.Get(), "Crate");
        nMItem* lid = Named(scene.Get(), "Lid");
        ASSERT_NE(crate, nullptr);
        ASSERT_NE(lid, nullptr);
        // The template's own link stays; its top item hangs under the
        // instance unless placed once at the instance's matrix.
        EXPECT_EQ(lid->GetItem()->GetParent(), crate->GetItem());
        EXPECT_EQ(crate->GetItem()->GetParent(), doNotParent ? nullptr : room->GetItem());
        // Both modes place Crate at the instance's x = 10.
        EXPECT_FLOAT_EQ(crate->GetItem()->GetMatrix().GetPosition().x, 10.0f);

        const std::string written = Write(scene.Get());
        // The written text keeps only the instance and its template path, never the template's
        // items. Reading it and setting up again must give exactly one Crate.
        EXPECT_EQ(written.find("Crate"), std::string::npos) << written;
        EXPECT_NE(written.find(path), std::string::npos) << written;
        nSharedPtr<nScene> again = Read(written);
        again->SetupInstances();
        EXPECT_EQ(Count(again.Get(), "Crate"), 1);
        EXPECT_EQ(Named(again.Get(), "Room")->GetDoNotParent(), doNotParent);
        EXPECT_EQ(Write(again.Get()), written);
    }
}

} // namespace
