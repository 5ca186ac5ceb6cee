/*
 * Tests the script natives that read and write a light's parameters, its projection texture and
 * its item, by running script text against a light and camera held in a real scene. LightStage
 * builds the scene, two textures and several null references and binds them to root-table names.
 * Each test runs script through the harness, then checks the light's parameter block, its lighting
 * results, its render data or the textures' reference counts directly. Sample reduces a light to
 * lit flags and diffuse values at fixed points, so that type changes can be compared by their
 * effect. The last test walks every Light manifest row and checks that none of its refused calls
 * changed the light.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "scene/nMCamera.h"
#include "resources/nMaterial.h"
#include "scene/nMLight.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "video/testing/nRecordingRenderer.h"

using zztest::ScriptHarness;

namespace {

// A light and a camera of a real scene, a texture, and references to null
// of the kinds the natives meet, bound to root-table names.
struct LightStage
{
    LightStage()
    {
        // The scene is held by its own count here, which the destructor's Release balances; the
        // light and camera are items of it.
        scene = new nScene(h.vm);
        scene->AddRef();
        light = new nMLight;
        scene->AddItem(light, false);
        camera = new nMCamera;
        scene->AddItem(camera, false);
        // Textures come from the recording renderer and get an extra count so they outlive the VM,
        // whose references are dropped when it closes.
        texture = textures.NewTexture("projection");
        texture->AddRef();
        other = textures.NewTexture("other");
        other->AddRef();
        zztest::BindReference<objectTypeLight>(h, "l", light);
        zztest::BindReference<objectTypeCamera>(h, "cam", camera);
        // Null references of the light, texture and material kinds let tests reach the natives'
        // null and wrong-kind checks.
        zztest::BindReference<objectTypeLight>(h, "lnull", nullptr);
        zztest::BindReference<objectTypeTexture>(h, "t", texture);
        zztest::BindReference<objectTypeTexture>(h, "t2", other);
        zztest::BindReference<objectTypeTexture>(h, "tnull", nullptr);
        zztest::BindReference<objectTypeMaterial>(h, "mnull", nullptr);
        // V joins a vector's four components with commas so results compare as text; inf and nan
        // are globals the tests pass to setters.
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "inf <- 1e38 * 1e38; nan <- inf - inf;\n");
    }
    ~LightStage()
    {
        // The VM's counts on the textures go with it.
        nSharedObject::Release(scene);
        // The VM is closed before the textures are released, so any counts it holds are gone
        // before ours are dropped.
        h.vm->Close();
        nSharedObject::Release(texture);
        nSharedObject::Release(other);
    }
    LightStage(const LightStage&) = delete;
    LightStage& operator=(const LightStage&) = delete;

    // A mutable reference to the block the natives use, so tests can both inspect it and write it
    // behind the script's back.
    nLightParameters& Parameters() { return light->GetParameters(); }

    ScriptHarness h;
    nScene* scene = nullptr;
    nMLight* light = nullptr;
    nMCamera* camera = nullptr;
    nRecordingRenderer textures;
    nRenderTexture* texture = nullptr;
    nRenderTexture* other = nullptr;
};

TEST(LightNatives, NewLightReadsItsDefaults)
{
    LightStage s;
    // Type 1 is LightTypePoint, as the last case shows by listing the four type constants as 0 to
    // 3.
    zztest::RunCases(s.h, {
        {"LightGetType(l)", "1"},
        {"LightGetRange(l)", "0"},
        {"LightGetVolumeRange(l)", "500"},
        {"LightGetConeAngle(l)", "0.523599"},
        {"LightGetEdgeAngle(l)", "0.523599"},
        {"LightGetDiffuseIntensity(l)", "1"},
        {"LightGetSpecularIntensity(l)", "0"},
        {"V(LightGetDiffuseColor(l))", "1,1,1,1"},
        {"V(LightGetSpecularColor(l))", "1,1,1,1"},
        {"[LightTypeNone, LightTypePoint, LightTypeLinear, LightTypeSpot].reduce(@(a, b) a + \" \" + b)",
         "0 1 2 3"},
    });
}

TEST(LightNatives, SettersReachTheLightAndGettersReadIt)
{
    LightStage s;
    // Negative intensities, angles and ranges are passed to show the setters store values without
    // clamping.
    ASSERT_TRUE(s.h.Run("LightSetType(l, LightTypeSpot); LightSetDiffuseIntensity(l, 2.5);"
                        "LightSetSpecularIntensity(l, -0.25); LightSetDiffuseColor(l, Vector(0.5, 0.25, 2, 0.5));"
                        "LightSetSpecularColor(l, Vector(3, -1, 0)); LightSetConeAngle(l, 0.125);"
                        "LightSetEdgeAngle(l, -0.5); LightSetRange(l, -7); LightSetVolumeRange(l, 42.5);"));
    const nLightParameters& p = s.Parameters();
    EXPECT_EQ(p.type, nLightType::Spot);
    EXPECT_EQ(p.diffuseIntensity, 2.5f);
    EXPECT_EQ(p.specularIntensity, -0.25f);
    // Colours are stored opaque whatever the vector's fourth component.
    EXPECT_EQ(p.diffuse, nColor(0.5f, 0.25f, 2.0f, 1.0f));
    EXPECT_EQ(p.specular, nColor(3.0f, -1.0f, 0.0f, 1.0f));
    EXPECT_EQ(p.coneAngle, 0.125f);
    EXPECT_EQ(p.edgeAngle, -0.5f);
    EXPECT_EQ(p.range, -7.0f);
    EXPECT_EQ(p.volumeRange, 42.5f);

    // Writing the block directly and reading it through the getters shows they read the live
    // parameters rather than a copy taken earlier.
    nLightParameters& q = s.Parameters();
    q.type = nLightType::Parallel;
    q.diffuseIntensity = 0.75f;
    q.specularIntensity = 4.0f;
    q.diffuse = nColor(0.1f, 0.2f, 0.3f, 0.5f);
    q.specular = nColor(2.0f, 0.0f, 1.0f, 0.25f);
    q.coneAngle = 1.5f;
    q.edgeAngle = 0.25f;
    q.range = 12.0f;
    q.volumeRange = -3.0f;
    // Parallel reads back as 2, the value of LightTypeLinear.
    zztest::RunCases(s.h, {
        {"LightGetType(l)", "2"},
        {"LightGetDiffuseIntensity(l)", "0.75"},
        {"LightGetSpecularIntensity(l)", "4"},
        // Getters copy all four components as stored.
        {"V(LightGetDiffuseColor(l))", "0.1,0.2,0.3,0.5"},
        {"V(LightGetSpecularColor(l))", "2,0,1,0.25"},
        {"LightGetConeAngle(l)", "1.5"},
        {"LightGetEdgeAngle(l)", "0.25"},
        {"LightGetRange(l)", "12"},
        {"LightGetVolumeRange(l)", "-3"},
        // A copy: changing it leaves the light alone.
        {"(function() { local c = LightGetDiffuseColor(l); c.x = 9; return LightGetDiffuseColor(l).x; })()", "0.1"},
    });
}

TEST(LightNatives, IntegersKeepTheirLowThirtyTwoBitsAndAnyTypeIsStored)
{
    LightStage s;
    struct Row
    {
        const char* value;
        const char* read;
        int32_t stored;
    };
    // Each row gives a script literal, what the getter returns and the int32 stored; 4294967299
    // and 0xFFFFFFFF lose their high bits, giving 3 and -1.
    const Row rows[] = {
        {"7", "7", 7},
        {"4294967299", "3", 3}, // 2^32 + 3
        {"-1", "-1", -1},
        {"0xFFFFFFFF", "-1", -1},
        {"0x7FFFFFFF", "2147483647", 2147483647},
        {"LightTypeNone", "0", 0},
    };
    for (const Row& r : rows)
    {
        // A setter returns null on success.
        EXPECT_EQ(s.h.Eval(std::string("LightSetType(l, ") + r.value + ")"), "null") << r.value;
        EXPECT_EQ(s.h.Eval("LightGetType(l)"), r.read) << r.value;
        // The raw stored value is checked, so values outside the four known types are kept as
        // given.
        EXPECT_EQ(int32_t(s.Parameters().type), r.stored) << r.value;
    }
    // A float is refused for the integer type parameter, so the type stays 0 from the last row
    // above.
    zztest::RunCases(s.h, {
        {"LightSetType(l, 2.9)", "error: parameter 2 has an invalid type 'float' ; expected: 'integer'"},
        {"LightGetType(l)", "0"},
        // Number parameters take integers as floats.
        {"LightSetRange(l, 4294967299)", "null"},
        {"LightGetRange(l) == 4294967299.0", "true"},
        {"LightSetVolumeRange(l, 3)", "null"},
        {"LightGetVolumeRange(l)", "3"},
    });
}

TEST(LightNatives, NaNAndInfinitiesAreStoredAsGiven)
{
    LightStage s;
    // Each non-finite value goes to a different setter, including a colour component.
    ASSERT_TRUE(s.h.Run("LightSetRange(l, nan); LightSetVolumeRange(l, inf); LightSetConeAngle(l, -inf);"
                        "LightSetEdgeAngle(l, nan); LightSetDiffuseIntensity(l, inf);"
                        "LightSetSpecularColor(l, Vector(nan, inf, 1));"));
    const nLightParameters& p = s.Parameters();
    EXPECT_TRUE(std::isnan(p.range));
    EXPECT_EQ(p.volumeRange, INFINITY);
    EXPECT_EQ(p.coneAngle, -INFINITY);
    EXPECT_TRUE(std::isnan(p.edgeAngle));
    EXPECT_EQ(p.diffuseIntensity, INFINITY);
    EXPECT_TRUE(std::isnan(p.specular.r));
    EXPECT_EQ(p.specular.g, INFINITY);
    // The getters give them back (the script's comparisons do not tell NaN
    // apart, its text does).
    zztest::RunCases(s.h, {
        {"LightGetVolumeRange(l) == inf", "true"},
        {"LightGetConeAngle(l) == -inf", "true"},
        {"LightGetDiffuseIntensity(l) == inf", "true"},
        {"LightGetRange(l).tostring().find(\"nan\") != null", "true"},
        {"LightGetEdgeAngle(l).tostring().find(\"nan\") != null", "true"},
        {"LightGetSpecularColor(l).x.tostring().find(\"nan\") != null", "true"},
    });
}

// The light's faces of the lighting: what it gives at points around it.
struct Lit
{
    // Whether ComputeLighting reported the point lit, and the diffuse term it gave.
    bool lit;
    float diffuse;
};

// The five points lie at different offsets, one of them 40 units along X, so that type, range and
// cone settings change which points are lit and how strongly.
std::vector<Lit> Sample(nLight& light)
{
    std::vector<Lit> out;
    const nVector points[] = {nVector(0, 0, 5), nVector(3, 0, 4), nVector(5, 0, 0.5f), nVector(0, -4, -3),
                              nVector(40, 1, 2)};
    for (const nVector& point : points)
    {
        float diffuse = 0.0f;
        // The normal is the point's direction negated and normalised, so each surface faces back
        // toward the origin.
        const nVector normal = nVector(-point.x, -point.y, -point.z, 0.0f).Normalize();
        const bool lit = light.ComputeLighting(point, normal, &diffuse, nullptr, nullptr, 0.5f, false);
        // Unlit samples store 0 whatever ComputeLighting left in diffuse, so two unlit samples
        // always compare equal.
        out.push_back({lit, lit ? diffuse : 0.0f});
    }
    return out;
}

TEST(LightNatives, ATypeOutsideTheFourLightsAsNone)
{
    LightStage s;
    // Range and cone are set first so the spot and parallel samples differ from the none samples.
    ASSERT_TRUE(s.h.Run("LightSetRange(l, 30); LightSetConeAngle(l, 0.2); LightSetEdgeAngle(l, 0.1);"));
    ASSERT_TRUE(s.h.Run("LightSetType(l, LightTypeNone);"));
    const std::vector<Lit> none = Sample(*s.light);
    ASSERT_TRUE(s.h.Run("LightSetType(l, LightTypeSpot);"));
    const std::vector<Lit> spot = Sample(*s.light);
    ASSERT_TRUE(s.h.Run("LightSetType(l, LightTypeLinear);"));
    const std::vector<Lit> parallel = Sample(*s.light);
    // The samples tell the types apart, or the comparison below proves
    // nothing.
    auto same = [](const std::vector<Lit>& a, const std::vector<Lit>& b) {
        // Both vectors come from Sample and so have five entries each.
        for (size_t i = 0; i < a.size(); ++i)
        {
            if (a[i].lit != b[i].lit || std::fabs(a[i].diffuse - b[i].diffuse) > 1e-6f)
                return false;
        }
        return true;
    };
    // If either comparison were equal, matching none below would not show that out-of-range types
    // behave as none.
    ASSERT_FALSE(same(none, spot));
    ASSERT_FALSE(same(none, parallel));
    // These values lie outside 0 to 3, including the smallest int32 and 0xFFFFFFFF, which is
    // stored as -1.
    for (const char* type : {"7", "4", "-1", "-2147483648", "0xFFFFFFFF"})
    {
        ASSERT_TRUE(s.h.Run(std::string("LightSetType(l, ") + type + ");"));
        EXPECT_TRUE(same(Sample(*s.light), none)) << type;
        // KnownLightType maps any stored value outside the known types to None, though the raw
        // value is kept.
        EXPECT_EQ(KnownLightType(s.Parameters().type), nLightType::None) << type;
    }
}

bool Finite(const nVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Degenerate settings must not produce NaN or infinity in lighting or in the spot frustum, for
// each type including the unknown type 7.
TEST(LightNatives, DegenerateRangesAndConesGiveFiniteLighting)
{
    struct Row
    {
        const char* setup;
    };
    const Row rows[] = {
        {"LightSetRange(l, -5);"},
        {"LightSetRange(l, -5); LightSetVolumeRange(l, -10);"},
        {"LightSetConeAngle(l, 0); LightSetEdgeAngle(l, 0);"},
        {"LightSetConeAngle(l, 0.5); LightSetEdgeAngle(l, -0.5);"},
        {"LightSetConeAngle(l, -1); LightSetEdgeAngle(l, 2);"},
        {"LightSetConeAngle(l, 0); LightSetEdgeAngle(l, 0); LightSetVolumeRange(l, 0); LightSetRange(l, -1);"},
    };
    // A fresh LightStage per row keeps one setup from leaking into the next.
    for (const char* type : {"LightTypePoint", "LightTypeSpot", "LightTypeLinear", "7"})
    {
        for (const Row& row : rows)
        {
            LightStage s;
            ASSERT_TRUE(s.h.Run(std::string("LightSetType(l, ") + type + "); " + row.setup +
                                "LightSetSpecularIntensity(l, 1);"));
            // The first point is at the origin; the others are ahead, off to the side and behind.
            const nVector points[] = {nVector(0, 0, 0), nVector(0, 0, 5), nVector(1, 0, 5), nVector(0, 7, -2)};
            for (const nVector& point : points)
            {
                const nVector view(0.0f, 0.0f, 1.0f, 0.0f);
                float diffuse = 0.0f;
                float specular = 0.0f;
                // Finiteness is checked only when the call reports the point lit, since the
                // outputs are otherwise unused.
                if (s.light->ComputeLighting(point, nVector(0, 0, -1, 0), &diffuse, &specular, &view, 0.5f, true))
                {
                    EXPECT_TRUE(std::isfinite(diffuse) && std::isfinite(specular)) << type << " " << row.setup;
                }
            }
            // A spot's light frustum is built from the same fields.
            s.light->Update();
            // Update rebuilds the frustum from the current fields, so degenerate angles and ranges
            // reach its corners.
            for (const nVector& corner : s.light->GetFrustum().corners)
                EXPECT_TRUE(Finite(corner)) << type << " " << row.setup;
        }
    }
}

TEST(LightNatives, ProjectionTextureIsHeldByTheLight)
{
    LightStage s;
    EXPECT_EQ(s.light->GetProjectionTexture(), nullptr);
    // The baseline already includes this fixture's own count and any held by the VM's reference
    // "t".
    const int32_t count = s.texture->GetRefCount();
    EXPECT_EQ(s.h.Eval("LightSetProjectionTexture(l, t)"), "null");
    EXPECT_EQ(s.light->GetProjectionTexture(), s.texture);
    // The renderer reads it from the light's render data.
    ASSERT_NE(s.light->GetRenderData(), nullptr);
    EXPECT_EQ(s.light->GetRenderData()->GetProjectionMap(), s.texture);
    // The light holds exactly one count on its projection texture.
    EXPECT_EQ(s.texture->GetRefCount(), count + 1);
    // Setting it again holds it once.
    EXPECT_EQ(s.h.Eval("LightSetProjectionTexture(l, t)"), "null");
    // Setting the same texture again does not add a second count.
    EXPECT_EQ(s.texture->GetRefCount(), count + 1);
    // Another releases the first.
    EXPECT_EQ(s.h.Eval("LightSetProjectionTexture(l, t2)"), "null");
    EXPECT_EQ(s.light->GetProjectionTexture(), s.other);
    // Switching to t2 returns the first texture to its baseline count.
    EXPECT_EQ(s.texture->GetRefCount(), count);
    // A failed call keeps what the light held.
    zztest::RunCases(s.h, {
        {"LightSetProjectionTexture(l, tnull)", "error: Object is null"},
        {"LightSetProjectionTexture(l, mnull)", "error: Native reference to 'Texture' expected, got 'Material'"},
        {"LightSetProjectionTexture(lnull, mnull)", "error: Object is null"},
        {"LightSetProjectionTexture(cam, t)", "error: Native reference to 'Light' expected, got 'Camera'"},
    });
    // None of the four refused calls above replaced the texture the light held.
    EXPECT_EQ(s.light->GetProjectionTexture(), s.other);
    // Render set-up starts the light's render data afresh, as for a file's
    // projection map.
    s.light->RenderSetup(nullptr);
    EXPECT_EQ(s.light->GetProjectionTexture(), nullptr);
    // After render set-up, setting the texture again attaches it to the new render data.
    EXPECT_EQ(s.h.Eval("LightSetProjectionTexture(l, t)"), "null");
    EXPECT_EQ(s.light->GetRenderData()->GetProjectionMap(), s.texture);
}

TEST(LightNatives, ItemOfALightIsTheSameManagedLight)
{
    LightStage s;
    zztest::RunCases(s.h, {
        {"LightGetItem(l).type()", std::to_string(objectTypeItem).c_str()},
        {"ItemSetPosition(LightGetItem(l), Vector(1, 2, 3))", "null"},
        {"LightGetItem(lnull)", "error: Object is null"},
    });
    // Positions are points, so w reads back as 1.
    EXPECT_EQ(s.light->GetItem()->GetPosition(), nVector(1, 2, 3, 1));
    // A script reference to the item is kept so its behaviour after deletion can be checked.
    s.h.Run("item <- LightGetItem(l);");
    ASSERT_TRUE(s.scene->DeleteItem(s.light));
    // The light is gone after DeleteItem; clearing the pointer keeps later code from touching it.
    s.light = nullptr;
    // Both the light reference and the item reference now report their target as Deleted.
    zztest::RunCases(s.h, {
        {"LightGetType(l)", "error: Native reference to 'Light' expected, got 'Deleted'"},
        {"LightSetRange(l, 1)", "error: Native reference to 'Light' expected, got 'Deleted'"},
        {"ItemGetPosition(item)", "error: Native reference to 'Item' expected, got 'Deleted'"},
    });
}

using Row = zztest::ManifestRow;

// A value each entry accepts, the light first.
std::string Valid(const Row& row, size_t position)
{
    // Position 1 is always the light; "i" entries get an integer, "n" entries a number, and the
    // rest a texture for the projection setter or a Vector otherwise.
    if (position == 1)
        return "l";
    const std::string& entry = row.entries[position];
    if (entry == "i")
        return "1";
    if (entry == "n")
        return "1.5";
    return row.name == "LightSetProjectionTexture" ? "t" : "Vector(1, 2, 3)";
}

// Builds a call for the row with valid arguments from Valid, replacing the argument at wrong with
// value.
std::string Call(const Row& row, size_t count, size_t wrong = 0, const std::string& value = "")
{
    return zztest::ManifestCall(row, count, Valid, wrong, value);
}

TEST(LightNatives, EveryRowRefusesWrongArgumentsWithItsText)
{
    LightStage s;
    const std::vector<Row> rows = zztest::ManifestRows("Light");
    // Twenty natives are registered under the Light prefix.
    ASSERT_EQ(rows.size(), 20u);
    // A copy of the parameters, taken before any refused call, to compare against at the end.
    const nLightParameters before = s.Parameters();
    for (const Row& row : rows)
    {
        const size_t count = row.entries.size();
        zztest::ExpectTypemaskRefusals(s.h, row, Valid);
        // The light's checks, in order.
        const std::vector<std::pair<std::string, std::string>> lights = {
            {"Vector()", "error: invalid type tag"},
            {"CObject()", "error: Native reference to 'Light' expected, got 'Undefined'"},
            {"cam", "error: Native reference to 'Light' expected, got 'Camera'"},
            {"lnull", "error: Object is null"},
        };
        for (const auto& [value, expected] : lights)
            EXPECT_EQ(s.h.Eval(Call(row, count, 1, value)), expected) << row.name << " " << value;
        // A Vector parameter refuses other instances.
        if (count == 3 && row.entries[2] == "x" && row.name != "LightSetProjectionTexture")
        {
            EXPECT_EQ(s.h.Eval(Call(row, count, 2, "Matrix4()")), "error: Invalid instance type") << row.name;
        }
    }
    // No refused call changed the light.
    const nLightParameters& after = s.Parameters();
    EXPECT_EQ(after.type, before.type);
    EXPECT_EQ(after.diffuse, before.diffuse);
    EXPECT_EQ(after.specular, before.specular);
    EXPECT_EQ(after.diffuseIntensity, before.diffuseIntensity);
    EXPECT_EQ(after.specularIntensity, before.specularIntensity);
    EXPECT_EQ(after.range, before.range);
    EXPECT_EQ(after.volumeRange, before.volumeRange);
    EXPECT_EQ(after.coneAngle, before.coneAngle);
    EXPECT_EQ(after.edgeAngle, before.edgeAngle);
    // No refused projection-texture call left a texture on the light.
    EXPECT_EQ(s.light->GetProjectionTexture(), nullptr);
}

} // namespace
