/*
 * Checks nParticleModel defaults, its colour helpers, reading and writing NML, and the resource
 * factory's caching of models by path. A model keeps its life, damping and gravity fields plus six
 * curves picked by CurveSlot, and the colour setters spread one colour over the red, green, blue
 * and opacity curves. The reader tests compare the exact captured log and the fields afterwards,
 * and the factory test loads fixtures from the host file system.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../../support/InstalledFileAccess.h"
#include "AnimTestSupport.h"
#include "scene/nSceneGraphicResourceFactory.h"

namespace {

TEST(ParticleModel, DefaultsAndColour)
{
    nParticleModel model;
    EXPECT_EQ(model.timeToLive, 4.0f);
    EXPECT_EQ(model.damping, 1.0f);
    // With no knots, the angle curve evaluates to 0 and the size and colour curves to 1.
    EXPECT_EQ(model.GetCurve(nParticleModel::AngleCurve).Evaluate(1.0f), 0.0f);
    for (auto slot : {nParticleModel::SizeCurve, nParticleModel::RedCurve, nParticleModel::OpacityCurve})
        EXPECT_EQ(model.GetCurve(slot).Evaluate(1.0f), 1.0f);
    // SetColor only changes the default values of the four colour curves; it adds no knots.
    model.SetColor(nColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(model.GetCurve(nParticleModel::BlueCurve).GetDefaultValue(), 0.3f);
    EXPECT_EQ(model.GetCurve(nParticleModel::OpacityCurve).GetDefaultValue(), 0.4f);
    // Keys go in by time, each a linear knot.
    model.AddColorKey(2.0f, nColor(1, 1, 1, 1));
    model.AddColorKey(0.0f, nColor(0, 0.5f, 0, 0));
    const nCurve& green = model.GetCurve(nParticleModel::GreenCurve);
    ASSERT_EQ(green.GetKnotCount(), 2u);
    EXPECT_EQ(green.GetKnot(0)->value, 0.5f);
    EXPECT_EQ(green.GetKnot(0)->type, nKnotType::Linear);
    EXPECT_FLOAT_EQ(green.Evaluate(1.0f), 0.75f);
}

TEST(ParticleModel, ReadsEveryChild)
{
    CapturedLog log;
    auto nml = LoadFixture("particles/smoke.nml");
    nParticleModel model;
    ASSERT_TRUE(model.FromMetaTag(*nml->Root()));
    EXPECT_STREQ(model.GetMaterialPath().GetText(), "materials/smoke.nml");
    EXPECT_EQ(model.timeToLive, 2.5f);
    EXPECT_EQ(model.damping, 0.5f);
    EXPECT_EQ(model.gravity, nVector(0, -9.5f, 0.25f, 1));
    const struct
    {
        nParticleModel::CurveSlot slot;
        float time;
        float expected;
    } rows[] = {
        {nParticleModel::AngleCurve, 1.25f, 1.57f}, // half of 3.14 at half of 2.5
        {nParticleModel::SizeCurve, 1.0f, 1.25f},   // 0.5 + 1.5 / 2
        {nParticleModel::RedCurve, 9.0f, 0.25f},
        {nParticleModel::GreenCurve, 0.0f, 0.5f},
        {nParticleModel::BlueCurve, 1.0f, 0.75f},
        {nParticleModel::OpacityCurve, 1.5f, 0.5f}, // 1 -> 0 from 0.5 to 2.5
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(model.GetCurve(row.slot).Evaluate(row.time), row.expected) << int(row.slot);
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

TEST(ParticleModel, ReadFailures)
{
    const struct
    {
        const char* nml;
        bool ok;
        const char* log;
    } rows[] = {
        {"<Emitter>", false, "[!] Could not parse particle model, incorrect root tag (Emitter).\n"},
        {"<ParticleModel=<Colour=1>>", true, "[*] Unknown tag 'Colour' in <ParticleModel>.\n"},
        // Non-finite numbers keep the defaults.
        {"<ParticleModel=<TTL=1e39><Damping=-1e39>>", true, ""},
    };
    for (const auto& row : rows)
    {
        CapturedLog log;
        auto nml = ParseNml(row.nml);
        nParticleModel model;
        EXPECT_EQ(model.FromMetaTag(*nml->Root()), row.ok) << row.nml;
        EXPECT_EQ(log.All(), row.log) << row.nml;
        // Every row, the rejected root included, must leave the defaults in place.
        EXPECT_EQ(model.timeToLive, 4.0f);
        EXPECT_EQ(model.damping, 1.0f);
    }
}

TEST(ParticleModel, WriteThenRead)
{
    nParticleModel model;
    model.SetMaterialPath("m.nml");
    model.timeToLive = 7.5f;
    model.damping = 0.25f;
    model.gravity = nVector(1, 2, 3);
    model.AddColorKey(0.5f, nColor(0.1f, 0.2f, 0.3f, 0.4f));
    model.GetCurve(nParticleModel::SizeCurve).AppendKnot(new nCurvePoint{nKnotType::Stepped, 1, 9});
    std::unique_ptr<nMetaTag> tag(model.ToMetaTag());
    ASSERT_TRUE(tag);
    // Children in the writer's order.
    const char* order[] = {"MaterialRef", "TTL", "Damping", "Gravity", "AngleCurve", "SizeCurve",
                           "RedCurve", "GreenCurve", "BlueCurve", "OpacityCurve"};
    int i = 0;
    for (auto* node = tag->GetChildren().GetHead(); node; node = node->next, ++i)
        EXPECT_TRUE(node->value->HasName(order[i])) << i;
    EXPECT_EQ(i, 10);
    nParticleModel back;
    ASSERT_TRUE(back.FromMetaTag(*tag));
    EXPECT_STREQ(back.GetMaterialPath().GetText(), "m.nml");
    EXPECT_EQ(back.timeToLive, 7.5f);
    EXPECT_EQ(back.damping, 0.25f);
    EXPECT_EQ(back.gravity, nVector(1, 2, 3));
    EXPECT_EQ(back.GetCurve(nParticleModel::BlueCurve).GetKnot(0)->value, 0.3f);
    EXPECT_EQ(back.GetCurve(nParticleModel::SizeCurve).GetKnot(0)->type, nKnotType::Stepped);
    // The angle curve was written with no knots and reads back with none.
    EXPECT_EQ(back.GetCurve(nParticleModel::AngleCurve).GetKnotCount(), 0u);
}

TEST(ParticleModel, FactoryCachesByExactPathAndDropsFailures)
{
    zztest::InstalledFileAccess hostFiles{nullptr}; // fixtures by host path, past any mounts
    CapturedLog log;
    nSceneGraphicResourceFactory factory;
    const std::string path = std::string(ZZ_TEST_DATA_DIR) + "/particles/smoke.nml";
    nParticleModel* model = factory.LoadParticleModel(path.c_str());
    ASSERT_TRUE(model);
    // The model is named by the exact path string it was loaded from.
    EXPECT_EQ(model->GetName(), path.c_str());
    // A second load of the same path returns the cached pointer without adding a second entry.
    EXPECT_EQ(factory.LoadParticleModel(path.c_str()), model);
    EXPECT_EQ(factory.GetCount(), 1);
    // Not a particle model: the read fails and nothing is cached.
    const std::string emitter = std::string(ZZ_TEST_DATA_DIR) + "/particles/sparks.nml";
    // sparks.nml is not a particle model, so the read fails and nothing is cached; empty and null
    // paths also return nullptr.
    EXPECT_EQ(factory.LoadParticleModel(emitter.c_str()), nullptr);
    EXPECT_EQ(factory.LoadParticleModel(""), nullptr);
    EXPECT_EQ(factory.LoadParticleModel(nullptr), nullptr);
    EXPECT_EQ(factory.GetCount(), 1);
    // Purge reports how many entries it dropped, here the one cached model, and leaves the factory
    // empty.
    EXPECT_EQ(factory.Purge(), 1);
    EXPECT_EQ(factory.GetCount(), 0);
}

} // namespace
