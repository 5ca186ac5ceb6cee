/*
 * Tests the geometry natives on a render geometry built by the recording renderer. GeometryStage
 * fills four material slots, binds the geometry as "g" and a null reference as "gnull", and
 * defines B, which prints a bounds pair as text. Its destructor closes the VM before releasing the
 * geometry, so the script's references go first. The tests check names, bounds, the hidden flag,
 * material lookup by slot and by name, reference counts, and the VM's argument refusals for each
 * manifest row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "script/base/ObjectType.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"

using zztest::ScriptHarness;

namespace {

// A render geometry of four material slots: "red", one whose material
// failed to load (null), a nameless one and "blue"; bound as "g".
struct GeometryStage
{
    GeometryStage()
    {
        geometry = maker.NewGeometry("@test/render/four.nml");
        // The stage keeps its own count on the geometry and releases it in the destructor.
        geometry->AddRef();
        const char* names[4] = {"red", nullptr, "", "blue"};
        geometry->materials.Resize(4);
        for (uint32_t i = 0; i < 4; ++i)
        {
            if (!names[i])
                continue;
            geometry->materials[i] = maker.NewMaterial(names[i]);
        }
        zztest::BindReference<objectTypeGeometry>(h, "g", geometry);
        zztest::BindReference<objectTypeGeometry>(h, "gnull", nullptr);
        h.Run("function B(b) { return b.min.x + \",\" + b.min.y + \",\" + b.min.z + \"/\" + b.max.x + \",\" +"
              " b.max.y + \",\" + b.max.z; }\n");
    }
    ~GeometryStage()
    {
        h.vm->Close();
        nSharedObject::Release(geometry);
    }
    GeometryStage(const GeometryStage&) = delete;
    GeometryStage& operator=(const GeometryStage&) = delete;

    nRenderMaterial* Slot(uint32_t i) const { return geometry->materials[i]; }

    ScriptHarness h;
    nRecordingRenderer maker;
    nRenderGeometry* geometry = nullptr;
};

TEST(GeometryNatives, NameBoundsAndHiddenFlag)
{
    GeometryStage s;
    s.geometry->flags = 0x30;
    zztest::RunCases(s.h, {
        {"GeometryGetName(g)", "@test/render/four.nml"},
        // A geometry never set up has an empty box.
        {"B(GeometryGetMinMax(g))", "0,0,0/0,0,0"},
        {"GeometrySetHidden(g, true)", "null"},
    });
    // Hiding sets only bit 0x01: 0x30 becomes 0x31, and showing again gives 0x30. The other bits
    // are left as they were.
    EXPECT_EQ(s.geometry->flags, 0x31u);
    EXPECT_EQ(s.h.Eval("GeometrySetHidden(g, false)"), "null");
    EXPECT_EQ(s.geometry->flags, 0x30u);
    s.geometry->boundsMin = nVector(-1.0f, 0.0f, -0.5f);
    s.geometry->boundsMax = nVector(1.0f, 3.0f, 2.0f);
    zztest::RunCases(s.h, {
        {"B(GeometryGetMinMax(g))", "-1,0,-0.5/1,3,2"},
        {"GeometryOptimize(g)", "null"},
        {"GeometrySetup(g)", "null"},
        {"GeometrySetup(g)", "null"},
        // Its arguments are not read past the typemask.
        {"GeometryComputeIsoSurface(Vector(), 1, [], [])", "null"},
        {"GeometryGetName(gnull)", "error: Object is null"},
        {"GeometryGetMinMax(NullItem)", "error: Native reference to 'Geometry' expected, got 'Item'"},
    });
    // Each GeometrySetup call logs the stub line once and changes no flags.
    EXPECT_EQ(s.h.log.Count("[V] GeometrySetup() STUB"), 2);
    EXPECT_EQ(s.geometry->flags, 0x30u);
}

TEST(GeometryNatives, MaterialsBySlotAndByExactName)
{
    GeometryStage s;
    zztest::RunCases(s.h, {
        {"GeometryGetMaterialCount(g)", "4"},
        {"GeometryGetMaterialList(g).len()", "4"},
        {"GeometryGetMaterialList(g).map(@(m) m.isNull() ? \"-\" : MaterialGetName(m)).reduce(@(a, b) a + \" \" + b)",
         "red -  blue"},
        {"ObjectIsSame(GeometryGetMaterialList(g)[0], GeometryGetMaterialFromIndex(g, 0))", "true"},
        {"MaterialGetName(GeometryGetMaterialFromIndex(g, 3))", "blue"},
        // Outside the slots, and an empty slot: the null reference.
        {"GeometryGetMaterialFromIndex(g, 1).isNull()", "true"},
        {"GeometryGetMaterialFromIndex(g, 4).isNull()", "true"},
        {"GeometryGetMaterialFromIndex(g, -1).isNull()", "true"},
        {"GeometryGetMaterialFromIndex(g, 0x100000000).isNull()", "false"},
        {"MaterialGetName(GeometryGetMaterial(g, \"blue\"))", "blue"},
        {"GeometryGetMaterial(g, \"Blue\").isNull()", "true"},
        // Empty and nameless slots never match.
        {"GeometryGetMaterial(g, \"\").isNull()", "true"},
        {"GeometryGetMaterial(g, \"red\").type()", "40"},
    });
    // Each reference holds its material.
    ASSERT_TRUE(s.h.Run("kept <- GeometryGetMaterialList(g);"));
    // The count goes from 1 to 2 because element 0 of the kept list holds Slot(0) beside the
    // geometry's own slot, and it falls back to 1 once the list is dropped.
    EXPECT_EQ(s.Slot(0)->GetRefCount(), 2);
    ASSERT_TRUE(s.h.Run("kept = null;"));
    EXPECT_EQ(s.Slot(0)->GetRefCount(), 1);
}

TEST(GeometryNatives, TheVMRefusesWrongKindsAndCountsForEveryRow)
{
    GeometryStage s;
    // The manifest must list exactly ten Geometry rows; each one is checked for refused argument
    // kinds and counts.
    const std::vector<zztest::ManifestRow> rows = zztest::ManifestRows("Geometry", "GeometryIsValid");
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& row : rows)
        zztest::ExpectTypemaskRefusals(s.h, row, zztest::ValidTypemaskArg);
}

} // namespace
