#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "ViewItemFake.h"
#include "core/nRandom.h"
#include "scene/nEmitter.h"

namespace {

// An emitter with its pool, a model that lives long and does nothing else,
// spraying straight along +Z at speed 2.
struct Rig
{
    explicit Rig(uint32_t pool = 16, float rate = 10.0f)
    {
        model = new nParticleModel;
        model->timeToLive = 100.0f;
        emitter.SetModel(model);
        emitter.birthRate = rate;
        emitter.sprayAngle = 0.0f;
        emitter.speedMin = emitter.speedMax = 2.0f;
        emitter.SetPoolSize(pool);
        EXPECT_TRUE(emitter.AllocatePool());
    }
    // One frame: seen, then stepped.
    void Step(float dt)
    {
        emitter.SetVisible(true);
        emitter.Update(dt);
    }
    std::vector<float> Ages() const
    {
        std::vector<float> ages;
        for (uint32_t i = 0; i < emitter.GetPoolSize(); ++i)
            ages.push_back(emitter.GetPoolParticle(i).age);
        return ages;
    }

    nParticleModel* model; // held by the emitter
    nEmitter emitter;
};

TEST(Emitter, BirthAges)
{
    const struct
    {
        float rateScale;
        std::vector<float> ages; // after the step's own ageing of 0.25
        float carried;
    } rows[] = {
        // 10 x 0.25 = 2.5: births at 2.5 / 10 and 1.5 / 10, 0.5 carried.
        {1.0f, {0.5f, 0.4f, -1, -1, -1, -1}, 0.5f},
        // Scale 2: 5 owed, ages 5/20 .. 2/20 at the scaled rate; 1 left,
        // which does not exceed 1.
        {2.0f, {0.5f, 0.45f, 0.4f, 0.35f, -1, -1}, 1.0f},
    };
    for (const auto& row : rows)
    {
        Rig rig(6);
        rig.emitter.birthRateScale = row.rateScale;
        rig.Step(0.25f);
        const std::vector<float> ages = rig.Ages();
        for (size_t i = 0; i < ages.size(); ++i)
            EXPECT_FLOAT_EQ(ages[i], row.ages[i]) << row.rateScale << " record " << i;
        EXPECT_FLOAT_EQ(rig.emitter.GetBirthAccumulator(), row.carried);
        EXPECT_FALSE(rig.emitter.IsVisible());
        EXPECT_EQ(rig.emitter.GetRunningTime(), 0.25f);
    }
}

TEST(Emitter, FullPoolKeepsOnlyTheFraction)
{
    Rig rig(2);
    rig.Step(0.95f); // 9.5 owed, two records: 7.5 left, of which 0.5 is kept
    EXPECT_FLOAT_EQ(rig.emitter.GetBirthAccumulator(), 0.5f);
    for (int i = 0; i < 10; ++i)
        rig.Step(1.0f);
    EXPECT_LT(rig.emitter.GetBirthAccumulator(), 1.0f);
}

TEST(Emitter, DiesWhenAgeReachesTheLifetime)
{
    Rig rig(1);
    rig.model->timeToLive = 4.0f;
    rig.Step(0.25f); // born at 0.25, aged to 0.5
    EXPECT_FLOAT_EQ(rig.Ages()[0], 0.5f);
    rig.Step(1.0f);
    rig.Step(1.0f);
    rig.Step(1.0f);
    EXPECT_FLOAT_EQ(rig.Ages()[0], 3.5f);
    rig.Step(0.5f); // 4.0: gone on this update
    EXPECT_EQ(rig.Ages()[0], -1.0f);
}

TEST(Emitter, DampingAndGravity)
{
    // Rate 1.5, step 1: one birth (age 1.5 / 1.5 = 1), then the step moves it
    // with its birth velocity (0, 0, 2) and damps: k = 0.5^1.
    Rig rig(1, 1.5f);
    rig.model->damping = 0.5f;
    rig.Step(1.0f);
    const nParticle& p = rig.emitter.GetPoolParticle(0);
    EXPECT_EQ(p.position, nVector(0, 0, 2));
    EXPECT_EQ(p.velocity, nVector(0, 0, 1));
    rig.Step(1.0f);
    EXPECT_EQ(p.position, nVector(0, 0, 3));
    EXPECT_EQ(p.velocity, nVector(0, 0, 0.5f));
    rig.Step(0.5f); // k = 0.5^0.5
    EXPECT_FLOAT_EQ(p.velocity.z, 0.5f * std::sqrt(0.5f));

    // At rest: only gravity moves it. Step 1: v = (0, -10, 0); step 2:
    // moved by -10, v = -20.
    Rig fall(1, 1.5f);
    fall.emitter.type = nEmitter::Type::AtRest;
    fall.model->gravity = nVector(0, -10, 0);
    fall.Step(1.0f);
    fall.Step(1.0f);
    const nParticle& q = fall.emitter.GetPoolParticle(0);
    EXPECT_EQ(q.position, nVector(0, -10, 0));
    EXPECT_EQ(q.velocity, nVector(0, -20, 0));
}

TEST(Emitter, SprayAngleZeroLeavesAlongLocalZ)
{
    // Unrotated: exactly (0, 0, 2), bit for bit, whatever the draws.
    Rig straight(4, 1.5f);
    straight.emitter.SetPosition(nVector(1, 2, 3));
    SeedRandom(5);
    straight.Step(1.0f);
    EXPECT_EQ(straight.emitter.GetPoolParticle(0).velocity, nVector(0, 0, 2));
    EXPECT_EQ(straight.emitter.GetPoolParticle(0).position, nVector(1, 2, 5));

    // Turned: along the world image of local +Z.
    Rig turned(4, 1.5f);
    turned.emitter.SetRotation(nVector(0.3f, 1.1f, -0.4f));
    turned.Step(1.0f);
    const nVector axis = turned.emitter.GetMatrix().GetColumn(2);
    const nVector& v = turned.emitter.GetPoolParticle(0).velocity;
    EXPECT_NEAR(v.x, axis.x * 2, 1e-5);
    EXPECT_NEAR(v.y, axis.y * 2, 1e-5);
    EXPECT_NEAR(v.z, axis.z * 2, 1e-5);
}

TEST(Emitter, SprayFollowsTheGeneratorSequence)
{
    // No model: births are not moved, so the velocity is the spawn's own.
    nEmitter emitter;
    emitter.birthRate = 3.5f;
    emitter.sprayAngle = 0.6f;
    emitter.speedMin = 1.0f;
    emitter.speedMax = 3.0f;
    emitter.birthSpeedScale = 2.0f;
    emitter.SetPoolSize(4);
    ASSERT_TRUE(emitter.AllocatePool());
    SeedRandom(1234);
    emitter.Update(1.0f); // 3.5 owed: three births
    nRandomState state;
    for (unsigned i = 0; i < (1234u & 0x1FFFu); ++i)
        state.Step();
    for (uint32_t n = 0; n < 3; ++n)
    {
        const float u1 = float(state.Step() & 0xFFFFu) / 65536.0f;
        const float u2 = float(state.Step() & 0xFFFFu) / 65536.0f;
        const float u3 = float(state.Step() & 0xFFFFu) / 65536.0f;
        const float theta = (2 * u1 - 1) * 0.6f;
        const float phi = 2.0f * 3.14159265358979323846f * u2;
        const float speed = (1.0f + 2.0f * u3) * 2.0f;
        const nParticle& p = emitter.GetPoolParticle(n);
        EXPECT_FLOAT_EQ(p.velocity.x, std::cos(phi) * std::sin(theta) * speed) << n;
        EXPECT_FLOAT_EQ(p.velocity.y, std::sin(phi) * std::sin(theta) * speed) << n;
        EXPECT_FLOAT_EQ(p.velocity.z, std::cos(theta) * speed) << n;
        EXPECT_FLOAT_EQ(p.age, (3.5f - float(n)) / 3.5f) << n;
    }
    EXPECT_EQ(emitter.GetPoolParticle(3).age, -1.0f);
}

TEST(Emitter, SameSeedSamePoolBitForBit)
{
    auto run = [](std::vector<nParticle>& out) {
        Rig rig(64, 40.0f);
        rig.emitter.sprayAngle = 1.0f;
        rig.emitter.speedMax = 5.0f;
        rig.model->gravity = nVector(0, -3, 0);
        rig.model->damping = 0.7f;
        rig.model->timeToLive = 1.0f;
        SeedRandom(77);
        for (int i = 0; i < 50; ++i)
            rig.Step(1.0f / 30.0f);
        for (uint32_t i = 0; i < 64; ++i)
            out.push_back(rig.emitter.GetPoolParticle(i));
    };
    std::vector<nParticle> a, b;
    run(a);
    run(b);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(nParticle)), 0);
}

TEST(Emitter, CurvesShapeTheParticle)
{
    Rig rig(1, 1.5f);
    rig.emitter.birthSizeScale = 2.0f;
    rig.emitter.birthOpacityScale = 0.5f;
    rig.model->GetCurve(nParticleModel::SizeCurve).AppendKnot(new nCurvePoint{nKnotType::Linear, 0, 0});
    rig.model->GetCurve(nParticleModel::SizeCurve).AppendKnot(new nCurvePoint{nKnotType::Linear, 4, 8});
    rig.model->SetColor(nColor(0.25f, 0.5f, 0.75f, 0.8f));
    rig.Step(1.0f); // age 2: size curve 4, times 2; opacity 0.8 times 0.5
    const nParticle& p = rig.emitter.GetPoolParticle(0);
    EXPECT_EQ(p.size, 8.0f);
    EXPECT_EQ(p.red, 0.25f);
    EXPECT_EQ(p.blue, 0.75f);
    EXPECT_FLOAT_EQ(p.opacity, 0.4f);
    EXPECT_EQ(p.angle, 0.0f);
}

// Every live particle's shape equals what the model's curves themselves
// give at its age (times its birth scales), whatever the curves hold.
void ExpectShapesFollowTheCurves(Rig& rig)
{
    rig.emitter.birthSizeScale = 1.5f;
    rig.emitter.birthOpacityScale = 0.75f;
    const nParticleModel& model = *rig.model;
    auto curve = [&model](nParticleModel::CurveSlot slot, float age) { return model.GetCurve(slot).Evaluate(age); };
    int checked = 0;
    for (int frame = 0; frame < 60; ++frame)
    {
        rig.Step(0.0375f);
        for (uint32_t i = 0; i < rig.emitter.GetPoolSize(); ++i)
        {
            const nParticle& p = rig.emitter.GetPoolParticle(i);
            if (p.age < 0.0f)
                continue;
            EXPECT_EQ(p.size, curve(nParticleModel::SizeCurve, p.age) * 1.5f) << p.age;
            EXPECT_EQ(p.angle, curve(nParticleModel::AngleCurve, p.age)) << p.age;
            EXPECT_EQ(p.red, curve(nParticleModel::RedCurve, p.age)) << p.age;
            EXPECT_EQ(p.green, curve(nParticleModel::GreenCurve, p.age)) << p.age;
            EXPECT_EQ(p.blue, curve(nParticleModel::BlueCurve, p.age)) << p.age;
            EXPECT_EQ(p.opacity, curve(nParticleModel::OpacityCurve, p.age) * 0.75f) << p.age;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

void AddKnot(nParticleModel& model, nParticleModel::CurveSlot slot, nKnotType type, float time, float value)
{
    model.GetCurve(slot).AppendKnot(new nCurvePoint{type, time, value});
}

// Curves of every kind side by side: knots at one time, stepped segments,
// Hermite segments, a long curve, one knot, none.
TEST(Emitter, MixedShapeCurvesEqualTheirOwnEvaluation)
{
    Rig rig(64, 40.0f);
    nParticleModel& model = *rig.model;
    AddKnot(model, nParticleModel::SizeCurve, nKnotType::Linear, 0.1f, 1.0f);
    AddKnot(model, nParticleModel::SizeCurve, nKnotType::Stepped, 0.4f, 3.0f);
    AddKnot(model, nParticleModel::SizeCurve, nKnotType::Linear, 0.4f, 5.0f);
    AddKnot(model, nParticleModel::SizeCurve, nKnotType::Linear, 0.9f, -2.0f);
    AddKnot(model, nParticleModel::SizeCurve, nKnotType::Stepped, 1.3f, 7.0f);
    AddKnot(model, nParticleModel::SizeCurve, nKnotType::Linear, 1.3f, 8.0f);
    AddKnot(model, nParticleModel::SizeCurve, nKnotType::Linear, 1.3f, 9.0f);
    AddKnot(model, nParticleModel::AngleCurve, nKnotType::Hermite, 0.0f, 0.0f);
    AddKnot(model, nParticleModel::AngleCurve, nKnotType::Linear, 0.5f, 2.0f);
    AddKnot(model, nParticleModel::AngleCurve, nKnotType::Hermite, 1.0f, -1.0f);
    for (int k = 0; k < 20; ++k)
        AddKnot(model, nParticleModel::RedCurve, nKnotType::Linear, float(k) * 0.07f, float(k % 3));
    AddKnot(model, nParticleModel::GreenCurve, nKnotType::Linear, 0.3f, 0.6f);
    model.GetCurve(nParticleModel::BlueCurve).SetDefaultValue(0.3f);
    AddKnot(model, nParticleModel::OpacityCurve, nKnotType::Stepped, -1.0f, 0.2f);
    AddKnot(model, nParticleModel::OpacityCurve, nKnotType::Linear, 0.25f, 0.9f);
    AddKnot(model, nParticleModel::OpacityCurve, nKnotType::Linear, 0.8f, 0.1f);
    ExpectShapesFollowTheCurves(rig);
}

// All six keyed at the same times (one segment search serves them), with
// repeated times (three at the end, which most particles outlive) and
// stepped segments in some curves only.
TEST(Emitter, ShapeCurvesKeyedTogetherEqualTheirOwnEvaluation)
{
    Rig rig(64, 40.0f);
    nParticleModel& model = *rig.model;
    const float times[] = {0.0f, 0.2f, 0.5f, 0.5f, 1.1f, 1.6f, 1.6f, 1.6f};
    for (int c = 0; c < nParticleModel::CurveCount; ++c)
        for (int k = 0; k < 8; ++k)
        {
            const nKnotType type = (c + k) % 3 == 0 ? nKnotType::Stepped : nKnotType::Linear;
            AddKnot(model, nParticleModel::CurveSlot(c), type, times[k], float((c * 7 + k * 5) % 11) * 0.25f);
        }
    ExpectShapesFollowTheCurves(rig);
}

TEST(Emitter, WithoutModelOrVisibilityNothingMoves)
{
    nEmitter emitter;
    emitter.birthRate = 2.5f;
    emitter.SetPoolSize(4);
    emitter.Update(1.0f); // no pool: nothing
    EXPECT_EQ(emitter.GetRunningTime(), 0.0f);
    ASSERT_TRUE(emitter.AllocatePool());
    emitter.Update(1.0f); // born, neither aged nor moved
    EXPECT_EQ(emitter.GetPoolParticle(0).age, 1.0f);
    EXPECT_EQ(emitter.GetPoolParticle(0).position, nVector(0, 0, 0));
    emitter.Update(1.0f); // not seen since: frozen
    EXPECT_EQ(emitter.GetRunningTime(), 1.0f);
    emitter.SetVisible(true);
    emitter.Update(std::nanf("")); // a NaN step counts as 0
    EXPECT_EQ(emitter.GetBirthAccumulator(), 0.5f);
    EXPECT_EQ(emitter.GetRunningTime(), 1.0f);
}

TEST(Emitter, NegativeRateOwesNothing)
{
    Rig rig(4, -100.0f);
    for (int i = 0; i < 10; ++i)
        rig.Step(1.0f);
    EXPECT_EQ(rig.emitter.GetBirthAccumulator(), 0.0f);
    rig.emitter.birthRate = 2.5f;
    rig.Step(1.0f); // births resume at once
    EXPECT_GE(rig.Ages()[0], 0.0f);
    EXPECT_GE(rig.Ages()[1], 0.0f);
}

TEST(Emitter, FreeSlotSearchResumesWhereItStopped)
{
    Rig rig(4, 1.5f);
    rig.model->timeToLive = 2.5f;
    rig.Step(1.0f); // record 0, age 2
    rig.Step(1.0f); // record 1 (age 2 / 1.5 + 1); record 0 dies at 3
    EXPECT_EQ(rig.Ages()[0], -1.0f);
    EXPECT_GE(rig.Ages()[1], 0.0f);
    rig.Step(0.5f); // 1.75 owed: the next birth goes to record 2, not the freed 0
    EXPECT_GE(rig.Ages()[2], 0.0f);
    EXPECT_EQ(rig.Ages()[0], -1.0f);
}

// Places live particles by hand through births at rest, then moves them.
TEST(Emitter, SortOrderBoundsAndSortedAccess)
{
    Rig rig(5, 3.5f);
    rig.emitter.type = nEmitter::Type::AtRest;
    rig.Step(1.0f); // three births at the origin, at rest
    nParticle* pool = const_cast<nParticle*>(&rig.emitter.GetPoolParticle(0));
    pool[0].position = nVector(0, 0, 5);
    pool[1].position = nVector(1, 0, -2);
    pool[2].position = nVector(0, 3, 9);
    pool[0].size = 1;
    pool[1].size = 0.5f;
    pool[2].size = 2;
    rig.emitter.SetVisible(true);
    // Camera at (0, 0, -10) looking along +z: depths 15, 8, 19.
    rig.emitter.SortParticles(nMatrix4::FromPosition(nVector(0, 0, -10)));
    ASSERT_EQ(rig.emitter.GetParticleCount(), 3u);
    EXPECT_EQ(rig.emitter.GetSortedParticle(0), &pool[2]);
    EXPECT_EQ(rig.emitter.GetSortedParticle(1), &pool[0]);
    EXPECT_EQ(rig.emitter.GetSortedParticle(2), &pool[1]);
    // Beyond the live count, inside the pool or not: nothing.
    EXPECT_EQ(rig.emitter.GetSortedParticle(3), nullptr);
    EXPECT_EQ(rig.emitter.GetSortedParticle(4), nullptr);
    EXPECT_EQ(rig.emitter.GetSortedParticle(100), nullptr);

    nMinMax bounds;
    rig.emitter.GetBounds(bounds);
    // x from particle 2 (0 - 2), y from particle 0 (0 - 1), z from particle 1 (-2 - 0.5).
    EXPECT_EQ(bounds.min, nVector(-2, -1, -2.5f));
    EXPECT_EQ(bounds.max, nVector(2, 5, 11));
}

TEST(Emitter, SubmitCullsByBounds)
{
    Rig rig(4, 1.5f);
    rig.Step(1.0f);
    ViewItemFake camera; // at the origin, looking along +z
    nPrimitiveStack stack;
    const struct
    {
        const char* what;
        nVector position;
        bool cull;
        bool frustum;
        int expected;
    } rows[] = {
        {"in front", nVector(0, 0, 20), true, true, 1},
        {"behind", nVector(0, 0, -50), true, true, 0},
        {"behind, not culled", nVector(0, 0, -50), false, true, 1},
        {"behind, camera without frustum", nVector(0, 0, -50), true, false, 1},
    };
    for (const auto& row : rows)
    {
        Rig r(4, 1.5f);
        r.emitter.SetPosition(row.position);
        r.Step(1.0f); // the particle sits 2 ahead of the emitter
        r.emitter.SortParticles(camera.GetWorldMatrix());
        camera.culling = row.frustum;
        stack.Clear(true);
        EXPECT_EQ(r.emitter.Submit(&camera, &camera, stack, false, row.cull), row.expected) << row.what;
        EXPECT_EQ(r.emitter.IsVisible(), row.expected == 1) << row.what;
        if (row.expected == 0)
        {
            EXPECT_TRUE(stack.IsEmpty()) << row.what;
            continue;
        }
        ASSERT_FALSE(stack.IsEmpty());
        const nRenderablePrimitive* primitive = stack.Top();
        EXPECT_EQ(primitive->kind, PrimitiveParticles);
        EXPECT_EQ(dynamic_cast<nIParticleSource*>(primitive->item), &r.emitter);
        EXPECT_EQ(primitive->geometry, nullptr);
    }
}

TEST(Emitter, AShadowPassSubmitLeavesTheEmitterAsItWas)
{
    // Shadow jobs submit side by side: a shadow pass only reads, so an
    // emitter the camera did not see stays frozen.
    Rig rig(4, 1.5f);
    rig.Step(1.0f);
    ASSERT_FALSE(rig.emitter.IsVisible());
    ViewItemFake light;
    nPrimitiveStack stack;
    EXPECT_EQ(rig.emitter.Submit(&light, &light, stack, true, false), 1);
    EXPECT_FALSE(rig.emitter.IsVisible());
    EXPECT_FALSE(stack.IsEmpty());
}

TEST(Emitter, PoolSizeClamp)
{
    const struct
    {
        int64_t size;
        uint32_t expected;
        const char* log;
    } rows[] = {
        {64, 64, ""},
        {0, 0, ""},
        {-5, 0, "[*] Emitter pool size -5 clamped.\n"},
        {2000000, nEmitter::kMaxPoolSize, "[*] Emitter pool size 2000000 clamped.\n"},
    };
    for (const auto& row : rows)
    {
        CapturedLog log;
        nEmitter emitter;
        emitter.SetPoolSize(row.size);
        EXPECT_EQ(emitter.GetPoolSize(), row.expected);
        EXPECT_EQ(log.All(), row.log);
    }
    CapturedLog log;
    auto nml = ParseNml("<Emitter=<PoolSize=-1>>");
    nEmitter emitter;
    ASSERT_TRUE(emitter.FromMetaTag(*nml->Root()));
    EXPECT_EQ(emitter.GetPoolSize(), 0u);
    EXPECT_TRUE(emitter.AllocatePool()); // an empty pool never spawns
    emitter.Update(1.0f);
    EXPECT_EQ(emitter.GetParticleCount(), 0u);
}

TEST(Emitter, ReadsAndWritesItsTag)
{
    CapturedLog log;
    auto nml = LoadFixture("particles/sparks.nml");
    nEmitter emitter;
    emitter.type = nEmitter::Type::AtRest;
    ASSERT_TRUE(emitter.FromMetaTag(*nml->Root()));
    EXPECT_EQ(emitter.speedMin, 2.0f);
    EXPECT_EQ(emitter.speedMax, 4.0f);
    EXPECT_EQ(emitter.birthRate, 25.0f);
    EXPECT_EQ(emitter.GetPoolSize(), 64u);
    EXPECT_EQ(emitter.type, nEmitter::Type::Spray);
    EXPECT_EQ(emitter.sprayAngle, 0.5f);
    EXPECT_STREQ(emitter.GetModelPath().GetText(), "particles/smoke.nml");
    // The item's own placement comes with it: particles are born there.
    EXPECT_EQ(emitter.GetMatrix().GetPosition(), nVector(1.0f, 2.0f, -3.0f));
    EXPECT_EQ(emitter.GetRotation(), nVector(0.0f, 1.5f, 0.0f));
    EXPECT_TRUE(log.lines.empty()) << log.All();

    std::unique_ptr<nMetaTag> tag(emitter.ToMetaTag());
    ASSERT_TRUE(tag);
    nEmitter back;
    ASSERT_TRUE(back.FromMetaTag(*tag));
    EXPECT_EQ(back.speedMax, 4.0f);
    EXPECT_EQ(back.GetPoolSize(), 64u);
    EXPECT_STREQ(back.GetModelPath().GetText(), "particles/smoke.nml");
    EXPECT_EQ(back.GetMatrix().GetPosition(), nVector(1.0f, 2.0f, -3.0f));
    EXPECT_EQ(back.GetRotation(), nVector(0.0f, 1.5f, 0.0f));

    // Defaults are left out, the item and the spray angle are always written; reading
    // resets what the tag does not say.
    nEmitter plain;
    auto defaults = ParseNml("<Emitter>");
    ASSERT_TRUE(plain.FromMetaTag(*defaults->Root()));
    tag.reset(plain.ToMetaTag());
    ASSERT_TRUE(tag);
    int children = 0;
    for (auto* node = tag->GetChildren().GetHead(); node; node = node->next)
        ++children;
    EXPECT_EQ(children, 2);
    EXPECT_EQ(tag->GetChildren().GetHead()->value->GetName(), "Item");
    EXPECT_TRUE(tag->GetTag("SprayAngle;"));
    EXPECT_EQ(plain.GetPoolSize(), 100u);
    EXPECT_EQ(plain.birthRate, 1.0f);

    CapturedLog bad;
    auto other = ParseNml("<Particles>");
    EXPECT_FALSE(plain.FromMetaTag(*other->Root()));
    auto unknown = ParseNml("<Emitter=<Colour=1>>");
    EXPECT_TRUE(plain.FromMetaTag(*unknown->Root()));
    EXPECT_EQ(bad.All(), "[!] Could not parse emitter, incorrect root tag (Particles).\n"
                         "[*] Unknown tag 'Colour' in <Emitter>.\n");
}

} // namespace
