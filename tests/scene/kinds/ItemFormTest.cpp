/*
 * Writes each managed item kind to its NML tag, reads the text back, and checks the resulting
 * text, field values, golden files and log lines. kKinds holds one factory and one filler per
 * kind. Full applies the shared managed fields, then the transform part's fields when the kind has
 * one, then the kind's own, so a single round trip covers every field. The fixture's CapturedLog
 * collects what the readers log; tests match exact lines and clear them between table rows. Later
 * tests feed hand-written tags to check defaults, clamps, unknown tags, wrong root tags and the
 * kind registry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "../../support/CapturedLog.h"
#include "../SceneTestSupport.h"
#include "FormTestSupport.h"
#include "core/nMetaTag.h"
#include "scene/nInstance.h"
#include "scene/nItemForm.h"
#include "scene/nItemKinds.h"
#include "scene/nMCamera.h"
#include "scene/nMConstraint.h"
#include "scene/nMEmitter.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nMTerrain.h"
#include "scene/nMTrigger.h"
#include "scene/nStandardItemKinds.h"

namespace {

using formtest::Parse;
using formtest::TagPtr;
using formtest::Text;

// Every field of the transform part away from its default.
void FillItem(nItem& item)
{
    // The offset gets a translation and m[0] = 2, so it differs from identity in both position and
    // scale; the round trip compares it with tolerance 0.
    nMatrix4 offset = nMatrix4::FromPosition(nVector(0.5f, -0.25f, 2.0f));
    offset.m[0] = 2.0f;
    item.SetOffsetMatrix(offset);
    item.SetRotationOrder(nRotationZXY);
    item.SetPosition(nVector(1.0f, 2.0f, 3.0f));
    item.SetRotation(nVector(0.5f, -0.25f, 0.125f));
    item.SetScale(nVector(2.0f, 3.0f, 4.0f));
    const nVector target(7.0f, 8.0f, 9.0f);
    // Setting a target is what the round trip later sees as FlagHasTarget.
    item.SetTarget(&target);
    // FlagLinkOnlyPosition is checked again on the copy after reading.
    item.SetFlags(nItem::FlagInvisible | nItem::FlagLinkOnlyPosition);
    const nVariant score(3);
    // An integer variant 3; after reading back, GetFloat returns 3.0, so the registry value
    // converts between number kinds.
    item.GetRegistry().SetKey("Game:Score", &score);
}

void FillManaged(nMItem& item)
{
    item.SetName("full");
    item.SetUid(42);
    // Six managed flags at once; the copy's GetFlags must equal the original's exactly.
    item.SetFlags(nMItem::ItemFlagBillboard | nMItem::ItemFlagSolveOverlap | nMItem::ItemFlagGhost |
                  nMItem::ItemFlagTriggerDetected | nMItem::ItemFlagHelper | nMItem::ItemFlagStatic);
    // Recording a location is what IsLocationRecorded reports after reading.
    item.SetRecordedLocation(nMatrix4::FromPosition(nVector(-1.0f, -2.0f, -3.0f)));
    item.SetPriority(0.75f);
}

void FillCamera(nMCamera& c)
{
    c.SetNearDistance(0.5f);
    c.SetFarDistance(900.0f);
    // SetStoredZoom stores 1.5 as given, and GetZoomFactor reads it back unchanged.
    c.SetStoredZoom(1.5f);
    c.SetOrthographic(true);
    // Width 16 and height 9; the read-back checks the height.
    c.SetOrthographicSize(16.0f, 9.0f);
    c.SetFitToYAxis(false);
}

void FillLight(nMLight& l)
{
    nLightParameters& p = l.GetParameters();
    // Every parameter is set away from its default so that each one appears in the written tag and
    // in the golden file.
    p.type = nLightType::Spot;
    p.shadow = 2;
    p.shadowCastAll = true;
    p.shadowRange = 50.0f;
    p.shadowBias = 0.5f;
    p.shadowDistribution = 0.25f;
    p.nearDistance = 0.125f;
    p.volumetric = true;
    p.volumetricSampleStep = 0.75f;
    p.volumetricRange = 4.0f;
    p.volumetricThickness = 2.0f;
    p.falloff = 2;
    p.range = 30.0f;
    p.volumeRange = 200.0f;
    p.clipDistance = 150.0f;
    p.diffuse = nColor(1.0f, 0.5f, 0.25f, 1.0f);
    p.specular = nColor(0.0f, 1.0f, 0.5f, 0.5f);
    p.shadowColor = nColor(0.125f, 0.25f, 0.375f, 1.0f);
    p.diffuseIntensity = 2.0f;
    p.specularIntensity = 0.5f;
    p.coneAngle = 0.25f;
    p.edgeAngle = 0.125f;
    l.SetProjectionMap("maps/gobo.png");
}

void FillEmitter(nMEmitter& e)
{
    e.speedMin = 2.0f;
    e.speedMax = 3.5f;
    e.birthRate = 25.0f;
    // Pool size 64 is read back as the unsigned 64u.
    e.SetPoolSize(64);
    e.sprayAngle = 0.25f;
    e.SetModelPath("particles/sparks.nml");
}

void FillTerrain(nMTerrain& t)
{
    // A 64 x 32 cell heightmap with cell size 2, read back as 64 and 32 cells and a 128 x 64
    // extent.
    ASSERT_TRUE(t.AllocateHeightmap(64, 32, 2.0f));
    t.heightmapPath = "terrain/hills.raw";
    t.materialName = "materials/ground.nml";
    t.blendMap = "terrain/blend.tga";
    for (int i = 0; i < 4; ++i)
    {
        nTerrain::Layer& layer = t.layers[i];
        // Layer strings vary with the index so that empty and filled entries are both written:
        // only layer 1 lacks a diffuse, only layer 2 has a specular and only layer 3 a self map.
        layer.diffuse = i == 1 ? "" : "layers/d.tga";
        layer.specular = i == 2 ? "layers/s.tga" : "";
        layer.normal = "layers/n.tga";
        layer.self = i == 3 ? "layers/glow.tga" : "";
        // The axis cycles by i % 3, so layer 2 gets UVAxis(2), read back as ZY. An angle of 0.5 *
        // i and tiling of 4 + i give layer 3 the values 1.5 and 7.
        layer.uvAxis = nTerrain::UVAxis(i % 3);
        layer.uvAngle = 0.5f * float(i);
        layer.uvTiling = 4.0f + float(i);
    }
}

// One managed kind: its label (also the golden file prefix), the root tag ToMetaTag must write,
// its type, a factory for a fresh default instance and a filler for the kind's own fields.
struct KindCase
{
    const char* name;
    const char* root;
    int32_t type;
    std::function<nMItem*()> make;
    std::function<void(nMItem&)> fill; // the kind's own fields
};

// The item's transform part; callers skip their transform checks when GetItem returns null.
nItem* PartOf(nMItem& item)
{
    return item.GetItem();
}

// Order matters. KindFieldsReadBack reaches kinds by index (0 camera, 2 light, 4 instance, 5
// constraint, 6 emitter, 7 terrain), and RootMismatchAndUnknownTagLines finds them by label.
const KindCase kKinds[] = {
    {"camera", "MCamera", nMItem::ItemTypeCamera, [] { return new nMCamera(); },
     [](nMItem& i) { FillCamera(static_cast<nMCamera&>(i)); }},
    {"object", "MObject", nMItem::ItemTypeObject, [] { return new nMObject(); },
     [](nMItem& i) {
         static_cast<nMObject&>(i).SetGeometryPath("@kinds/geometry/lod0.nml");
         static_cast<nMObject&>(i).SetCacheGeometry(false);
     }},
    {"light", "MLight", nMItem::ItemTypeLight, [] { return new nMLight(); },
     [](nMItem& i) { FillLight(static_cast<nMLight&>(i)); }},
    {"trigger", "MTrigger", nMItem::ItemTypeTrigger, [] { return new nMTrigger(); }, [](nMItem&) {}},
    {"instance", "Instance", nMItem::ItemTypeInstance, [] { return new nInstance(); },
     [](nMItem& i) {
         static_cast<nInstance&>(i).SetTemplate("templates/crate.nms");
         static_cast<nInstance&>(i).SetDoNotParent(true);
     }},
    {"constraint", "MConstraint", nMItem::ItemTypeConstraint, [] { return new nMConstraint(); },
     [](nMItem& i) {
         nPhysicConstraintDesc& d = static_cast<nMConstraint&>(i).GetDescription();
         d.type = nPhysicConstraintType::Hinge;
         d.pivotA = nMatrix4::FromPosition(nVector(0.0f, 1.0f, 0.0f));
     }},
    {"emitter", "MEmitter", nMItem::ItemTypeEmitter, [] { return new nMEmitter(); },
     [](nMItem& i) { FillEmitter(static_cast<nMEmitter&>(i)); }},
    {"terrain", "MTerrain", nMItem::ItemTypeTerrain, [] { return new nMTerrain(); },
     [](nMItem& i) { FillTerrain(static_cast<nMTerrain&>(i)); }},
};

// Managed fields come first, then the transform part, then the kind's own fields, so a kind's
// filler can still override anything set before it.
nSharedPtr<nMItem> Full(const KindCase& kind)
{
    nSharedPtr<nMItem> item(kind.make());
    FillManaged(*item);
    if (nItem* part = PartOf(*item))
        FillItem(*part);
    kind.fill(*item);
    return item;
}

class ItemFormTest : public ::testing::Test
{
protected:
    // Captured lines are printed only when the test has failed, to show what the readers logged.
    void TearDown() override
    {
        if (HasFailure())
        {
            for (const std::string& line : log.lines)
                std::printf("log: %s", line.c_str());
        }
    }

    // Collects log output for the whole test; tests that check several inputs clear it before each
    // one, so a Has match comes from that input alone.
    CapturedLog log;
};

TEST_F(ItemFormTest, EveryKindRoundTripsWithEveryFieldSet)
{
    for (const KindCase& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        nSharedPtr<nMItem> full = Full(kind);
        // ToMetaTag returns an owned tag, and TagPtr frees it through nMetaTag::Delete.
        const TagPtr written(full->ToMetaTag());
        ASSERT_TRUE(written);
        EXPECT_EQ(written->GetName(), kind.root);
        const std::string text = Text(written);
        nSharedPtr<nMItem> copy(kind.make());
        const TagPtr parsed = Parse(text);
        // The copy reads the parsed text rather than the original tag, so the escaped text form is
        // what gets tested.
        ASSERT_TRUE(copy->FromMetaTag(parsed.get())) << text;
        const TagPtr again(copy->ToMetaTag());
        // Writing the copy again must give identical text; anything written but not read, or read
        // differently, shows up here.
        EXPECT_EQ(Text(again), text);
        // The text must also match the kind's _full golden file.
        formtest::ExpectGolden(std::string(kind.name) + "_full", text);

        EXPECT_EQ(copy->GetUid(), 42);
        EXPECT_EQ(copy->GetName(), nString("full"));
        EXPECT_EQ(copy->GetPriority(), 0.75f);
        EXPECT_TRUE(copy->IsLocationRecorded());
        EXPECT_EQ(copy->GetFlags(), full->GetFlags());
        if (nItem* part = PartOf(*copy))
        {
            EXPECT_EQ(part->GetRotationOrder(), nRotationZXY);
            scenetest::ExpectVectorNear(part->GetScale(), nVector(2.0f, 3.0f, 4.0f), 0.0f);
            // Tolerance 0: offset and scale must come back bit for bit.
            scenetest::ExpectMatrixNear(part->GetOffsetMatrix(), PartOf(*full)->GetOffsetMatrix(), 0.0f);
            EXPECT_TRUE(part->HasFlag(nItem::FlagHasTarget));
            EXPECT_TRUE(part->HasFlag(nItem::FlagLinkOnlyPosition));
            EXPECT_EQ(part->GetRegistry().GetFloat("Game:Score", 0.0f), 3.0f);
        }
        // No error or warning lines may appear. Later tests show readers mark failures with [!]
        // and unknown tags or bad values with [*].
        EXPECT_FALSE(log.Has("[!]"));
        EXPECT_FALSE(log.Has("[*]"));
    }
}

TEST_F(ItemFormTest, DefaultsOfEveryKindAreWrittenAsTheGoldenFiles)
{
    for (const KindCase& kind : kKinds)
    {
        SCOPED_TRACE(kind.name);
        nSharedPtr<nMItem> item(kind.make());
        // Uid 1 is the only field set; everything else keeps the kind's default.
        item->SetUid(1);
        const TagPtr written(item->ToMetaTag());
        formtest::ExpectGolden(std::string(kind.name) + "_default", Text(written));
    }
}

TEST_F(ItemFormTest, KindFieldsReadBack)
{
    nSharedPtr<nMItem> camera(Full(kKinds[0]));
    nSharedPtr<nMCamera> c(new nMCamera());
    ASSERT_TRUE(c->FromMetaTag(Parse(Text(TagPtr(camera->ToMetaTag()))).get()));
    EXPECT_EQ(c->GetNearDistance(), 0.5f);
    EXPECT_EQ(c->GetFarDistance(), 900.0f);
    // The zoom comes back as stored, 1.5.
    EXPECT_EQ(c->GetZoomFactor(), 1.5f);
    EXPECT_TRUE(c->IsOrthographic());
    EXPECT_EQ(c->GetOrthographicHeight(), 9.0f);
    EXPECT_FALSE(c->GetFitToYAxis());

    nSharedPtr<nMItem> light(Full(kKinds[2]));
    nSharedPtr<nMLight> l(new nMLight());
    ASSERT_TRUE(l->FromMetaTag(Parse(Text(TagPtr(light->ToMetaTag()))).get()));
    const nLightParameters& p = l->GetLightParameters();
    EXPECT_EQ(p.type, nLightType::Spot);
    EXPECT_EQ(p.shadow, 2);
    EXPECT_EQ(p.falloff, 2);
    EXPECT_TRUE(p.shadowCastAll && p.volumetric);
    EXPECT_EQ(p.volumetricThickness, 2.0f);
    EXPECT_EQ(p.specular, nColor(0.0f, 1.0f, 0.5f, 0.5f));
    EXPECT_EQ(p.shadowColor, nColor(0.125f, 0.25f, 0.375f, 1.0f));
    EXPECT_EQ(l->GetProjectionMap(), nString("maps/gobo.png"));

    nSharedPtr<nInstance> instance(new nInstance());
    ASSERT_TRUE(instance->FromMetaTag(Parse(Text(TagPtr(Full(kKinds[4])->ToMetaTag()))).get()));
    EXPECT_TRUE(instance->GetDoNotParent());
    EXPECT_EQ(instance->GetTemplate(), nString("templates/crate.nms"));
    // The reader clears do-not-parent before reading.
    ASSERT_TRUE(instance->FromMetaTag(Parse("<Instance=<MItem=<UId=3>>>").get()));
    EXPECT_FALSE(instance->GetDoNotParent());

    nSharedPtr<nMConstraint> joint(new nMConstraint());
    ASSERT_TRUE(joint->FromMetaTag(Parse(Text(TagPtr(Full(kKinds[5])->ToMetaTag()))).get()));
    EXPECT_EQ(joint->GetDescription().type, nPhysicConstraintType::Hinge);
    // FromPosition(0, 1, 0) puts the y translation in element 7, so a 1 there shows the hinge
    // pivot survived.
    EXPECT_EQ(joint->GetDescription().pivotA.m[7], 1.0f);

    nSharedPtr<nMEmitter> emitter(new nMEmitter());
    ASSERT_TRUE(emitter->FromMetaTag(Parse(Text(TagPtr(Full(kKinds[6])->ToMetaTag()))).get()));
    EXPECT_EQ(emitter->speedMin, 2.0f);
    EXPECT_EQ(emitter->speedMax, 3.5f);
    EXPECT_EQ(emitter->birthRate, 25.0f);
    EXPECT_EQ(emitter->GetPoolSize(), 64u);
    EXPECT_EQ(emitter->sprayAngle, 0.25f);
    EXPECT_EQ(emitter->GetModelPath(), nString("particles/sparks.nml"));
    // Emitters rank with lights, before the other kinds.
    EXPECT_EQ(nMEmitter().GetPriority(), 1.0f);

    nSharedPtr<nMTerrain> terrain(new nMTerrain());
    ASSERT_TRUE(terrain->FromMetaTag(Parse(Text(TagPtr(Full(kKinds[7])->ToMetaTag()))).get()));
    EXPECT_EQ(terrain->GetCellsX(), 64);
    EXPECT_EQ(terrain->GetCellsZ(), 32);
    EXPECT_EQ(terrain->GetCellSize(), 2.0f);
    // Extent is cells times cell size: 64 * 2 = 128 and 32 * 2 = 64.
    EXPECT_EQ(terrain->width, 128.0f);
    EXPECT_EQ(terrain->height, 64.0f);
    EXPECT_EQ(terrain->heightmapPath, nString("terrain/hills.raw"));
    EXPECT_EQ(terrain->materialName, nString("materials/ground.nml"));
    EXPECT_EQ(terrain->blendMap, nString("terrain/blend.tga"));
    EXPECT_EQ(terrain->layers[1].diffuse, nString(""));
    EXPECT_EQ(terrain->layers[2].specular, nString("layers/s.tga"));
    EXPECT_EQ(terrain->layers[3].self, nString("layers/glow.tga"));
    // Layer 2 was filled with UVAxis(2 % 3), which reads back as ZY.
    EXPECT_EQ(terrain->layers[2].uvAxis, nTerrain::UVAxis::ZY);
    EXPECT_EQ(terrain->layers[3].uvAngle, 1.5f);
    EXPECT_EQ(terrain->layers[3].uvTiling, 7.0f);
}

TEST_F(ItemFormTest, TerrainHeightmapAndLayerEdgeCases)
{
    // A heightmap is taken only when width, height, resolution and data are all present and valid.
    // A missing Data, a width written as a float, a width of 9000 or a resolution of 1e999 (beyond
    // float range) each leave 0 cells and no path. Only the oversized width logs a line.
    const struct
    {
        const char* what;
        const char* terrain;
        int32_t cellsX;
        const char* data;
        const char* line;
    } table[] = {
        {"all four", "<Heightmap=<Width=8><Height=4><Resolution=0.5><Data=\"h.raw\">>", 8, "h.raw", nullptr},
        {"no data", "<Heightmap=<Width=8><Height=4><Resolution=0.5>>", 0, "", nullptr},
        {"float width", "<Heightmap=<Width=8.0><Height=4><Resolution=0.5><Data=\"h.raw\">>", 0, "", nullptr},
        {"too wide", "<Heightmap=<Width=9000><Height=4><Resolution=0.5><Data=\"h.raw\">>", 0, "",
         "[!] Terrain heightmap size 9000 x 4 out of range."},
        {"no resolution", "<Heightmap=<Width=8><Height=4><Resolution=1e999><Data=\"h.raw\">>", 0, "", nullptr},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.what);
        // Cleared for each row so that log.Has can only match this row's output.
        log.lines.clear();
        nTerrain terrain;
        const std::string text = std::string("<Terrain=") + row.terrain + ">";
        // The terrain reader still returns true when it rejects the heightmap part.
        EXPECT_TRUE(terrain.FromMetaTag(Parse(text).get()));
        EXPECT_EQ(terrain.GetCellsX(), row.cellsX);
        EXPECT_EQ(terrain.heightmapPath, nString(row.data));
        if (row.line)
        {
            EXPECT_TRUE(log.Has(row.line));
        }
    }
    // The size of an allocated heightmap replaces "Width" and "Height";
    // a layer index out of range fills layer 0.
    nTerrain terrain;
    // Width 5.0 is replaced by the heightmap's size: 8 cells * 0.5 = 4 wide and 4 * 0.5 = 2 high.
    // The first layer's index 7 sends it to layer 0, whose unknown axis 'QQ' leaves XZ; the second
    // layer sets layer 2 to XY.
    ASSERT_TRUE(terrain.FromMetaTag(
        Parse("<Terrain=<Width=5.0><Heightmap=<Width=8><Height=4><Resolution=0.5><Data=\"h.raw\">>"
              "<Layers=<Layer=<Diffuse=\"a.tga\"><Index=7><UVAxis=\"QQ\">><Layer=<Index=2><UVAxis=\"XY\">>>>")
            .get()));
    EXPECT_EQ(terrain.width, 4.0f);
    EXPECT_EQ(terrain.height, 2.0f);
    EXPECT_EQ(terrain.layers[0].diffuse, nString("a.tga"));
    EXPECT_EQ(terrain.layers[0].uvAxis, nTerrain::UVAxis::XZ);
    EXPECT_EQ(terrain.layers[2].uvAxis, nTerrain::UVAxis::XY);
    log.lines.clear();
    // A wrong root makes FromMetaTag return false and log the root it found.
    EXPECT_FALSE(terrain.FromMetaTag(Parse("<Terrains>").get()));
    EXPECT_TRUE(log.Has("[!] Could not parse terrain, incorrect root tag (Terrains)."));
}

TEST_F(ItemFormTest, ItemPartEdgeCases)
{
    nItem item;
    // X is written as an integer and still sets the position; the absent rotation order, scale and
    // flags take their defaults.
    ASSERT_TRUE(nItemForm::Read(item, Parse("<Item=<Position=<X=1><Y=2.0><Z=3.0>>>").get()));
    EXPECT_EQ(item.GetRotationOrder(), nRotationYXZ);
    scenetest::ExpectVectorNear(item.GetScale(), nVector(1, 1, 1), 0.0f);
    // The low three flag bits must be clear when no flags are read.
    EXPECT_EQ(item.GetFlags() & 7u, 0u);
    // PeekMatrix already carries the read position.
    scenetest::ExpectVectorNear(item.PeekMatrix().GetPosition(), nVector(1, 2, 3), 0.0f);

    nItem plain;
    // A default item still writes Target (0, 0, 1), RotationOrder YXZ and an empty Registry, so an
    // empty Item tag would not match.
    EXPECT_EQ(Text(TagPtr(nItemForm::Write(plain))),
              Text(Parse("<Item=<Target=<X=0.0><Y=0.0><Z=1.0>><RotationOrder=\"YXZ\"><Registry>>")));

    // An unknown rotation name logs a [*] line but the read still succeeds, with the order at YXZ
    // afterwards.
    ASSERT_TRUE(nItemForm::Read(item, Parse("<Item=<RotationOrder=\"ABC\">>").get()));
    EXPECT_TRUE(log.Has("[*] Unknown rotation order 'ABC'."));
    EXPECT_EQ(item.GetRotationOrder(), nRotationYXZ);

    // An offset position sets the offset's translation only.
    ASSERT_TRUE(nItemForm::Read(item, Parse("<Item=<OffsetPosition=<X=4><Y=5><Z=6>>>").get()));
    EXPECT_EQ(item.GetOffsetMatrix().GetPosition(), nVector(4, 5, 6));
    // m[15] stays 1, so only the translation changed.
    EXPECT_EQ(item.GetOffsetMatrix().m[15], 1.0f);
}

TEST_F(ItemFormTest, ManagedPartEdgeCases)
{
    nSharedPtr<nMTrigger> trigger(new nMTrigger());
    // Without a UId the managed part fails and logs the Id it read as the item's name.
    EXPECT_FALSE(trigger->FromMetaTag(Parse("<Trigger=<MItem=<Id=\"nameless\">>>").get()));
    EXPECT_TRUE(log.Has("[!] Managed item 'nameless' Uid is invalid."));

    // ToolSpecific reads as the helper flag; only "Helper" is written.
    ASSERT_TRUE(trigger->FromMetaTag(Parse("<Trigger=<MItem=<UId=5><ToolSpecific>><Item>>").get()));
    // Qualified to reach nMItem's own HasFlag, which holds the managed flags.
    EXPECT_TRUE(trigger->nMItem::HasFlag(nMItem::ItemFlagHelper));
    const std::string text = Text(TagPtr(trigger->ToMetaTag()));
    EXPECT_NE(text.find("Helper"), std::string::npos);
    EXPECT_EQ(text.find("ToolSpecific"), std::string::npos);

    // The motion player reads its own form; a player without motions writes
    // nothing.
    const char* withMotion = "<MTrigger=<MItem=<UId=6><MotionPlayer=<Speed=2.5>>><Item>>";
    // 'Speed' is unknown to the motion player's reader, yet the item read still succeeds.
    ASSERT_TRUE(trigger->FromMetaTag(Parse(withMotion).get()));
    EXPECT_TRUE(log.Has("[*] Unknown tag 'Speed' in <MotionPlayer>."));
    const TagPtr written(trigger->ToMetaTag());
    ASSERT_TRUE(written);
    // With no motions loaded, no MotionPlayer tag appears under MItem.
    EXPECT_EQ(written->GetTag("MItem:MotionPlayer;"), nullptr);

    // Script units read into an item without a scripted object come back as read.
    const char* withScripts = "<MTrigger=<MItem=<UId=7><ScriptedObject=<Unit=\"door.nut\">>><Item>>";
    ASSERT_TRUE(trigger->FromMetaTag(Parse(withScripts).get()));
    const TagPtr again(trigger->ToMetaTag());
    ASSERT_TRUE(again);
    // The ScriptedObject tag written back matches the one read, Unit entry included.
    EXPECT_EQ(Text(again->GetTag("MItem:ScriptedObject;")), Text(Parse("<ScriptedObject=<Unit=\"door.nut\">>")));
}

TEST_F(ItemFormTest, RootMismatchAndUnknownTagLines)
{
    // Each row gives the kind that reads, the input text, and the log line it must produce. Lines
    // are matched as written, including capitals and the scope name in angle brackets.
    const struct
    {
        const char* kind;
        const char* text;
        const char* line;
    } table[] = {
        {"camera", "<MLight>", "[!] Could not parse managed camera, incorrect root tag (MLight)."},
        {"object", "<Thing>", "[!] Could not parse managed object, incorrect root tag (Thing)."},
        {"light", "<MCamera>", "[!] Could not parse managed light, incorrect root tag (MCamera)."},
        {"trigger", "<Item>", "[!] Could not parse trigger, incorrect root tag (Item)."},
        {"instance", "<Instances>", "[!] Could not parse instance, incorrect root tag (Instances)."},
        {"constraint", "<Constraint>", "[!] Could not parse managed constraint, incorrect root tag (Constraint)."},
        {"emitter", "<Emitter>", "[!] could not parse managed emitter, incorrect root tag (Emitter)."},
        {"terrain", "<Terrain>", "[!] could not parse managed terrain, incorrect root tag (Terrain)."},
        {"emitter", "<MEmitter=<MItem=<UId=1>><Spray=1>>", "[*] Unknown tag 'Spray' in <MEmitter>."},
        {"terrain", "<MTerrain=<MItem=<UId=1>><Ground=1>>", "[*] Unknown tag 'Ground' in <MTerrain>."},
        {"terrain", "<MTerrain=<MItem=<UId=1>><Terrain=<Ground=1>>>", "[*] Unknown tag 'Ground' in <Terrain>."},
        {"camera", "<MCamera=<MItem=<UId=1>><Lens=1>>", "[*] Unknown tag 'Lens' in <MCamera>."},
        {"object", "<MObject=<MItem=<UId=1>><Mesh=1>>", "[*] Unknown tag 'Mesh' in <MObject>."},
        {"light", "<MLight=<MItem=<UId=1>><Lamp=1>>", "[*] Unknown tag 'Lamp' in <MLight>."},
        {"trigger", "<Trigger=<MItem=<UId=1>><Box=1>>", "[*] Unknown tag 'Box' in <Trigger>."},
        {"instance", "<Instance=<MItem=<UId=1>><Copy=1>>", "[*] Unknown tag 'Copy' in <Instance>."},
        {"constraint", "<MConstraint=<MItem=<UId=1>><Joint=1>>", "[*] Unknown tag 'Joint' in <nMConstraint>."},
        {"trigger", "<Trigger=<MItem=<UId=1><Colour=1>>>", "[*] Unknown tag 'Colour' in <MItem>."},
        {"trigger", "<Trigger=<MItem=<UId=1>><Item=<Size=1>>>", "[*] Unknown tag 'Size' in <Item>."},
        {"camera", "<MCamera=<MItem=<UId=1>><Camera=<Lens=1>>>", "[*] Unknown tag 'Lens' in <Camera>."},
        {"camera", "<MCamera=<MItem=<UId=1>><Lens=<ZNear=1.0>>>", "[*] Unknown tag 'Lens' in <MCamera>."},
        {"trigger", "<Trigger=<MItems=<UId=1>>>", "[*] Unknown tag 'MItems' in <Trigger>."},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.text);
        log.lines.clear();
        const KindCase* kind = nullptr;
        for (const KindCase& k : kKinds)
            kind = std::string(k.name) == row.kind ? &k : kind;
        ASSERT_NE(kind, nullptr);
        nSharedPtr<nMItem> item(kind->make());
        // The return value is not checked here, only the logged line.
        item->FromMetaTag(Parse(row.text).get());
        EXPECT_TRUE(log.Has(row.line));
    }
    // The kinds' own parts fail silently on another root.
    nObject object;
    // Object and light parts return false on a wrong root; for these two only the return value is
    // checked.
    EXPECT_FALSE(object.FromMetaTag(Parse("<Objects>").get()));
    nLight light;
    EXPECT_FALSE(light.FromMetaTag(Parse("<Lights>").get()));
    nCamera camera;
    EXPECT_FALSE(camera.FromMetaTag(Parse("<Cameras>").get()));
    // The camera part does log a line for its root mismatch.
    EXPECT_TRUE(log.Has("[!] Could not parse camera, incorrect root tag (Cameras)."));
}

TEST_F(ItemFormTest, CameraDefaultsAndNearLimit)
{
    nSharedPtr<nMCamera> camera(new nMCamera());
    camera->SetUid(1);
    // A far distance other than 50000 is written as ZFar. At 50000 the tag is left out, matching
    // the 50000 the reader falls back to in HostileValuesKeepDefaults.
    camera->SetFarDistance(100000.0f);
    std::string text = Text(TagPtr(camera->ToMetaTag()));
    EXPECT_NE(text.find("ZFar"), std::string::npos);
    camera->SetFarDistance(50000.0f);
    text = Text(TagPtr(camera->ToMetaTag()));
    EXPECT_EQ(text.find("ZFar"), std::string::npos);
    camera->SetFarDistance(100000.0f);
    nSharedPtr<nMCamera> copy(new nMCamera());
    ASSERT_TRUE(copy->FromMetaTag(Parse(Text(TagPtr(camera->ToMetaTag()))).get()));
    // 100000 survives the round trip.
    EXPECT_EQ(copy->GetFarDistance(), 100000.0f);

    // ZNear 0.1 is read back as 0.2, so a small near distance is raised. FStop and FocalDistance
    // land in the camera's registry under PostProcess:Dof keys.
    ASSERT_TRUE(copy->FromMetaTag(Parse("<MCamera=<MItem=<UId=2>><Camera=<ZNear=0.1><FStop=2.8><FocalDistance=12>>>").get()));
    EXPECT_FLOAT_EQ(copy->GetNearDistance(), 0.2f);
    // Qualified with nCamera:: to call the camera part's GetRegistry.
    EXPECT_FLOAT_EQ(copy->nCamera::GetRegistry()->GetFloat("PostProcess:Dof:FStop", 0.0f), 2.8f);
    EXPECT_FLOAT_EQ(copy->nCamera::GetRegistry()->GetFloat("PostProcess:Dof:FDist", 0.0f), 12.0f);
    // The depth of field travels in the item's registry.
    text = Text(TagPtr(copy->ToMetaTag()));
    EXPECT_NE(text.find("FStop"), std::string::npos);
}

TEST_F(ItemFormTest, HostileValuesKeepDefaults)
{
    nSharedPtr<nMCamera> camera(new nMCamera());
    // 1e999 overflows float, and such values are rejected whole. Position keeps 0 even for its
    // finite Y and Z, Scale keeps 1 and the offset stays identity, while ZFar and ZoomFactor fall
    // back to 50000 and 3.2.
    ASSERT_TRUE(camera->FromMetaTag(Parse("<MCamera=<MItem=<UId=1>><Camera=<Item=<Position=<X=1e999><Y=1><Z=2>>"
                                          "<Scale=<X=-1e999><Y=1><Z=1>><OffsetMatrix=<R0=<X=1e999>><R1><R2><R3>>>"
                                          "<ZFar=1e999><ZoomFactor=-1e999><ZNear=5><OrthographicWidth=0>>>")
                                        .get()));
    nItem* part = camera->GetItem();
    scenetest::ExpectVectorNear(part->GetPosition(), nVector(0, 0, 0), 0.0f);
    scenetest::ExpectVectorNear(part->GetScale(), nVector(1, 1, 1), 0.0f);
    scenetest::ExpectMatrixNear(part->GetOffsetMatrix(), nMatrix4(), 0.0f);
    EXPECT_EQ(camera->GetFarDistance(), 50000.0f);
    EXPECT_EQ(camera->GetZoomFactor(), 3.2f);
    // Each rejected value logs a [*] line naming its tag.
    EXPECT_TRUE(log.Has("[*] Value of 'Position'"));
    EXPECT_TRUE(log.Has("[*] Value of 'ZFar'"));
    // A zero-size orthographic view is kept as read, and computes finitely.
    EXPECT_EQ(camera->GetOrthographicWidth(), 0.0f);
    const float viewport[4] = {0, 0, 0, 0};
    nMatrix4 m;
    camera->SetOrthographic(true);
    camera->ComputeProjectionMatrix(viewport, m);
    for (float v : m.m)
        EXPECT_TRUE(std::isfinite(v));

    // Numbers of the other kind convert by value, not by their bits.
    nSharedPtr<nMLight> light(new nMLight());
    // UId written as 2.0 converts to 2, and the integer Priority 2 to 2.0. Range -5 is kept, while
    // an infinite VolumeRange falls back to 500. Type 3 reads as Spot, Falloff 'Cubic' gives 0 and
    // Shadow 'Map' gives 2. A Diffuse with an infinite component is dropped whole, leaving white.
    ASSERT_TRUE(light->FromMetaTag(Parse("<MLight=<MItem=<UId=2.0><Priority=2>><Light=<Range=-5><ConeAngle=1>"
                                         "<VolumeRange=1e999><Type=3><Falloff=\"Cubic\"><Shadow=\"Map\">"
                                         "<Diffuse=<X=1><Y=0><Z=1e999><W=1>>>>")
                                       .get()));
    EXPECT_EQ(light->GetUid(), 2);
    EXPECT_EQ(light->nMItem::GetPriority(), 2.0f);
    const nLightParameters& p = light->GetLightParameters();
    EXPECT_EQ(p.coneAngle, 1.0f);
    EXPECT_EQ(p.range, -5.0f);
    EXPECT_EQ(p.volumeRange, 500.0f);
    EXPECT_EQ(p.type, nLightType::Spot);
    EXPECT_EQ(p.falloff, 0);
    EXPECT_EQ(p.shadow, 2);
    EXPECT_EQ(p.diffuse, nColor(1, 1, 1, 1));
    EXPECT_TRUE(log.Has("[*] Value of 'VolumeRange'"));
    EXPECT_TRUE(log.Has("[*] Value of 'Diffuse'"));
    // A negative range is no range: lit far away.
    float diffuse = 0.0f;
    light->GetParameters().type = nLightType::Point;
    EXPECT_TRUE(light->ComputeLighting(nVector(0, 0, 100), nVector(0, 0, -1), &diffuse, nullptr, nullptr, 0, false));

    // A geometry that does not exist leaves the object drawing nothing.
    nSharedPtr<nMObject> object(new nMObject());
    // Geometry given as the number 7 leaves the path empty, and CacheGeometry 0 reads as false.
    ASSERT_TRUE(object->FromMetaTag(Parse("<MObject=<MItem=<UId=3>><Object=<Geometry=7><CacheGeometry=0>>>").get()));
    EXPECT_TRUE(object->GetGeometryPath().IsTextEmpty());
    EXPECT_FALSE(object->GetCacheGeometry());
    nMinMax box;
    // With no geometry, bounds are reported as unavailable.
    EXPECT_FALSE(object->GetGeometryBounds(box));
}

TEST_F(ItemFormTest, KindsAreMadeByTypeAndTag)
{
    // Clear followed by Register leaves only the standard kinds registered for this test.
    nItemKinds::Clear();
    nStandardItemKinds::Register();
    const struct
    {
        const char* tag;
        int32_t type;
    } table[] = {{"MCamera", 1}, {"MObject", 2}, {"MLight", 3}, {"MTrigger", 4},
                 {"Trigger", 4}, {"MEmitter", 5}, {"Instance", 6}, {"MTerrain", 7}, {"MConstraint", 8}};
    for (const auto& row : table)
    {
        nSharedPtr<nMItem> byTag(nItemKinds::CreateByTag(row.tag, nullptr));
        ASSERT_TRUE(byTag.Get()) << row.tag;
        EXPECT_EQ(byTag->GetItemType(), row.type);
        nSharedPtr<nMItem> byType(nItemKinds::Create(nMItem::ItemType(row.type), nullptr));
        ASSERT_TRUE(byType.Get());
        EXPECT_EQ(byType->GetItemType(), row.type);
        // A created item's transform part names that item as its owner.
        if (nItem* part = byType->GetItem())
        {
            EXPECT_EQ(part->GetOwner(), byType.Get());
        }
    }
    // 'Emitter' is not a registered tag, so no item is made.
    EXPECT_EQ(nItemKinds::CreateByTag("Emitter", nullptr), nullptr);
    nSharedPtr<nMItem> light(nItemKinds::Create(nMItem::ItemType(3), nullptr));
    // A light made by type starts with priority 1.0.
    EXPECT_EQ(light->GetPriority(), 1.0f);
    // Cleared again so that later tests do not see these registrations.
    nItemKinds::Clear();
}

} // namespace
