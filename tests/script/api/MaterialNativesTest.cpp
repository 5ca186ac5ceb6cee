/*
 * Tests the material natives against a render material made by the recording renderer: colours and
 * scalars round-trip between script and the material's basic block, render flag bits set and clear
 * one at a time, texture stages are read and written with slot checks and reference counts, and
 * every Material manifest row refuses wrong argument kinds and counts. MaterialStage holds the
 * material and two textures with its own counts, puts one texture in stage 0, and binds them to
 * root-table names. Its destructor closes the VM before releasing them so the VM's counts are gone
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "script/base/ObjectType.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"

using zztest::ScriptHarness;

namespace {

// A render material "m" with a texture in stage 0, two spare textures and
// references to null, bound to root-table names.
struct MaterialStage
{
    MaterialStage()
    {
        // MaterialGetName returns this path as given.
        material = maker.NewMaterial("@test/render/red.nmm");
        material->AddRef();
        stage0 = maker.NewTexture("stage0");
        stage0->AddRef();
        spare = maker.NewTexture("spare");
        spare->AddRef();
        // The material takes its own count on stage0, separate from the fixture's.
        material->SetTexture(0, stage0);
        zztest::BindReference<objectTypeMaterial>(h, "m", material);
        zztest::BindReference<objectTypeTexture>(h, "t", spare);
        zztest::BindReference<objectTypeTexture>(h, "tnull", nullptr);
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "inf <- 1e38 * 1e38; nan <- inf - inf;\n");
    }
    ~MaterialStage()
    {
        // Closing the VM first drops any counts held through "m" and "t" before the fixture's
        // counts are released.
        h.vm->Close();
        nSharedObject::Release(material);
        nSharedObject::Release(stage0);
        nSharedObject::Release(spare);
    }
    MaterialStage(const MaterialStage&) = delete;
    MaterialStage& operator=(const MaterialStage&) = delete;

    ScriptHarness h;
    nRecordingRenderer maker;
    nRenderMaterial* material = nullptr;
    nRenderTexture* stage0 = nullptr;
    nRenderTexture* spare = nullptr;
};

TEST(MaterialNatives, ColoursAndScalarsRoundTripThroughTheSharedMaterial)
{
    MaterialStage s;
    zztest::RunCases(s.h, {
        {"V(MaterialGetDiffuse(m))", "1,1,1,1"},
        {"V(MaterialGetSelf(m))", "0,0,0,1"},
        {"MaterialGetGlossiness(m)", "0.4"},
        {"MaterialGetAlphaThreshold(m)", "0.1"},
        {"MaterialGetName(m)", "@test/render/red.nmm"},
    });
    struct Row
    {
        const char* name;
        const char* value;
        const char* read;
    };
    const Row rows[] = {
        {"Diffuse", "Vector(1, 0, 0, 0.5)", "1,0,0,0.5"},
        {"Specular", "Vector(0.25, 0.5, 2, 0)", "0.25,0.5,2,0"},
        {"Self", "Vector(-1, 0, 0.5, 1)", "-1,0,0.5,1"},
        {"Ambient", "Vector(0, 0, 0, 0)", "0,0,0,0"},
        {"Glossiness", "3", "3"},
        {"Opacity", "0.75", "0.75"},
        {"AlphaThreshold", "-2", "-2"},
        {"DepthBias", "0.125", "0.125"},
    };
    for (const Row& r : rows)
    {
        // Rows whose value starts with "Vector" are colours and are read back through V.
        const bool color = r.value[0] == 'V';
        EXPECT_EQ(s.h.Eval(std::string("MaterialSet") + r.name + "(m, " + r.value + ")"), "null") << r.name;
        const std::string get = std::string("MaterialGet") + r.name + "(m)";
        EXPECT_EQ(s.h.Eval(color ? "V(" + get + ")" : get), r.read) << r.name;
        if (!color)
        {
            // Scalar getters return floats even when an integer such as 3 was set.
            EXPECT_EQ(s.h.Eval("typeof " + get), "float") << r.name;
        }
    }
    // The block the renderer draws with holds them.
    const nBasicMaterial& b = *s.material;
    EXPECT_EQ(b.diffuse, nColor(1.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ(b.specular, nColor(0.25f, 0.5f, 2.0f, 0.0f));
    EXPECT_EQ(b.self, nColor(-1.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(b.ambient, nColor(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(b.glossiness, 3.0f);
    EXPECT_EQ(b.opacity, 0.75f);
    EXPECT_EQ(b.alphaThreshold, -2.0f);
    EXPECT_EQ(b.depthBias, 0.125f);
    // Getters copy: changing the Vector leaves the material alone.
    EXPECT_EQ(s.h.Eval("(function() { local c = MaterialGetDiffuse(m); c.x = 9; return MaterialGetDiffuse(m).x; })()"),
              "1");
    // Values are stored as given, NaN included; another class changes nothing.
    ASSERT_TRUE(s.h.Run("MaterialSetOpacity(m, nan); MaterialSetSpecular(m, Vector(nan, inf, 0, 1));"));
    EXPECT_TRUE(std::isnan(s.material->opacity));
    EXPECT_TRUE(std::isnan(s.material->specular.r));
    EXPECT_EQ(s.material->specular.g, INFINITY);
    // Instances of other classes are refused, and the diffuse colour set earlier is unchanged.
    zztest::RunCases(s.h, {
        {"MaterialSetDiffuse(m, UV(0, 0))", "error: Invalid instance type"},
        {"MaterialSetAmbient(m, Matrix4())", "error: Invalid instance type"},
        {"V(MaterialGetDiffuse(m))", "1,0,0,0.5"},
        {"MaterialGetDiffuse(NullMaterial)", "error: Object is null"},
        {"MaterialGetDiffuse(t)", "error: Native reference to 'Material' expected, got 'Texture'"},
    });
}

TEST(MaterialNatives, FlagsSetAndClearOnlyTheirBits)
{
    MaterialStage s;
    // A bit set directly, outside the script, shows that setting and clearing other bits leaves it
    // alone.
    s.material->renderFlags = nRenderFlagAlphaTest;
    zztest::RunCases(s.h, {
        {"MaterialFlagSet(m, MaterialRenderWire | MaterialRenderNoFog, true)", "null"},
        {"MaterialFlagGet(m, MaterialRenderNoFog)", "true"},
        {"MaterialFlagSet(m, MaterialRenderWire, false)", "null"},
        {"MaterialFlagGet(m, MaterialRenderWire)", "false"},
        {"MaterialFlagGet(m, MaterialRenderNoFog)", "true"},
        {"MaterialFlagGet(m, 0)", "false"},
        // Script integers keep their low 32 bits.
        {"MaterialFlagGet(m, 0x100000800)", "true"},
        {"MaterialFlagSet(m, -1, false)", "null"},
        {"MaterialFlagGet(m, -1)", "false"},
        // Both families' names for the same bits agree after registration.
        {"MaterialRenderDoubleSided", "16"},
        {"MaterialRenderNoZWrite == MaterialRenderNoDepthWrite", "true"},
        {"MaterialRenderNoZTest == MaterialRenderNoDepthTest", "true"},
        {"[MaterialRenderUnlit, MaterialRenderSmooth, MaterialRenderNormalMapTangent, MaterialRenderVertexColor,"
         " MaterialRenderParralax, MaterialRenderToonShading, MaterialRenderAlphaSoftZ, MaterialRenderAlphaInShadow]"
         ".reduce(@(a, b) a + \" \" + b)",
         "1 2 4 64 128 256 4096 8192"},
    });
    // Clearing with -1 removed every bit, including the one set directly before the script ran.
    EXPECT_EQ(s.material->renderFlags, 0u);
}

TEST(MaterialNatives, TextureStagesTakeACountAndRefuseOtherSlots)
{
    MaterialStage s;
    zztest::RunCases(s.h, {
        {"ObjectIsSame(MaterialGetTexture(m, 0), MaterialGetTexture(m, 0.9))", "true"},
        {"MaterialGetTexture(m, 5).isNull()", "true"},
        {"MaterialGetTexture(m, 6)", "error: Invalid material texture slot index."},
        {"MaterialGetTexture(m, -1)", "error: Invalid material texture slot index."},
        {"MaterialGetTexture(m, 4294967302)", "error: Invalid material texture slot index."},
        // The texture is read before the slot is checked.
        {"MaterialSetTexture(m, 9, tnull)", "error: Object is null"},
        {"MaterialSetTexture(m, 9, m)", "error: Native reference to 'Texture' expected, got 'Material'"},
        {"MaterialSetTexture(m, 6, t)", "error: Invalid material texture slot index."},
        {"MaterialSetTexture(m, 2, t)", "null"},
        {"ObjectIsSame(MaterialGetTexture(m, 2), t)", "true"},
        {"MaterialSetTexture(m, 0, t)", "null"},
    });
    EXPECT_EQ(s.material->GetTexture(0), s.spare);
    EXPECT_EQ(s.material->GetTexture(2), s.spare);
    // The material holds two counts on the spare, and none on stage 0 now.
    EXPECT_EQ(s.spare->GetRefCount(), 1 + 2 + 1); // ours, two stages, "t"
    // Replacing stage 0 released the material's count, leaving only the fixture's.
    EXPECT_EQ(s.stage0->GetRefCount(), 1);
}

TEST(MaterialNatives, TheVMRefusesWrongKindsAndCountsForEveryRow)
{
    MaterialStage s;
    const std::vector<zztest::ManifestRow> rows = zztest::ManifestRows("Material");
    // Twenty-one natives are registered under the Material prefix.
    ASSERT_EQ(rows.size(), 21u);
    for (const auto& row : rows)
        zztest::ExpectTypemaskRefusals(s.h, row, zztest::ValidTypemaskArg);
}

} // namespace
