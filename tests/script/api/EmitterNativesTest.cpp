#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "core/nSharedPtr.h"
#include "core/nWeakPtr.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "scene/nMEmitter.h"
#include "scene/nMLight.h"
#include "scene/nParticleModel.h"
#include "scene/nScene.h"
#include "scene/nSceneGraphicResourceFactory.h"
#include "script/EngineKinds.h"
#include "script/base/ObjectType.h"

using zztest::PlainItem;
using zztest::ScriptHarness;

namespace {

constexpr const char* kNoRenderData = "error: Emitter has no render data, you need to call ItemRenderSetup() first.";

// An emitter of a real scene spraying straight along +Z at speed 2, ten
// births a second, with a model whose particles outlive every test and keep
// a constant size and opacity. Beside it a light, an item that is no
// emitter, and references to null.
struct EmitterStage
{
    EmitterStage()
    {
        scene = new nScene(h.vm);
        scene->AddRef();
        emitter = new nMEmitter;
        emitter->SetName("e");
        scene->AddItem(emitter, false);
        light = new nMLight;
        scene->AddItem(light, false);
        plain = new PlainItem("p");
        scene->AddItem(plain, false);

        lasting = new nParticleModel;
        lasting->timeToLive = 100.0f;
        lasting->GetCurve(nParticleModel::SizeCurve).SetDefaultValue(0.5f);
        lasting->GetCurve(nParticleModel::OpacityCurve).SetDefaultValue(0.8f);
        emitter->SetModel(lasting.Get());
        emitter->birthRate = 10.0f;
        emitter->sprayAngle = 0.0f;
        emitter->speedMin = emitter->speedMax = 2.0f;
        emitter->SetPoolSize(100);
        EXPECT_TRUE(emitter->AllocatePool());

        zztest::BindReference<objectTypeEmitter>(h, "g_e", emitter);
        zztest::BindReference<objectTypeLight>(h, "g_light", light);
        zztest::BindReference<objectTypeEmitter>(h, "g_plain", plain);
        zztest::BindReference<objectTypeEmitter>(h, "g_null", nullptr);
        zztest::BindReference<objectTypeParticleModel>(h, "g_nullModel", nullptr);
        EXPECT_TRUE(h.Run("inf <- 1e38 * 1e38; nan <- inf - inf;"));
    }
    ~EmitterStage() { nSharedObject::Release(scene); }

    // One frame: seen, then stepped.
    void Step(float dt)
    {
        emitter->SetVisible(true);
        emitter->nEmitter::Update(dt);
    }
    uint32_t Alive() const
    {
        uint32_t alive = 0;
        for (uint32_t i = 0; i < emitter->GetPoolSize(); ++i)
            alive += emitter->GetPoolParticle(i).age >= 0.0f ? 1u : 0u;
        return alive;
    }

    ScriptHarness h;
    nScene* scene = nullptr;
    nMEmitter* emitter = nullptr;
    nMLight* light = nullptr;
    PlainItem* plain = nullptr;
    nSharedPtr<nParticleModel> lasting;
};

std::vector<float> Scales(const nEmitter& e)
{
    return {e.birthRateScale, e.birthSizeScale, e.birthSpeedScale, e.birthOpacityScale};
}

TEST(EmitterNatives, ChecksRunInOrderWithExactMessages)
{
    EmitterStage s;
    zztest::BindReference<objectTypeParticleModel>(s.h, "g_model", s.lasting.Get());
    zztest::RunCases(s.h, {
        // The runtime's count and type checks come first.
        {"EmitterSetBirthRateScale(g_e)", "error: wrong number of parameters"},
        {"EmitterSetBirthSizeScale(g_e, 1, 2)", "error: wrong number of parameters"},
        {"EmitterSetParticleModel(g_e)", "error: wrong number of parameters"},
        {"EmitterSetBirthSpeedScale(g_null, \"2\")",
         "error: parameter 2 has an invalid type 'string' ; expected: 'integer|float'"},
        {"EmitterSetBirthOpacityScale(Vector(), 1)", "error: invalid type tag"},
        // The emitter: its kind, then its object.
        {"EmitterSetBirthRateScale(g_light, 1)", "error: Native reference to 'Emitter' expected, got 'Light'"},
        {"EmitterSetBirthSizeScale(g_null, 1)", "error: Object is null"},
        {"EmitterSetBirthSpeedScale(g_plain, 1)", "error: Invalid item cast, item is not a particle emitter."},
        // The emitter before the model, the model before the render data.
        {"EmitterSetParticleModel(g_null, g_light)", "error: Object is null"},
        {"EmitterSetParticleModel(g_light, g_model)", "error: Native reference to 'Emitter' expected, got 'Light'"},
        {"EmitterSetParticleModel(g_e, g_light)", "error: Native reference to 'ParticleModel' expected, got 'Light'"},
        {"EmitterSetParticleModel(g_e, g_nullModel)", "error: Object is null"},
        {"EmitterSetParticleModel(g_e, g_model)", kNoRenderData},
        {"EmitterSetBirthRateScale(g_e, 2)", "null"},
    });
    // Only the last call changed anything.
    EXPECT_EQ(Scales(*s.emitter), (std::vector<float>{2.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(s.emitter->GetModel(), s.lasting.Get());

    ASSERT_TRUE(s.scene->DeleteItem(s.emitter));
    zztest::RunCases(s.h, {
        {"EmitterSetBirthRateScale(g_e, 1)", "error: Native reference to 'Emitter' expected, got 'Deleted'"},
        {"EmitterSetParticleModel(g_e, g_model)", "error: Native reference to 'Emitter' expected, got 'Deleted'"},
    });
}

TEST(EmitterNatives, EachSetterStoresItsScaleAsGiven)
{
    const char* const setters[] = {"EmitterSetBirthRateScale", "EmitterSetBirthSizeScale",
                                   "EmitterSetBirthSpeedScale", "EmitterSetBirthOpacityScale"};
    struct ValueCase
    {
        const char* argument;
        float stored;
    };
    const ValueCase values[] = {
        {"0", 0.0f},       {"2", 2.0f},      {"0.25", 0.25f},
        {"-1.5", -1.5f},   {"inf", INFINITY}, {"-inf", -INFINITY},
        {"nan", NAN},      {"4294967299", float(4294967299LL)},
    };
    for (size_t which = 0; which < std::size(setters); ++which)
    {
        for (const ValueCase& v : values)
        {
            EmitterStage s;
            const std::string call = std::string(setters[which]) + "(g_e, " + v.argument + ")";
            ASSERT_EQ(s.h.Eval(call), "null") << call;
            const std::vector<float> scales = Scales(*s.emitter);
            for (size_t k = 0; k < scales.size(); ++k)
            {
                const float expected = k == which ? v.stored : 1.0f;
                if (std::isnan(expected))
                    EXPECT_TRUE(std::isnan(scales[k])) << call << " scale " << k;
                else
                    EXPECT_EQ(scales[k], expected) << call << " scale " << k;
            }
        }
    }
}

// Half a birth is owed before the scale changes; four steps of 0.2 s follow
// at the scale, then one of 0.06 s back at scale 1 (0.6 births owed). A
// rate that is not finite owes nothing and keeps the half; a negative one
// pays the half off and births stay owed nothing below zero.
TEST(EmitterNatives, BirthsFollowTheRateScale)
{
    struct BirthCase
    {
        const char* scale;
        uint32_t births;
        uint32_t afterRestore;
    };
    const BirthCase cases[] = {
        {"0", 0, 1},    {"1", 8, 1},    {"2", 16, 1},   {"nan", 0, 1},
        {"inf", 0, 1},  {"-inf", 0, 1}, {"-1", 0, 0},
    };
    for (const BirthCase& c : cases)
    {
        EmitterStage s;
        s.Step(0.05f);
        ASSERT_EQ(s.Alive(), 0u);
        ASSERT_EQ(s.h.Eval(std::string("EmitterSetBirthRateScale(g_e, ") + c.scale + ")"), "null");
        for (int i = 0; i < 4; ++i)
            s.Step(0.2f);
        EXPECT_EQ(s.Alive(), c.births) << "scale " << c.scale;
        EXPECT_TRUE(std::isfinite(s.emitter->GetBirthAccumulator())) << "scale " << c.scale;
        ASSERT_EQ(s.h.Eval("EmitterSetBirthRateScale(g_e, 1)"), "null");
        s.Step(0.06f);
        EXPECT_EQ(s.Alive() - c.births, c.afterRestore) << "scale " << c.scale;
    }
}

TEST(EmitterNatives, BirthScalesReachLaterParticlesOnly)
{
    EmitterStage s;
    s.Step(0.25f); // two births, a half owed
    ASSERT_EQ(s.Alive(), 2u);
    ASSERT_EQ(s.h.Eval("EmitterSetBirthSizeScale(g_e, 2)"), "null");
    ASSERT_EQ(s.h.Eval("EmitterSetBirthOpacityScale(g_e, 0.5)"), "null");
    ASSERT_EQ(s.h.Eval("EmitterSetBirthSpeedScale(g_e, 3)"), "null");
    s.Step(0.2f); // two more
    ASSERT_EQ(s.Alive(), 4u);
    struct Expected
    {
        float size;
        float opacity;
        float speed;
    };
    // Records are taken in order: the first two were born before the change.
    const Expected expected[] = {{0.5f, 0.8f, 2.0f}, {0.5f, 0.8f, 2.0f}, {1.0f, 0.4f, 6.0f}, {1.0f, 0.4f, 6.0f}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const nParticle& p = s.emitter->GetPoolParticle(i);
        EXPECT_FLOAT_EQ(p.size, expected[i].size) << "particle " << i;
        EXPECT_FLOAT_EQ(p.opacity, expected[i].opacity) << "particle " << i;
        EXPECT_FLOAT_EQ(p.velocity.z, expected[i].speed) << "particle " << i;
    }
}

TEST(EmitterNatives, ParticleModelIsRetainedAndThePreviousReleased)
{
    EmitterStage s;
    // The model is read through the platform's mounts.
    zztest::InstalledFileAccess fileAccess(zztest::kPlatformMounts);
    // Mounted again when an earlier test in this process reset the mounts.
    auto* fileSystem = Bv::Platform::Get()->GetFileSystem();
    if (!fileSystem->Exists("@particles/smoke.nml"))
    {
        ASSERT_TRUE(fileSystem->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/particles"), "@particles/"));
    }
    nSceneGraphicResourceFactory factory;
    nParticleModel* smoke = factory.LoadParticleModel("@particles/smoke.nml");
    ASSERT_TRUE(smoke);
    zztest::BindReference<objectTypeParticleModel>(s.h, "g_model", smoke);

    EXPECT_EQ(s.h.Eval("EmitterSetParticleModel(g_e, g_model)"), kNoRenderData);
    EXPECT_EQ(s.emitter->GetModel(), s.lasting.Get());

    // The render set-up makes the render data; the emitter alone holds the
    // model a script then replaces.
    s.emitter->RenderSetup(nullptr);
    nWeakPtr<nParticleModel> previous(new nParticleModel);
    s.emitter->SetModel(previous.Get());
    const int32_t held = smoke->GetRefCount();
    EXPECT_EQ(s.h.Eval("EmitterSetParticleModel(g_e, g_model)"), "null");
    EXPECT_EQ(s.emitter->GetModel(), smoke);
    EXPECT_EQ(smoke->GetRefCount(), held + 1);
    EXPECT_FALSE(previous.IsAlive()) << "the replaced model held by nothing else is deleted";

    // Again: nothing more is held.
    EXPECT_EQ(s.h.Eval("EmitterSetParticleModel(g_e, g_model)"), "null");
    EXPECT_EQ(smoke->GetRefCount(), held + 1);

    // A model someone else holds outlives its replacement.
    zztest::BindReference<objectTypeParticleModel>(s.h, "g_lasting", s.lasting.Get());
    EXPECT_EQ(s.h.Eval("EmitterSetParticleModel(g_e, g_lasting)"), "null");
    EXPECT_EQ(s.emitter->GetModel(), s.lasting.Get());
    EXPECT_EQ(smoke->GetRefCount(), held);

    // The scripted model drives the particles.
    s.Step(0.25f);
    EXPECT_EQ(s.Alive(), 2u);
    EXPECT_FLOAT_EQ(s.emitter->GetPoolParticle(0).size, 0.5f);
}

} // namespace
