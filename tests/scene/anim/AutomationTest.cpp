/*
 * Tests for the motion player. A RecordingProvider stands in for the item: it answers only the
 * property ids preset in its map and logs every write and rotation write. Stage joins a player to
 * such a provider with PositionX at 10 and Alpha at 1, and MakeMotion builds single-channel linear
 * motions. Each test starts motions and advances them with Blend(dt), then checks the provider's
 * values and the sources' weights, clocks and done states. Later tests cover source groups,
 * quaternion rotations, reading and writing the player's tag, and an item that drives its own
 * player through Update.
 */
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/PlainItem.h"
#include "AnimTestSupport.h"
#include "scene/nAutomationSourceGroup.h"
#include "scene/nMotionAutomationSource.h"
#include "scene/nMotionPlayer.h"

namespace {

// Answers the properties it was given and records every write.
class RecordingProvider : public nIAutomatedPropertyProvider
{
public:
    // Ids not preset in values return false and leave out untouched.
    // UnansweredPropertiesAndOutsideBlend expects no writes for such an id, so the player must not
    // set a property the provider could not read.
    bool GetProperty(int32_t id, float& out) override
    {
        auto found = values.find(id);
        if (found == values.end())
            return false;
        out = found->second;
        return true;
    }
    bool SetProperty(int32_t id, float value) override
    {
        // The write is logged before the id is checked, so writes records attempts on unknown ids
        // too; an empty writes proves SetProperty was never called.
        writes.push_back({id, value});
        // count rather than operator[]: operator[] would insert a default entry, and GetProperty
        // would then start answering for that id.
        if (!values.count(id))
            return false;
        values[id] = value;
        return true;
    }
    nQuaternion GetRotationQuaternion() override { return rotation; }
    bool SetRotationQuaternion(const nQuaternion& q) override
    {
        rotation = q;
        // Counted so the rotation test can check that several rotation sources still produce one
        // write per blend.
        ++rotationWrites;
        return true;
    }

    std::map<int32_t, float> values;
    std::vector<std::pair<int32_t, float>> writes;
    nQuaternion rotation;
    int rotationWrites = 0;
};

constexpr int32_t kX = int32_t(nChannelId::PositionX);
constexpr int32_t kAlpha = int32_t(nChannelId::Alpha);

// A motion named name whose channel id holds the given (time, value) knots.
nMotion* MakeMotion(const char* name, int32_t id, std::initializer_list<std::pair<float, float>> knots)
{
    // Every knot is linear and appended in the given order. Two equal knots give a constant value
    // over their span; the ramp {0,0},{4,40} rises 10 per second.
    nMotion* motion = new nMotion;
    motion->SetName(name);
    nMotionChannel* channel = motion->AddChannel();
    channel->SetId(nChannelId(id));
    for (const auto& k : knots)
        channel->AppendKnot(new nCurvePoint{nKnotType::Linear, k.first, k.second});
    return motion;
}

struct Stage
{
    Stage()
    {
        // The only ids the provider answers are the two preset here.
        provider = new RecordingProvider;
        player.SetPropertyProvider(provider);
        provider->values[kX] = 10.0f;
        provider->values[kAlpha] = 1.0f;
    }
    nMotionPlayer player;
    RecordingProvider* provider; // owned by the player
};

TEST(Automation, FadeZeroReplacesAtOnce)
{
    Stage stage;
    stage.player.AddMotion(MakeMotion("a", kX, {{0, 2}, {10, 2}}));
    stage.player.AddMotion(MakeMotion("b", kX, {{0, 7}, {10, 7}}));
    // A fade of 0 gives the new source full weight at once.
    nAutomationSource* a = stage.player.StartMotion("a", nullptr, false, 0.0f);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->weight, 1.0f);
    stage.player.Blend(0.1f);
    EXPECT_EQ(stage.provider->values[kX], 2.0f);
    // Starting b with fade 0 drops a to weight 0 and marks it stopped. It stays among the sources
    // until the next Blend removes it.
    nAutomationSource* b = stage.player.StartMotion("b", nullptr, false, 0.0f);
    EXPECT_EQ(b->weight, 1.0f);
    EXPECT_EQ(a->weight, 0.0f);
    EXPECT_TRUE(a->IsStopped());
    stage.player.Blend(0.1f); // a leaves
    EXPECT_EQ(stage.player.GetSources().GetCount(), 1u);
    EXPECT_EQ(stage.provider->values[kX], 7.0f);
    EXPECT_EQ(stage.player.StartMotion("missing", nullptr, false, 0.0f), nullptr);
    EXPECT_EQ(stage.player.StartMotion("A", nullptr, false, 0.0f), nullptr); // names are case-sensitive
}

TEST(Automation, CrossFadeAveragesByWeight)
{
    Stage stage;
    stage.player.AddMotion(MakeMotion("old", kX, {{0, 4}, {10, 4}}));
    stage.player.AddMotion(MakeMotion("new", kX, {{0, 8}, {10, 8}}));
    nAutomationSource* old = stage.player.StartMotion("old", nullptr, false, 0.0f);
    nAutomationSource* fresh = stage.player.StartMotion("new", nullptr, false, 2.0f);
    // Old: -1/2 per second from 1; new: +1/2 per second from 0.
    stage.player.Blend(0.5f);
    EXPECT_FLOAT_EQ(old->weight, 0.75f);
    EXPECT_FLOAT_EQ(fresh->weight, 0.25f);
    // Old first: sets 4 (weight sum 0.75); then (0.75 x 4 + 0.25 x 8) / 1.
    EXPECT_FLOAT_EQ(stage.provider->values[kX], 5.0f);
    // Three more half-second steps make 2 s in all: the new source reaches 1, the old one reaches
    // 0 and leaves the player.
    for (int i = 0; i < 3; ++i)
        stage.player.Blend(0.5f);
    EXPECT_EQ(fresh->weight, 1.0f);
    EXPECT_EQ(stage.player.GetSources().GetCount(), 1u);
}

TEST(Automation, WeightRules)
{
    const struct
    {
        const char* what;
        float weight; // set at once before the blend
        float expected;   // the property after one blend (it starts at 1)
        bool applied;
    } rows[] = {
        {"small weight still sets its own value", 0.1f, 0.25f, true},
        {"weight 0 contributes nothing", 0.0f, 1.0f, false},
        {"NaN weight counts as 0", std::nanf(""), 1.0f, false},
        {"negative weight is 0", -3.0f, 1.0f, false},
    };
    for (const auto& row : rows)
    {
        Stage stage;
        stage.player.AddMotion(MakeMotion("m", kAlpha, {{0, 0.25f}, {1, 0.25f}}));
        nAutomationSource* source = stage.player.StartMotion("m", nullptr, false, 0.0f);
        // The comparison is false only for NaN, so NaN is written straight into the field instead
        // of passing through SetWeight.
        if (row.weight == row.weight)
            source->SetWeight(row.weight, 0.0f);
        else
            source->weight = row.weight;
        // Blend(0) advances no clock, and both knots hold 0.25. With weight 0.1 the property still
        // becomes exactly 0.25, not a mix with the starting 1.
        stage.player.Blend(0.0f);
        EXPECT_FLOAT_EQ(stage.provider->values[kAlpha], row.expected) << row.what;
        EXPECT_EQ(stage.provider->writes.empty(), !row.applied) << row.what;
        EXPECT_EQ(stage.player.GetSources().GetCount(), 1u) << row.what; // not stopping: stays
    }
}

TEST(Automation, UnansweredPropertiesAndOutsideBlend)
{
    Stage stage;
    // FogR is not preset, so the provider refuses it.
    stage.player.AddMotion(MakeMotion("m", int32_t(nChannelId::FogR), {{0, 3}}));
    stage.player.StartMotion("m", nullptr, false, 0.0f);
    stage.player.Blend(0.1f);
    EXPECT_TRUE(stage.provider->writes.empty());
    // Called outside Blend, the value is ignored and X stays at 10.
    stage.player.BlendProperty(kX, 99.0f, 1.0f); // no blend running
    EXPECT_EQ(stage.provider->values[kX], 10.0f);
}

TEST(Automation, DoneByLoopModeAndDirection)
{
    const struct
    {
        nCurveLoopMode mode;
        float scale;
        float clock;
        bool done;
    } rows[] = {
        {nCurveLoopMode::Repeat, 1, 100, false},       {nCurveLoopMode::Oscillate, 1, 100, false},
        {nCurveLoopMode::OffsetRepeat, 1, 100, false}, {nCurveLoopMode::Constant, 1, 2.0f, false}, // at the end, not past it
        {nCurveLoopMode::Constant, 1, 2.01f, true},    {nCurveLoopMode::Reset, 1, 3, true},
        {nCurveLoopMode::Constant, -1, 0.5f, false},   {nCurveLoopMode::Constant, -1, 0.49f, true},
        {nCurveLoopMode::Constant, 0, 0.0f, true}, // a stopped clock counts as backwards
    };
    // The span runs from 0.5 to 2. Under Constant a forward clock is done only past 2, and a
    // backward or stopped clock only below 0.5. The AddRef and Release pair brackets the sources
    // built in the loop.
    nMotion* motion = MakeMotion("m", kX, {{0.5f, 0}, {2, 1}});
    motion->AddRef();
    for (const auto& row : rows)
    {
        nMotionAutomationSource source(motion, nullptr);
        source.SetLoopMode(row.mode);
        source.clockScale = row.scale;
        source.clock = row.clock;
        EXPECT_EQ(source.IsDone(), row.done) << int(row.mode) << " scale " << row.scale << " clock " << row.clock;
    }
    motion->Release();
    // A source without a motion is done, and a player with no sources counts as all done.
    nMotionAutomationSource orphan(nullptr, nullptr);
    EXPECT_TRUE(orphan.IsDone());
    nMotionPlayer empty;
    EXPECT_TRUE(empty.AreSourcesDone());
}

TEST(Automation, ClockAndLoop)
{
    Stage stage;
    stage.player.AddMotion(MakeMotion("ramp", kX, {{0, 0}, {4, 40}}));
    nMotionAutomationSource* source =
        static_cast<nMotionAutomationSource*>(stage.player.StartMotion("ramp", nullptr, false, 0.0f));
    // The loop range defaults to the knot span of the motion.
    EXPECT_EQ(source->loopStart, 0.0f);
    EXPECT_EQ(source->loopEnd, 4.0f);
    source->clockScale = 2.0f;
    // With clockScale 2 the clock reaches 1; the ramp gives 10 per time unit, so X is 10.
    stage.player.Blend(0.5f); // clock 1
    EXPECT_FLOAT_EQ(stage.provider->values[kX], 10.0f);
    source->SetLoopMode(nCurveLoopMode::Repeat);
    source->SetLoop(1.0f, 2.0f);
    stage.player.Blend(1.0f); // clock 3: 3 - floor((3 - 1) / 1) = 1
    EXPECT_FLOAT_EQ(stage.provider->values[kX], 10.0f);
    source->SetLoop(2.0f, 1.0f); // reversed by a script: played as [1, 2]
    // 3.5 wraps into [1, 2] as 3.5 - 2 x 1 = 1.5, which gives 15.
    stage.player.Blend(0.25f); // clock 3.5: 1.5
    EXPECT_FLOAT_EQ(stage.provider->values[kX], 15.0f);
}

TEST(Automation, RelativeSourcesAddTheirChange)
{
    // Two relative sources each moving x by 1 in a frame: the first gives
    // 10 + 1 = 11, the second 11 + 1 = 12 on top of it; averaged: 11.5.
    Stage stage;
    // The flag is set before either source starts; the test then checks that both report relative.
    stage.player.SetFlags(nMotionPlayer::FlagRelative);
    stage.player.AddMotion(MakeMotion("step", kX, {{0, 0}, {1, 1}, {2, 2}}));
    nAutomationSource* first = stage.player.StartMotion("step", nullptr, true, 0.0f);
    nAutomationSource* second = stage.player.StartMotion("step", nullptr, true, 0.0f);
    EXPECT_TRUE(first->relative);
    EXPECT_TRUE(second->relative);
    stage.player.Blend(1.0f);
    EXPECT_FLOAT_EQ(stage.provider->values[kX], 11.5f);
    // Next frame each adds 1 again: 12.5 then 13.5, averaged 13.
    stage.player.Blend(1.0f);
    EXPECT_FLOAT_EQ(stage.provider->values[kX], 13.0f);
}

TEST(Automation, GroupsControlTheirSources)
{
    Stage stage;
    stage.player.AddMotion(MakeMotion("a", kX, {{0, 1}, {1, 1}}));
    stage.player.AddMotion(MakeMotion("b", kAlpha, {{0, 1}, {1, 1}}));
    // The group's own reference keeps it alive after the player drops its sources. An empty group
    // reports done.
    auto* group = new nAutomationSourceGroup;
    group->AddRef();
    EXPECT_TRUE(group->IsDone());
    nAutomationSource* a = stage.player.StartMotion("a", group, true, 0.0f);
    nAutomationSource* b = stage.player.StartMotion("b", group, true, 0.0f);
    ASSERT_EQ(group->GetCount(), 2u);
    // Clock and clock scale set on the group reach every member.
    group->SetClock(0.5f);
    group->SetClockScale(-1.0f);
    EXPECT_EQ(a->clock, 0.5f);
    EXPECT_EQ(b->clockScale, -1.0f);
    group->SetLoopMode(nCurveLoopMode::Repeat);
    EXPECT_FALSE(group->IsDone());
    group->SetLoopMode(nCurveLoopMode::Constant);
    group->SetLoop(0.75f, 1.0f);
    EXPECT_TRUE(group->IsDone()); // 0.5 below the start, playing backwards
    group->SetRelative(true);
    EXPECT_TRUE(b->relative);
    // A negative weight fades to 0.
    group->SetWeight(-2.0f, 1.0f);
    // The target is clamped to 0. Speed is (0 - 1) / 1 s = -1, and setting a weight does not mark
    // the source stopping.
    EXPECT_EQ(a->targetWeight, 0.0f);
    EXPECT_EQ(a->weightSpeed, -1.0f);
    EXPECT_FALSE(a->stopping);
    // Stopping twice does not restart the fade.
    group->Stop(2.0f);
    stage.player.Blend(1.0f); // the stop's fade, -1/2 per second: 0.5 left
    const float speed = a->weightSpeed;
    // A second Stop with a shorter fade keeps the first fade's speed.
    group->Stop(0.1f);
    EXPECT_EQ(a->weightSpeed, speed);
    // Three more seconds spend the 0.5 left, and both sources leave the player.
    for (int i = 0; i < 3; ++i)
        stage.player.Blend(1.0f);
    EXPECT_FALSE(stage.player.HasSources());
    // The group still holds them for its script.
    EXPECT_EQ(group->GetCount(), 2u);
    group->Release();
}

TEST(Automation, RotationsBlendAsQuaternions)
{
    // Two sources, identity and a quarter turn about y, weight 1 each: the
    // second blends with f = 1 / 2: 0.5412 x (qa + qb) = (0, sin 22.5, 0, cos 22.5).
    auto turning = [](const char* name, const nQuaternion& q) {
        nMotion* motion = new nMotion;
        motion->SetName(name);
        motion->SetUseQuaternion(true);
        motion->GetQuaternionChannel().AddKey(new nQuaternionKey{0.0f, q});
        return motion;
    };
    Stage stage;
    const float h = std::sqrt(0.5f);
    stage.player.AddMotion(turning("still", nQuaternion()));
    stage.player.AddMotion(turning("quarter", nQuaternion(0, h, 0, h)));
    stage.player.StartMotion("still", nullptr, true, 0.0f);
    stage.player.StartMotion("quarter", nullptr, true, 0.0f);
    stage.player.Blend(0.1f);
    // Two rotation sources still give one SetRotationQuaternion call per blend.
    EXPECT_EQ(stage.provider->rotationWrites, 1);
    EXPECT_NEAR(stage.provider->rotation.x, 0.0f, 1e-6);
    EXPECT_NEAR(stage.provider->rotation.y, 0.38268343f, 1e-6);
    EXPECT_NEAR(stage.provider->rotation.w, 0.92387953f, 1e-6);

    // The blend itself: f = 0 gives q, f = 1 gives a, opposite signs the
    // short way.
    const nQuaternion q(0, h, 0, h);
    // f = 0 returns the first rotation unchanged.
    EXPECT_EQ(nMotionPlayer::BlendRotations(q, nQuaternion(), 0.0f), q);
    // -q is the same rotation as q. A plain average of q and -q would be zero, so the result is
    // expected to keep q's components.
    const nQuaternion flipped = nMotionPlayer::BlendRotations(q, nQuaternion(0, -h, 0, -h), 0.5f);
    EXPECT_NEAR(flipped.y, h, 1e-6);
    EXPECT_NEAR(flipped.w, h, 1e-6);

    // A relative rotation source turns the current rotation by its change:
    // the first frame's change is none, so the item keeps its rotation.
    Stage relative;
    relative.player.SetFlags(nMotionPlayer::FlagRelative);
    // The item starts at q, and the motion's only key is also q.
    relative.provider->rotation = q;
    relative.player.AddMotion(turning("quarter", q));
    relative.player.StartMotion("quarter", nullptr, false, 0.0f);
    relative.player.Blend(0.1f);
    EXPECT_NEAR(relative.provider->rotation.y, h, 1e-6);
    EXPECT_NEAR(relative.provider->rotation.w, h, 1e-6);
}

TEST(Automation, SourcesKeepTheirMotion)
{
    nAutomationSource* kept = nullptr;
    {
        // Leaving this scope destroys the player; the extra AddRef keeps the source alive.
        Stage stage;
        stage.player.AddMotion(MakeMotion("m", kX, {{0, 5}, {1, 6}}));
        kept = stage.player.StartMotion("m", nullptr, false, 0.0f);
        kept->AddRef(); // a script's reference
    }
    // The player and its motions are gone; the source still plays.
    auto* source = static_cast<nMotionAutomationSource*>(kept);
    // The source still reaches its motion after the player that loaded it is gone.
    ASSERT_TRUE(source->GetMotion());
    EXPECT_EQ(source->GetMotion()->GetName(), "m");
    EXPECT_FALSE(source->IsDone());
    kept->Release();
}

TEST(MotionPlayer, ReadsAndWritesItsTag)
{
    CapturedLog log;
    // Unknown tags in the fixture are logged and skipped without making the read fail.
    auto nml = LoadFixture("animation/player.nml");
    nMotionPlayer player;
    ASSERT_TRUE(player.FromMetaTag(*nml->Root()));
    ASSERT_EQ(player.GetMotions().GetCount(), 2u);
    ASSERT_TRUE(player.FindMotion("walk"));
    EXPECT_EQ(player.FindMotion("walk")->GetLoopMode(), nCurveLoopMode::Repeat);
    EXPECT_EQ(player.FindMotion("wave")->GetChannelCount(), 1u);
    EXPECT_EQ(log.All(), "[*] Unknown tag 'Sound' in <Motions>.\n"
                         "[*] Unknown tag 'Speed' in <MotionPlayer>.\n");

    // The written tag is read back into a second player to check that motions, channel ids and
    // curve values survive the round trip.
    std::unique_ptr<nMetaTag> tag(player.ToMetaTag());
    ASSERT_TRUE(tag);
    nMotionPlayer back;
    ASSERT_TRUE(back.FromMetaTag(*tag));
    ASSERT_TRUE(back.FindMotion("wave"));
    EXPECT_EQ(back.FindMotion("wave")->GetChannel(0)->GetId(), nChannelId::RotationZ);
    EXPECT_EQ(back.FindMotion("wave")->GetChannel(0)->Evaluate(0.5f), 0.25f);

    nMotionPlayer empty;
    // A player with no motions writes no tag at all.
    EXPECT_EQ(empty.ToMetaTag(), nullptr);
    CapturedLog bad;
    // A root tag with the wrong name makes the read fail with one error line.
    auto other = ParseNml("<Player>");
    EXPECT_FALSE(empty.FromMetaTag(*other->Root()));
    EXPECT_EQ(bad.All(), "[!] Could not parse motion player, incorrect root tag (Player).\n");
}

TEST(Automation, ManagedItemPlaysItsMotion)
{
    // The item's own set-up gives the player its provider; each update then
    // blends the motion into the item's position.
    zztest::PlainItem item("walker");
    // The motion is added before Setup; Setup is what gives the player its provider.
    item.GetMotionPlayer()->AddMotion(MakeMotion("walk", int32_t(nChannelId::PositionZ), {{0, 0}, {2, 8}}));
    item.Setup(nullptr);
    ASSERT_TRUE(item.GetMotionPlayer()->GetPropertyProvider());
    ASSERT_TRUE(item.GetMotionPlayer()->StartMotion("walk", nullptr, false, 0.0f));
    // The ramp rises 4 per second along z: 0.5 s gives 2, 1.5 s gives 6, and 2.5 s holds at the
    // last knot, 8.
    item.Update(0.5f);
    EXPECT_FLOAT_EQ(item.GetItem()->GetPosition().z, 2.0f);
    item.Update(1.0f);
    EXPECT_FLOAT_EQ(item.GetItem()->GetPosition().z, 6.0f);
    EXPECT_FALSE(item.GetMotionPlayer()->AreSourcesDone());
    item.Update(1.0f); // clock 2.5: held at the end, and done
    EXPECT_FLOAT_EQ(item.GetItem()->GetPosition().z, 8.0f);
    EXPECT_TRUE(item.GetMotionPlayer()->AreSourcesDone());
}

} // namespace
