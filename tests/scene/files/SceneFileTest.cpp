// The scene file reader and writer, through hand-written files.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../SceneFakes.h"
#include "../../support/CapturedLog.h"
#include "FileKinds.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "scene/nGroup.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"

namespace {

using filetest::FileKind;
using filetest::FileKinds;

// Exercises the scene NML reader and writer against fixture files under kData and against
// documents built in memory. Each test makes a Loaded harness that owns one reference-counted
// scene, reads a document into it with a load mask and mode, and then inspects items by name or
// uid, their links, skins, constraints, groups and scene settings. Log output is checked through
// CapturedLog, and round trips go through SaveSceneToNml and nMetaFile::Write. A FileKinds object
// is alive in each loading test before any Loaded is made.
const std::string kData = ZZ_TEST_DATA_DIR "/scene/";

// Harness around one scene. The constructor takes a reference that the destructor gives back, and
// it attaches the optional physics world before any read so that tests can read fixedStep from
// GetPhysicWorld afterwards.
struct Loaded
{
    // The destructor body releases the scene before any member is destroyed, so this access is
    // still in place during that release.
    zztest::InstalledFileAccess hostFiles{nullptr}; // fixtures by host path, past any mounts
    explicit Loaded(nPhysicWorld* world = nullptr)
    {
        scene = new nScene;
        // Paired with the Release in the destructor.
        scene->AddRef();
        if (world)
            scene->SetPhysicWorld(world);
    }
    ~Loaded() { nSharedObject::Release(scene); }

    // Parses an in-memory document and loads its Scene tag. A parse failure returns false before
    // the loader runs. Otherwise the loader's result is returned, and result, when given, receives
    // the group the loader reports.
    bool Read(const char* text, uint32_t mask = SceneLoadAll, nSceneLoadMode mode = SceneLoadRuntime,
              nGroup** result = nullptr)
    {
        nMetaFile file;
        std::string document = text;
        // rfind from position 0 can only match at the start, so this is a prefix test:
        // "<Scene=..." fails it and gets the version line, while a text already starting with
        // <Version is kept as is.
        if (document.rfind("<Version", 0) != 0)
            document = "<Version=1.0>\n" + document;
        if (!nMetaFile::Parse(document.c_str(), int(document.size()), file))
            return false;
        // Every caller's text has a Scene root. The death test below shows that the loader refuses
        // a null tag.
        return LoadSceneFromNml(mask, mode, scene, file.GetTag("Scene"), result);
    }
    // Reads a fixture by its path under kData and feeds its Scene tag to the loader without asking
    // for a result group.
    bool ReadFile(const std::string& name, uint32_t mask = SceneLoadAll, nSceneLoadMode mode = SceneLoadRuntime)
    {
        nMetaFile file;
        if (!nMetaFile::Load((kData + name).c_str(), file, true))
            return false;
        return LoadSceneFromNml(mask, mode, scene, file.GetTag("Scene"), nullptr);
    }
    // Scans the scene's item list from the head and returns the first item whose name matches, or
    // null. With duplicate names, the earliest item in list order wins.
    nMItem* Named(const char* name) const
    {
        for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
        {
            if (node->value->GetName() == name)
                return node->value;
        }
        return nullptr;
    }
    // Collects every item name in list order, including a loader-made Default camera. A null name
    // text becomes an empty string, so whole load orders can be compared at once.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> out;
        for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
            out.emplace_back(node->value->GetName().GetText() ? node->value->GetName().GetText() : "");
        return out;
    }
    // Serialises the scene. The Scene tag from SaveSceneToNml becomes the only root of an empty
    // file, which is then written to a string. Two scenes with equal content must give equal
    // strings for the round-trip test.
    std::string Saved() const
    {
        nMetaTag* tag = SaveSceneToNml(scene);
        nMetaFile file;
        file.GetRoots().InsertAfter(tag, nullptr);
        std::string text;
        nMetaFile::Write(text, file);
        return text;
    }

    // Set in the constructor and never replaced. The harness holds one reference to it.
    nScene* scene;
};

// Builds one item entry. For example, Item("MObject", "A", 5) gives
// <MObject=<MItem=<Id="A"><UId=5><Active>>>. The extra text goes inside MItem right after
// <Active>, which is how tests add <Helper> or <ToolSpecific>.
std::string Item(const char* kind, const char* name, int uid, const char* extra = "")
{
    return std::string("<") + kind + "=<MItem=<Id=\"" + name + "\"><UId=" + std::to_string(uid) + "><Active>" +
           extra + ">>";
}

TEST(SceneFile, AllKindsLoadsEverySection)
{
    FileKinds kinds;
    CapturedLog log;
    Loaded loaded(new scenetest::FakeWorld);
    loaded.scene->SetUidCounter(1000);
    ASSERT_TRUE(loaded.ReadFile("all_kinds.nms"));

    // Helper and tool-only items stay out of a run-time load.
    EXPECT_EQ(loaded.Names(), (std::vector<std::string>{"Overview", "Close", "Body", "Hip", "Knee", "Foot", "Sun",
                                                        "Door", "Gate", "Smoke", "Ground", "Hinge"}));
    // Uids come from the scene counter in load order, not from the file. Overview, first of the
    // twelve items, gets 1000, and Hinge, the twelfth, gets 1000 + 11 = 1011.
    EXPECT_EQ(loaded.Named("Overview")->GetUid(), 1000);
    EXPECT_EQ(loaded.Named("Hinge")->GetUid(), 1011);
    EXPECT_EQ(loaded.Named("Gate")->GetItemType(), nMItem::ItemTypeTrigger);
    EXPECT_FALSE(loaded.scene->IsItemActive(loaded.Named("Sun")));
    EXPECT_TRUE(loaded.scene->IsItemActive(loaded.Named("Door")));

    // Links three deep.
    EXPECT_EQ(loaded.Named("Foot")->GetItem()->GetParent(), loaded.Named("Knee")->GetItem());
    EXPECT_EQ(loaded.Named("Knee")->GetItem()->GetParent(), loaded.Named("Hip")->GetItem());
    EXPECT_EQ(loaded.Named("Hip")->GetItem()->GetParent(), loaded.Named("Body")->GetItem());

    // The skin is as long as its largest index, the unwritten slot empty.
    nSkin* skin = static_cast<FileKind*>(loaded.Named("Body"))->Object().GetSkin();
    ASSERT_NE(skin, nullptr);
    // Indexes 0, 1 and 3 are written, so the count is 3 + 1 = 4 and slot 2 stays null.
    ASSERT_EQ(skin->boneCount, 4u);
    EXPECT_EQ(skin->bones[0], loaded.Named("Hip")->GetItem());
    EXPECT_EQ(skin->bones[1], loaded.Named("Knee")->GetItem());
    EXPECT_EQ(skin->bones[2], nullptr);
    EXPECT_EQ(skin->bones[3], loaded.Named("Foot")->GetItem());

    nMItem* a = nullptr;
    nMItem* b = nullptr;
    // The constraint reports its two items through the out parameters, in the order the file gives
    // them.
    loaded.Named("Hinge")->GetConstrainedItems(a, b);
    EXPECT_EQ(a, loaded.Named("Hip"));
    EXPECT_EQ(b, loaded.Named("Knee"));

    nGroup* legs = loaded.scene->FindGroup("Legs");
    ASSERT_NE(legs, nullptr);
    EXPECT_EQ(legs->GetMembers().GetCount(), 3u);
    EXPECT_TRUE(legs->IsMember(loaded.Named("Foot")));
    EXPECT_NE(loaded.scene->FindGroup("Lighting"), nullptr);

    const nScene& s = *loaded.scene;
    EXPECT_FLOAT_EQ(s.backgroundColor.b, 0.75f);
    EXPECT_FLOAT_EQ(s.backgroundColor.a, 0.5f);
    EXPECT_FLOAT_EQ(s.ambientColor.b, 0.3f);
    EXPECT_FLOAT_EQ(s.ambientColor.a, 1.0f); // no W: the scene's value stays
    EXPECT_FLOAT_EQ(s.ambientIntensity, 2.0f);
    EXPECT_FLOAT_EQ(s.targetExposure, 0.4f);
    EXPECT_FLOAT_EQ(s.fogNear, 5.0f);
    EXPECT_FLOAT_EQ(s.fogFar, 50.0f);
    EXPECT_FLOAT_EQ(s.timeOfDay, 0.75f);
    EXPECT_STREQ(s.radianceMap.GetText(), "maps/radiance.dds");
    EXPECT_STREQ(s.irradianceMap.GetText(), "maps/irradiance.dds");
    EXPECT_STREQ(s.skyLayers[0].GetText(), "maps/clouds0.png");
    EXPECT_STREQ(s.skyLayers[1].GetText(), "maps/clouds1.png");
    EXPECT_STREQ(s.skyShader.GetText(), "shaders/sky.nsh");
    // Without a physics section the step stays at 1/60 (see the broken-reference test). This
    // fixture sets it to 1/120.
    EXPECT_FLOAT_EQ(s.GetPhysicWorld()->fixedStep, 1.0f / 120.0f);
    // The file's settings pick Close, not the first camera Overview and not a Default camera.
    EXPECT_EQ(s.GetCurrentCamera(), loaded.Named("Close")->GetItem());
    // Only the prefix is matched, since the elapsed time in the line varies from run to run.
    EXPECT_TRUE(log.Has("Done loading scene in "));
}

// One load mask and the item names, in list order, that it should leave in the scene.
struct MaskCase
{
    uint32_t mask;
    std::vector<std::string> names;
};

TEST(SceneFile, EachMaskBitTakesItsKind)
{
    // Whenever the settings bit is missing, no camera is chosen from the file, so the loader
    // appends a Default camera after whatever it kept. With Camera | Settings or SceneLoadAll,
    // Close is chosen and no Default appears. Instance and Group alone keep no fixture items, so
    // only Default remains.
    const std::vector<MaskCase> cases = {
        {SceneLoadCamera, {"Overview", "Close", "Default"}},
        {SceneLoadCamera | SceneLoadSettings, {"Overview", "Close"}},
        {SceneLoadLight, {"Sun", "Default"}},
        {SceneLoadObject, {"Body", "Hip", "Knee", "Foot", "Default"}},
        {SceneLoadTrigger, {"Door", "Gate", "Default"}},
        {SceneLoadInstance, {"Default"}},
        {SceneLoadEmitter, {"Smoke", "Default"}},
        {SceneLoadTerrain, {"Ground", "Default"}},
        {SceneLoadConstraint, {"Hinge", "Default"}},
        {SceneLoadGroup, {"Default"}},
        {SceneLoadAll,
         {"Overview", "Close", "Body", "Hip", "Knee", "Foot", "Sun", "Door", "Gate", "Smoke", "Ground", "Hinge"}},
    };
    FileKinds kinds;
    for (const MaskCase& c : cases)
    {
        CapturedLog log;
        Loaded loaded;
        // The mask is streamed into each failure message so the failing case can be identified.
        ASSERT_TRUE(loaded.ReadFile("all_kinds.nms", c.mask)) << c.mask;
        EXPECT_EQ(loaded.Names(), c.names) << std::hex << c.mask;
        // Groups only with their bit; members masked out are reported.
        const bool groups = (c.mask & SceneLoadGroup) != 0;
        EXPECT_EQ(loaded.scene->FindGroup("Legs") != nullptr, groups) << std::hex << c.mask;
        if (groups && !(c.mask & SceneLoadObject))
        {
            // The count is exact: with objects masked out, each dropped member is reported once,
            // four times in this fixture.
            EXPECT_EQ(log.Count("Group member masked out during import."), 4) << std::hex << c.mask;
        }
        // The current camera needs the camera and the settings bits.
        const bool named = (c.mask & SceneLoadCamera) && (c.mask & SceneLoadSettings);
        nItem* camera = loaded.scene->GetCurrentCamera();
        ASSERT_NE(camera, nullptr);
        // The name is checked through the camera's owner, because Default is made by the loader
        // and has no fixture counterpart.
        EXPECT_STREQ(camera->GetOwner()->GetName().GetText(), named ? "Close" : "Default") << std::hex << c.mask;
    }
}

// A load mode and mask, and whether an item marked as a helper or tool-specific survives the load.
struct ToolCase
{
    nSceneLoadMode mode;
    uint32_t mask;
    bool kept;
};

TEST(SceneFile, ToolOnlyItemsNeedTheBitAndAToolMode)
{
    // Such items survive only in the NoDefaultCamera and Tool modes, and only with
    // SceneLoadToolItems set. The Runtime and NoToolItems modes drop them even under SceneLoadAll.
    const std::vector<ToolCase> cases = {
        {SceneLoadRuntime, SceneLoadAll, false},
        {SceneLoadNoDefaultCamera, SceneLoadAll, true},
        {SceneLoadTool, SceneLoadAll, true},
        {SceneLoadNoToolItems, SceneLoadAll, false},
        {SceneLoadTool, SceneLoadAll & ~uint32_t(SceneLoadToolItems), false},
        {SceneLoadNoDefaultCamera, SceneLoadAll & ~uint32_t(SceneLoadToolItems), false},
    };
    FileKinds kinds;
    for (const ToolCase& c : cases)
    {
        // Each case runs with both markers, and the expected outcome is the same for both.
        for (const char* marker : {"<Helper>", "<ToolSpecific>"})
        {
            Loaded loaded;
            const std::string text = "<Scene=<Items=" + Item("MObject", "Tool", 1, marker) + ">>";
            ASSERT_TRUE(loaded.Read(text.c_str(), c.mask, c.mode));
            EXPECT_EQ(loaded.Named("Tool") != nullptr, c.kept) << c.mode << " " << marker << " " << std::hex << c.mask;
        }
    }
}

TEST(SceneFile, UidsRestartFromTheSceneAndLinksFollowThem)
{
    FileKinds kinds;
    Loaded loaded;
    // The counter starts at 3, so file uids 5 and 9 become 3 and 4 in load order.
    loaded.scene->SetUidCounter(3);
    const std::string text = "<Scene=<Items=" + Item("MObject", "A", 5) + Item("MObject", "B", 9) +
                             "><Links=<Link=<Item=9><Link=5>>>>";
    ASSERT_TRUE(loaded.Read(text.c_str()));
    EXPECT_EQ(loaded.Named("A")->GetUid(), 3);
    EXPECT_EQ(loaded.Named("B")->GetUid(), 4);
    // The link names file uids 9 and 5, yet it lands on the renumbered B and A, because links are
    // resolved against the uids in this file.
    EXPECT_EQ(loaded.Named("B")->GetItem()->GetParent(), loaded.Named("A")->GetItem());

    // A second load makes second copies, linked among themselves.
    ASSERT_TRUE(loaded.Read(text.c_str()));
    nMItem* secondB = loaded.scene->FindItemByUid(7);
    ASSERT_NE(secondB, nullptr);
    EXPECT_EQ(secondB->GetItem()->GetParent(), loaded.scene->FindItemByUid(6)->GetItem());
}

// A named fragment of a Scene body and the log lines it must produce.
struct LineCase
{
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

TEST(SceneFile, BrokenReferencesAreReportedAndTheRestLoads)
{
    // Two plain objects, uids 1 and 2, that every case loads alongside its fragment. Any case that
    // wrongly linked B or changed physics is caught below.
    const std::string two = Item("MObject", "A", 1) + Item("MObject", "B", 2);
    // Index 1000000000 is refused just like -1, rather than sizing the skin from it. 1e39 is
    // beyond the float range and is reported as inf. The constraint case points at uid 1, which is
    // an object.
    const std::vector<LineCase> cases = {
        {"link without parent", "<Links=<Link=<Item=2>>>", {"[*] Incomplete link tag."}},
        {"link without child", "<Links=<Link=<Link=1>>>", {"[*] Incomplete link tag."}},
        {"stray link tag", "<Links=<Chain=1>>", {"[*] Unexpected <Chain> sub-tag in <Links>."}},
        {"unknown kind", "<Items=<MRobot=1>>", {"[*] Unexpected <MRobot> sub-tag in <Items>."}},
        {"bone without uid", "<Skins=<Skin=<UId=1><Bone=<Index=0>>>>",
         {"[!] Invalid bone information, incomplete bone tag."}},
        {"negative bone", "<Skins=<Skin=<UId=1><Bone=<Index=-1><UId=2>>>>",
         {"[!] Invalid bone information, bone index out of bound."}},
        {"huge bone", "<Skins=<Skin=<UId=1><Bone=<Index=1000000000><UId=2>>>>",
         {"[!] Invalid bone information, bone index out of bound."}},
        {"unknown bone uid", "<Skins=<Skin=<UId=1><Bone=<Index=0><UId=77>>>>",
         {"[!] Invalid bone information, item uid out of bound."}},
        {"skin of an unknown uid", "<Skins=<Skin=<UId=55>>>", {"[*] Invalid item UID."}},
        {"skin without uid", "<Skins=<Skin=<Bone=1>>>", {"[*] Invalid UID tag."}},
        {"constraint on an object", "<Constraints=<Constraint=<Uid=1>>>", {"[V] Item type filtered out."}},
        {"group without id", "<Groups=<Group=<Item=1>>>", {"[*] Could not read group, no identifier found."}},
        {"zero frequency", "<Physics=<Frequency=0.0>>", {"[*] Invalid physics frequency 0."}},
        {"negative frequency", "<Physics=<Frequency=-1.0>>", {"[*] Invalid physics frequency -1."}},
        {"unbounded frequency", "<Physics=<Frequency=1e39>>", {"[*] Invalid physics frequency inf."}},
        {"duplicate uid", "<Items=" + Item("MLight", "Again", 1) + ">", {"[*] Duplicate item uid 1."}},
    };
    FileKinds kinds;
    for (const LineCase& c : cases)
    {
        CapturedLog log;
        Loaded loaded(new scenetest::FakeWorld);
        // Items fragments are merged into the single Items section by cutting their last '>',
        // appending A and B, and closing. For example, "<Items=<MRobot=1>>" becomes
        // "<Scene=<Items=<MRobot=1>" + two + ">>", so the duplicate-uid light comes before A.
        // Other fragments follow a separate Items section that holds A and B.
        const std::string text = c.text.rfind("<Items=", 0) == 0 ? "<Scene=" + c.text.substr(0, c.text.size() - 1) +
                                                                       two + ">>"
                                                                 : "<Scene=<Items=" + two + ">" + c.text + ">";
        ASSERT_TRUE(loaded.Read(text.c_str())) << c.name;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.Has(line)) << c.name << ": " << line;
        EXPECT_NE(loaded.Named("A"), nullptr) << c.name;
        EXPECT_NE(loaded.Named("B"), nullptr) << c.name;
        // B stays unlinked in every case, so no broken reference fell back onto another item.
        EXPECT_EQ(loaded.Named("B")->GetItem()->GetParent(), nullptr) << c.name;
        // None of the invalid frequencies replaces the default 1/60 step.
        EXPECT_FLOAT_EQ(loaded.scene->GetPhysicWorld()->fixedStep, 1.0f / 60.0f) << c.name;
    }
}

TEST(SceneFile, LongLinkAndGroupSectionsKeepFileOrder)
{
    // More links and members than the reader looks ahead of its turn: the
    // reports come in file order and every link lands where it says.
    FileKinds kinds;
    // Forty items with uids 1 to 40, named I1 to I40.
    constexpr int kCount = 40;
    std::string items;
    for (int k = 1; k <= kCount; ++k)
        items += Item("MObject", ("I" + std::to_string(k)).c_str(), k);
    std::string links;
    std::vector<std::string> expected;
    // parent[k] is the expected parent uid of item k, and 0 means no parent. Index 0 is unused.
    std::vector<int> parent(kCount + 1, 0);
    auto link = [](int child, int to) {
        return "<Link=<Item=" + std::to_string(child) + "><Link=" + std::to_string(to) + ">>";
    };
    for (int k = 2; k <= kCount; ++k)
    {
        // The first rule that matches k applies. Multiples of 7 (7, 14, 21, 28, 35) become stray
        // tags, 11, 22 and 33 become incomplete links, and 13, 26 and 39 link to uid 99. Every
        // other k is linked under k / 2, so 9 goes under 4.
        if (k % 7 == 0)
        {
            links += "<Chain=" + std::to_string(k) + ">";
            expected.push_back("[*] Unexpected <Chain> sub-tag in <Links>.");
        }
        else if (k % 11 == 0)
        {
            links += "<Link=<Item=" + std::to_string(k) + ">>";
            expected.push_back("[*] Incomplete link tag.");
        }
        else if (k % 13 == 0)
        {
            links += link(k, 99); // a parent masked out: no line, no link
        }
        else
        {
            links += link(k, k / 2);
            parent[size_t(k)] = k / 2;
        }
    }
    // Closing the chain 40-20-10-5-2-1 into a cycle cuts it at 2.
    links += link(1, 40) + "<Link=<Item=3>>";
    expected.push_back("[*] Deadlock detected, link chain has been corrected.");
    expected.push_back("[*] Incomplete link tag.");
    // The cut removes 2's link to 1 and keeps the new link, so 1 ends under 40.
    parent[2] = 0;
    parent[1] = 40;
    std::string members;
    for (int k = 1; k <= kCount; ++k)
        members += "<Item=" + std::to_string(k) + ">" + (k == 20 ? "<Item=77>" : "");
    expected.push_back("[*] Group member masked out during import.");

    CapturedLog log;
    Loaded loaded;
    const std::string text =
        "<Scene=<Items=" + items + "><Links=" + links + "><Groups=<Group=<Id=\"G\">" + members + ">>>";
    ASSERT_TRUE(loaded.Read(text.c_str()));
    std::vector<std::string> reported;
    // Only lines tagged [*] or [!] are compared, so other log lines are left out. The trailing
    // newline is dropped to match the expected strings.
    for (std::string line : log.lines)
    {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (line.rfind("[*]", 0) == 0 || line.rfind("[!]", 0) == 0)
            reported.push_back(line);
    }
    EXPECT_EQ(reported, expected);
    for (int k = 1; k <= kCount; ++k)
    {
        const int to = parent[size_t(k)];
        nItem* expectedParent = to ? loaded.Named(("I" + std::to_string(to)).c_str())->GetItem() : nullptr;
        EXPECT_EQ(loaded.Named(("I" + std::to_string(k)).c_str())->GetItem()->GetParent(), expectedParent) << k;
    }
    const nGroup* group = loaded.scene->FindGroup("G");
    ASSERT_NE(group, nullptr);
    std::vector<std::string> names;
    for (auto* node = group->GetMembers().GetHead(); node; node = node->next)
        names.emplace_back(node->value->GetName().GetText());
    std::vector<std::string> all;
    for (int k = 1; k <= kCount; ++k)
        all.push_back("I" + std::to_string(k));
    EXPECT_EQ(names, all);
}

// Two items share file uid 4, and the link from uid 5 to uid 4 must go to the earlier item, First.
TEST(SceneFile, DuplicateUidsResolveToTheFirstItem)
{
    FileKinds kinds;
    Loaded loaded;
    const std::string text = "<Scene=<Items=" + Item("MObject", "First", 4) + Item("MObject", "Second", 4) +
                             Item("MObject", "Child", 5) + "><Links=<Link=<Item=5><Link=4>>>>";
    ASSERT_TRUE(loaded.Read(text.c_str()));
    EXPECT_EQ(loaded.Named("Child")->GetItem()->GetParent(), loaded.Named("First")->GetItem());
}

// The <MObject=<Broken>> entry has no MItem and is dropped. The result group counts only Good and
// Lamp, while the scene list also gains the Default camera, which the group leaves out.
TEST(SceneFile, UnreadableItemsAreDroppedEvenFromTheResultGroup)
{
    FileKinds kinds;
    Loaded loaded;
    nGroup* group = nullptr;
    const std::string text =
        "<Scene=<Items=" + Item("MObject", "Good", 1) + "<MObject=<Broken>>" + Item("MLight", "Lamp", 2) + ">>";
    ASSERT_TRUE(loaded.Read(text.c_str(), SceneLoadAll, SceneLoadRuntime, &group));
    ASSERT_NE(group, nullptr);
    // A group from an in-memory load is named SceneGroup, whereas LoadFromFile names it after the
    // path (tested below).
    EXPECT_STREQ(group->GetName().GetText(), "SceneGroup");
    EXPECT_EQ(group->GetMembers().GetCount(), 2u);
    EXPECT_EQ(loaded.Names(), (std::vector<std::string>{"Good", "Lamp", "Default"}));
}

TEST(SceneFile, DefaultCameraFollowsTheModeAndTheViewMatrix)
{
    FileKinds kinds;
    {
        Loaded loaded;
        ASSERT_TRUE(loaded.ReadFile("no_camera.nms"));
        nMItem* camera = loaded.Named("Default");
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(loaded.scene->GetCurrentCamera(), camera->GetItem());
        // Column 3 of the matrix is read as the position that the fixture's view places at (3, 4,
        // 5).
        const nVector position = camera->GetItem()->GetMatrix().GetColumn(3);
        EXPECT_FLOAT_EQ(position.x, 3.0f);
        EXPECT_FLOAT_EQ(position.y, 4.0f);
        EXPECT_FLOAT_EQ(position.z, 5.0f);
    }
    {
        Loaded loaded;
        // In NoDefaultCamera mode, a file without a camera leaves the scene with no current camera
        // at all.
        ASSERT_TRUE(loaded.ReadFile("no_camera.nms", SceneLoadAll, SceneLoadNoDefaultCamera));
        EXPECT_EQ(loaded.Named("Default"), nullptr);
        EXPECT_EQ(loaded.scene->GetCurrentCamera(), nullptr);
    }
}

TEST(SceneFile, WrongRootsAndMissingScenesFail)
{
    FileKinds kinds;
    CapturedLog log;
    Loaded loaded;
    nMetaFile file;
    const char* text = "<Version=1.0><Stage=<Items>>";
    ASSERT_TRUE(nMetaFile::Parse(text, int(std::strlen(text)), file));
    // A root with another name is refused, and the log line names the wrong tag.
    EXPECT_FALSE(LoadSceneFromNml(SceneLoadAll, SceneLoadRuntime, loaded.scene, file.GetTag("Stage"), nullptr));
    EXPECT_TRUE(log.Has("[!] Could not parse scene, incorrect root tag (Stage)."));
    const std::string path = kData + "hostile/no_scene.nms";
    // The file has no Scene root, so the load fails and the scene keeps zero items.
    EXPECT_FALSE(loaded.scene->LoadFromFile(path.c_str(), nullptr, SceneLoadAll));
    EXPECT_TRUE(log.Has("[!] No <Scene> tag in '" + path + "'."));
    EXPECT_EQ(loaded.scene->GetItemCount(), 0u);
}

// A caller finds the scene and its tag before it asks: asking without them is
// the caller's fault, caught where it happens.
TEST(SceneFileDeathTest, ReadingWithoutSceneOrTagIsRefused)
{
    // The threadsafe style re-runs the test binary for each death check instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FileKinds kinds;
    Loaded loaded;
    nMetaFile file;
    const char* text = "<Version=1.0><Scene=<Items>>";
    ASSERT_TRUE(nMetaFile::Parse(text, int(std::strlen(text)), file));
    // The death is expected only in debug builds. The loader's message must contain "finds the
    // scene", both for a null tag and for a null scene.
    EXPECT_DEBUG_DEATH((void)LoadSceneFromNml(SceneLoadAll, SceneLoadRuntime, loaded.scene, nullptr, nullptr),
                       "finds the scene");
    EXPECT_DEBUG_DEATH((void)LoadSceneFromNml(SceneLoadAll, SceneLoadRuntime, nullptr, file.GetTag("Scene"), nullptr),
                       "finds the scene");
}

TEST(SceneFile, LoadFromFileNamesTheSceneAndTheGroup)
{
    FileKinds kinds;
    Loaded loaded;
    nGroup* group = nullptr;
    const std::string path = kData + "no_camera.nms";
    ASSERT_TRUE(loaded.scene->LoadFromFile(path.c_str(), &group, SceneLoadAll));
    // The scene and the result group are both named with the path exactly as passed.
    EXPECT_STREQ(loaded.scene->GetName().GetText(), path.c_str());
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetName().GetText(), path.c_str());
}

TEST(SceneFile, RoundTripKeepsEverySectionAndTheText)
{
    FileKinds kinds;
    Loaded first(new scenetest::FakeWorld);
    // Tool mode keeps tool-only items, so the first save holds everything the fixture holds.
    ASSERT_TRUE(first.ReadFile("all_kinds.nms", SceneLoadAll, SceneLoadTool));
    const std::string written = first.Saved();

    Loaded second(new scenetest::FakeWorld);
    ASSERT_TRUE(second.Read(written.c_str(), SceneLoadAll, SceneLoadTool));
    EXPECT_EQ(second.Names(), first.Names());
    // Saving the reloaded scene must reproduce the first save character for character.
    EXPECT_EQ(second.Saved(), written);

    nSkin* skin = static_cast<FileKind*>(second.Named("Body"))->Object().GetSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->boneCount, 4u);
    EXPECT_EQ(skin->bones[2], nullptr);
    EXPECT_EQ(skin->bones[3], second.Named("Foot")->GetItem());
    EXPECT_EQ(second.Named("Foot")->GetItem()->GetParent(), second.Named("Knee")->GetItem());
    nMItem* a = nullptr;
    nMItem* b = nullptr;
    second.Named("Hinge")->GetConstrainedItems(a, b);
    EXPECT_EQ(a, second.Named("Hip"));
    EXPECT_EQ(b, second.Named("Knee"));
    EXPECT_EQ(second.scene->FindGroup("Legs")->GetMembers().GetCount(), 3u);
    EXPECT_EQ(second.scene->GetCurrentCamera(), second.Named("Close")->GetItem());
    // This allows a difference of 1e-7, wider than the four units in the last place that
    // EXPECT_FLOAT_EQ allows.
    EXPECT_NEAR(second.scene->GetPhysicWorld()->fixedStep, 1.0f / 120.0f, 1e-7f);
    EXPECT_FLOAT_EQ(second.scene->backgroundColor.b, 0.75f);
    EXPECT_FLOAT_EQ(second.scene->fogFar, 50.0f);
    EXPECT_STREQ(second.scene->skyShader.GetText(), "shaders/sky.nsh");
}

TEST(SceneFile, ADeepLinkChainLoads)
{
    FileKinds kinds;
    // One hundred thousand objects, each item i linked under i - 1, form a single chain that deep,
    // and both loading and Update must finish on it.
    constexpr int kDepth = 100000;
    std::string text = "<Scene=<Items=";
    for (int i = 0; i < kDepth; ++i)
        text += "<MObject=<MItem=<UId=" + std::to_string(i) + "><Active>>>";
    text += "><Links=";
    for (int i = 1; i < kDepth; ++i)
        text += "<Link=<Item=" + std::to_string(i) + "><Link=" + std::to_string(i - 1) + ">>";
    text += ">>";
    Loaded loaded;
    // No default camera is added, so the item count is exactly kDepth.
    ASSERT_TRUE(loaded.Read(text.c_str(), SceneLoadAll, SceneLoadNoDefaultCamera));
    ASSERT_EQ(loaded.scene->GetItemCount(), uint32_t(kDepth));
    EXPECT_EQ(loaded.scene->FindItemByUid(kDepth - 1)->GetItem()->GetParent(),
              loaded.scene->FindItemByUid(kDepth - 2)->GetItem());
    loaded.scene->Update();
}

} // namespace
