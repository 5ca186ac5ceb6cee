/*
 * Tests the script natives that read and change automation sources and source groups, run through
 * a ScriptHarness VM. Each test builds a SourceStage: an item whose motion player holds two z
 * motions, with one source started outside any group and two started into a group, all bound as
 * script globals. Scripts call the natives. The test then reads the source fields directly, or
 * updates the item and checks weights, clocks, the item's z and whether the player still holds a
 * source. Table-driven tests build a fresh stage for each row, so one row's fade, clock or stop
 * never reaches the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "scene/nAutomationSourceGroup.h"
#include "scene/nMotion.h"
#include "scene/nMotionAutomationSource.h"
#include "scene/nMotionChannel.h"
#include "scene/nMotionPlayer.h"
#include "script/base/ObjectType.h"

using zztest::PlainItem;
using zztest::ScriptHarness;

namespace {

// A motion named name moving the item along z through the (time, value)
// knots; its loop range is their time range.
nMotion* MakeWalk(const char* name, std::initializer_list<std::pair<float, float>> knots)
{
    nMotion* motion = new nMotion;
    motion->SetName(name);
    nMotionChannel* channel = motion->AddChannel();
    // Only PositionZ is animated, so Z() reads the blend of these channels alone.
    channel->SetId(nChannelId::PositionZ);
    for (const auto& k : knots)
        channel->AppendKnot(new nCurvePoint{nKnotType::Linear, k.first, k.second});
    return motion;
}

// An item playing "walk" (z from 0 at t = 0 to 8 at t = 2, Constant) as
// "s", at weight 1, and two groups: "g" empty, "pair" holding the sources
// of "walk" and "back" (8 to 0) started on top. "nan" and "inf" are
// numbers.
struct SourceStage
{
    SourceStage()
    {
        item = new PlainItem("walker");
        nMotionPlayer& player = *item->GetMotionPlayer();
        player.AddMotion(MakeWalk("walk", {{0.0f, 0.0f}, {2.0f, 8.0f}}));
        player.AddMotion(MakeWalk("back", {{0.0f, 8.0f}, {2.0f, 0.0f}}));
        // Setup runs after both motions are added and before any StartMotion, the order these
        // tests rely on.
        item->Setup(nullptr);
        // Hold adds one count per group that the stage owns; the destructor gives it back, and
        // tests that release a group earlier set the pointer to nullptr.
        empty = Hold(new nAutomationSourceGroup);
        pair = Hold(new nAutomationSourceGroup);
        // "s" is started with no group, and "a" and "b" are started into "pair". All three start
        // at weight 1, which every fade row below starts from.
        source = player.StartMotion("walk", nullptr, false, 0.0f);
        first = player.StartMotion("walk", pair, true, 0.0f);
        second = player.StartMotion("back", pair, true, 0.0f);
        zztest::BindReference<objectTypeAutomationSource>(h, "s", source);
        zztest::BindReference<objectTypeAutomationSource>(h, "a", first);
        zztest::BindReference<objectTypeAutomationSource>(h, "b", second);
        // The null bindings give the argument checks a reference whose object is null.
        zztest::BindReference<objectTypeAutomationSource>(h, "s_null", nullptr);
        zztest::BindReference<objectTypeAutomationSourceGroup>(h, "g", empty);
        zztest::BindReference<objectTypeAutomationSourceGroup>(h, "pair", pair);
        zztest::BindReference<objectTypeAutomationSourceGroup>(h, "g_null", nullptr);
        // Script arithmetic makes the non-finite globals, so rows can pass them by name.
        h.Run("nan <- 0.0 / 0.0;\ninf <- 1.0 / 0.0;\n");
    }
    ~SourceStage()
    {
        // The item goes before the groups; the destructor runs this on pointers a test may have
        // cleared to nullptr.
        delete item;
        nSharedObject::Release(empty);
        nSharedObject::Release(pair);
    }
    // Copies are deleted because the destructor deletes the item and releases the groups, so a
    // copy would free them twice.
    SourceStage(const SourceStage&) = delete;
    SourceStage& operator=(const SourceStage&) = delete;

    static nAutomationSourceGroup* Hold(nAutomationSourceGroup* group)
    {
        group->AddRef();
        return group;
    }
    bool Plays(const nAutomationSource* s) const
    {
        // Find works on the player's current source list; const_cast only fits the pointer to
        // Find's parameter type.
        return item->GetMotionPlayer()->GetSources().Find(const_cast<nAutomationSource*>(s)) != nullptr;
    }
    float Z() const { return item->GetItem()->GetPosition().z; }

    ScriptHarness h;
    PlainItem* item = nullptr;
    nAutomationSourceGroup* empty = nullptr;
    nAutomationSourceGroup* pair = nullptr;
    nAutomationSource* source = nullptr;
    nAutomationSource* first = nullptr;
    nAutomationSource* second = nullptr;
};

// Rows trace SetWeight and Stop on "s" at weight 1. The fade speed is (target - weight) / time:
// SetWeight(s, 0.5, 2) gives -0.25 and 0.75 after 1 s. A target is floored at 0 but not capped at
// 1, so (3, 4) gives 0.5 and then 1.5. A time of 0 or less sets the weight at once. A stop fades
// to 0, and a stopping source leaves the player once its weight reaches 0: Stop(s, 0.5) has speed
// -2 and is gone after 1 s.
TEST(AnimationSourceNatives, FadesFollowTheWeightAndStopArithmetic)
{
    const struct
    {
        const char* call; // on s, at weight 1
        float weight, target, speed;
        bool stopping;
        float afterOneSecond; // the weight after one update of 1 s
        bool playsAfter;      // still in the item's player
    } rows[] = {
        {"AnimationSourceSetWeight(s, 0.5, 2)", 1.0f, 0.5f, -0.25f, false, 0.75f, true},
        {"AnimationSourceSetWeight(s, 0.5, 0.5)", 1.0f, 0.5f, -1.0f, false, 0.5f, true},
        {"AnimationSourceSetWeight(s, 3, 4)", 1.0f, 3.0f, 0.5f, false, 1.5f, true},
        {"AnimationSourceSetWeight(s, -2, 0)", 0.0f, 0.0f, 0.0f, false, 0.0f, true},
        {"AnimationSourceSetWeight(s, -2, 4)", 1.0f, 0.0f, -0.25f, false, 0.75f, true},
        {"AnimationSourceSetWeight(s, 0.25, -1)", 0.25f, 0.25f, 0.0f, false, 0.25f, true},
        // A NaN weight counts 0, a NaN time 0: the fade stays a number.
        {"AnimationSourceSetWeight(s, nan, 2)", 1.0f, 0.0f, -0.5f, false, 0.5f, true},
        {"AnimationSourceSetWeight(s, 0.5, nan)", 0.5f, 0.5f, 0.0f, false, 0.5f, true},
        {"AnimationSourceSetWeight(s, nan, nan)", 0.0f, 0.0f, 0.0f, false, 0.0f, true},
        {"AnimationSourceStop(s, 2)", 1.0f, 0.0f, -0.5f, true, 0.5f, true},
        {"AnimationSourceStop(s, 0.5)", 1.0f, 0.0f, -2.0f, true, 0.0f, false},
        {"AnimationSourceStop(s, 0)", 0.0f, 0.0f, 0.0f, true, 0.0f, false},
        {"AnimationSourceStop(s, nan)", 0.0f, 0.0f, 0.0f, true, 0.0f, false},
        // A stopping source keeps its first fade.
        {"AnimationSourceStop(s, 2); AnimationSourceStop(s, 0)", 1.0f, 0.0f, -0.5f, true, 0.5f, true},
        {"AnimationSourceStop(s, 2); AnimationSourceStop(s, nan)", 1.0f, 0.0f, -0.5f, true, 0.5f, true},
        // A new weight on a stopping source fades it without reviving it.
        {"AnimationSourceStop(s, 2); AnimationSourceSetWeight(s, 1, 0)", 1.0f, 1.0f, 0.0f, true, 1.0f, true},
        {"AnimationSourceStop(s, 2); AnimationSourceSetWeight(s, nan, 0)", 0.0f, 0.0f, 0.0f, true, 0.0f, false},
    };
    for (const auto& row : rows)
    {
        // A fresh stage per row keeps weights and stop flags from carrying over.
        SourceStage s;
        ASSERT_TRUE(s.h.Run(row.call)) << row.call;
        nAutomationSource& src = *s.source;
        EXPECT_FLOAT_EQ(src.weight, row.weight) << row.call;
        EXPECT_FLOAT_EQ(src.targetWeight, row.target) << row.call;
        EXPECT_FLOAT_EQ(src.weightSpeed, row.speed) << row.call;
        EXPECT_EQ(src.stopping, row.stopping) << row.call;
        // One update of 1 s moves the weight by weightSpeed and drops a stopping source that
        // reached 0.
        s.item->Update(1.0f);
        EXPECT_FLOAT_EQ(src.weight, row.afterOneSecond) << row.call;
        EXPECT_EQ(s.Plays(&src), row.playsAfter) << row.call;
    }
}

TEST(AnimationSourceNatives, AFadeEndsOnItsTargetAndAStopLeavesThePlayer)
{
    SourceStage s;
    // The speed is -0.25, so three 1 s updates would pass 0.5. The weight halts on its target and
    // the speed goes to 0.
    ASSERT_TRUE(s.h.Run("AnimationSourceSetWeight(s, 0.5, 2)"));
    for (int i = 0; i < 3; ++i)
        s.item->Update(1.0f);
    EXPECT_EQ(s.source->weight, 0.5f);
    EXPECT_EQ(s.source->weightSpeed, 0.0f);
    EXPECT_TRUE(s.Plays(s.source));

    // Stopping from 0.5 over 4 s gives (0 - 0.5) / 4 = -0.125. After 3 s the weight is 0.125 and
    // the source still plays; 1.5 s more takes it to 0 and out.
    ASSERT_TRUE(s.h.Run("AnimationSourceStop(s, 4)"));
    EXPECT_FLOAT_EQ(s.source->weightSpeed, -0.125f);
    s.item->Update(3.0f);
    EXPECT_TRUE(s.Plays(s.source));
    s.item->Update(1.5f);
    EXPECT_FALSE(s.Plays(s.source));
    // The script's reference still reads the source the player let go.
    zztest::RunCases(s.h, {
                              {"AnimationSourceGetClock(s)", "7.5"},
                              {"AnimationSourceIsDone(s)", "true"},
                          });
}

// In Constant mode a source is done only past the end going forward, or past the start with a
// scale of 0 or less: (-0.5, 0) is done and (2.5, 0) is not. Being exactly on an end is not done.
// Reset ends the same way, and the repeating modes never end. A mode is taken from the low 32
// bits, so 0x100000002 plays as Repeat and 0x100000001 as Constant.
TEST(AnimationSourceNatives, DoneDependsOnTheLoopModeAndTheClockDirection)
{
    // The loop range is [0, 2].
    const struct
    {
        const char* mode;
        float clock, scale;
        bool done;
    } rows[] = {
        {"AnimationConstant", 2.5f, 1.0f, true},
        {"AnimationConstant", 2.0f, 1.0f, false},
        {"AnimationConstant", 1.0f, 1.0f, false},
        {"AnimationConstant", -0.5f, 1.0f, false},
        {"AnimationConstant", -0.5f, -1.0f, true},
        {"AnimationConstant", 0.0f, -1.0f, false},
        {"AnimationConstant", 2.5f, -1.0f, false},
        {"AnimationConstant", -0.5f, 0.0f, true},
        {"AnimationConstant", 2.5f, 0.0f, false},
        {"AnimationReset", 2.5f, 1.0f, true},
        {"AnimationReset", -0.5f, -1.0f, true},
        {"AnimationReset", 1.0f, 1.0f, false},
        {"AnimationRepeat", 100.0f, 1.0f, false},
        {"AnimationRepeat", -100.0f, -1.0f, false},
        {"AnimationOscillate", 100.0f, 1.0f, false},
        {"AnimationOffsetRepeat", 100.0f, 1.0f, false},
        // Other integers end as Constant; the low 32 bits are the mode.
        {"9", 2.5f, 1.0f, true},
        {"9", 1.0f, 1.0f, false},
        {"-1", -0.5f, -1.0f, true},
        {"0x100000002", 100.0f, 1.0f, false},
        {"0x100000001", 2.5f, 1.0f, true},
    };
    for (const auto& row : rows)
    {
        SourceStage s;
        // Clock and scale are written straight to the fields, so no update runs before IsDone
        // reads them.
        s.source->clock = row.clock;
        s.source->clockScale = row.scale;
        const std::string call = std::string("AnimationSourceSetLoopMode(s, ") + row.mode + ")";
        ASSERT_TRUE(s.h.Run(call)) << call;
        EXPECT_EQ(s.h.Eval("AnimationSourceIsDone(s)"), row.done ? "true" : "false")
            << call << " at clock " << row.clock << ", scale " << row.scale;
    }
}

TEST(AnimationSourceNatives, LoopModesAndRangesAreStoredAsGivenAndPlayed)
{
    SourceStage s;
    // The source started from a motion is taken as nMotionAutomationSource to read its loop
    // fields.
    auto& played = static_cast<nMotionAutomationSource&>(*s.source);
    const struct
    {
        const char* call;
        int32_t mode;
    } modes[] = {
        {"AnimationSourceSetLoopMode(s, 9)", 9},
        {"AnimationSourceSetLoopMode(s, 0x100000003)", 3},
        {"AnimationSourceSetLoopMode(s, 0xFFFFFFFF)", -1},
        {"AnimationSourceSetLoopMode(s, -1)", -1},
        {"AnimationSourceSetLoopMode(s, AnimationRepeat)", 2},
    };
    // Rows run in order on one stage. 9 is kept unchanged, 0xFFFFFFFF keeps its low 32 bits as -1,
    // and the last row leaves mode 2.
    for (const auto& row : modes)
    {
        ASSERT_TRUE(s.h.Run(row.call)) << row.call;
        EXPECT_EQ(int32_t(played.loopMode), row.mode) << row.call;
    }
    // A float mode is refused before anything is stored, so the mode stays the 2 from the row
    // before.
    EXPECT_EQ(s.h.Eval("AnimationSourceSetLoopMode(s, 2.9)"),
              "error: parameter 2 has an invalid type 'float' ; expected: 'integer'");
    EXPECT_EQ(int32_t(played.loopMode), 2);

    // Reversed bounds are kept as given.
    ASSERT_TRUE(s.h.Run("AnimationSourceSetLoop(s, 1.5, 0.5)"));
    EXPECT_EQ(played.loopStart, 1.5f);
    EXPECT_EQ(played.loopEnd, 0.5f);

    // Played: mode 9 holds the ends as Constant does; the range [0.5, 1.5]
    // takes z from 2 to 6.
    const struct
    {
        const char* call;
        float clock;
        float z;
    } plays[] = {
        {"AnimationSourceSetLoopMode(s, 9); AnimationSourceSetLoop(s, 0, 2)", 3.0f, 8.0f},
        {"AnimationSourceSetLoopMode(s, 9); AnimationSourceSetLoop(s, 0.5, 1.5)", 3.0f, 6.0f},
        {"AnimationSourceSetLoopMode(s, 9); AnimationSourceSetLoop(s, 0.5, 1.5)", -1.0f, 2.0f},
        {"AnimationSourceSetLoopMode(s, AnimationRepeat); AnimationSourceSetLoop(s, 0, 2)", 3.5f, 6.0f},
        {"AnimationSourceSetLoopMode(s, AnimationOscillate); AnimationSourceSetLoop(s, 0, 2)", 3.5f, 2.0f},
        {"AnimationSourceSetLoopMode(s, AnimationOscillate); AnimationSourceSetLoop(s, 0, 2)", 2.5f, 6.0f},
        {"AnimationSourceSetLoopMode(s, AnimationOffsetRepeat); AnimationSourceSetLoop(s, 0, 2)", 3.0f, 12.0f},
    };
    for (const auto& row : plays)
    {
        ASSERT_TRUE(s.h.Run(row.call)) << row.call;
        s.source->clock = row.clock;
        // A scale of 0 keeps the clock where the row put it during the update.
        s.source->clockScale = 0.0f;
        // The other sources of the item stay silent.
        s.first->weight = s.second->weight = 0.0f;
        // An update of 0 s evaluates the motions without moving any clock.
        s.item->Update(0.0f);
        EXPECT_FLOAT_EQ(s.Z(), row.z) << row.call << " at clock " << row.clock;
    }
}

TEST(AnimationSourceNatives, ClocksAndRelativeFlagAreReadAndWritten)
{
    SourceStage s;
    zztest::RunCases(s.h, {
                              {"AnimationSourceGetClock(s)", "0"},
                              {"AnimationSourceGetClockScale(s)", "1"},
                              {"typeof AnimationSourceGetClock(s)", "float"},
                              {"AnimationSourceIsRelative(s)", "false"},
                              {"AnimationSourceSetClock(s, 1.25)", "null"},
                              {"AnimationSourceSetClockScale(s, -2)", "null"},
                              {"AnimationSourceSetRelative(s, true)", "null"},
                              {"AnimationSourceGetClock(s)", "1.25"},
                              {"AnimationSourceGetClockScale(s)", "-2"},
                              {"AnimationSourceIsRelative(s)", "true"},
                          });
    EXPECT_EQ(s.source->clock, 1.25f);
    EXPECT_EQ(s.source->clockScale, -2.0f);
    EXPECT_TRUE(s.source->relative);
    // The clock runs by its scale: backwards here.
    s.item->Update(0.5f);
    EXPECT_EQ(s.h.Eval("AnimationSourceGetClock(s)"), "0.25");
    // A NaN clock plays the start and ends nothing.
    ASSERT_TRUE(s.h.Run("AnimationSourceSetClock(s, nan); AnimationSourceSetRelative(s, false)"));
    s.item->Update(0.5f);
    // A NaN clock gives a finite z and no end.
    EXPECT_TRUE(std::isfinite(s.Z()));
    EXPECT_EQ(s.h.Eval("AnimationSourceIsDone(s)"), "false");
}

// With no members, IsDone is true, the two getters raise errors, and every setter and Stop is a
// no-op that returns null.
TEST(AnimationSourceNatives, AnEmptyGroupReadsNothingAndChangesNothing)
{
    SourceStage s;
    zztest::RunCases(s.h, {
                              {"AnimationSourceGroupGetSourceCount(g)", "0"},
                              {"AnimationSourceGroupIsDone(g)", "true"},
                              {"AnimationSourceGroupGetClock(g)", "error: No animation source in group"},
                              {"AnimationSourceGroupGetClockScale(g)", "error: No animation source in group"},
                              {"AnimationSourceGroupGetSource(g, 0)", "error: Index out of range."},
                              {"AnimationSourceGroupSetClock(g, 3)", "null"},
                              {"AnimationSourceGroupSetClockScale(g, 3)", "null"},
                              {"AnimationSourceGroupSetWeight(g, 0, 0)", "null"},
                              {"AnimationSourceGroupSetRelative(g, true)", "null"},
                              {"AnimationSourceGroupSetLoopMode(g, 9)", "null"},
                              {"AnimationSourceGroupSetLoop(g, 1, 2)", "null"},
                              {"AnimationSourceGroupStop(g, 0)", "null"},
                              {"AnimationSourceGroupGetSourceCount(g)", "0"},
                          });
}

// Group setters apply to every member, while group getters read the first member only: GetClock
// gives a's 1.5 although b holds 0.75. SetWeight(pair, 0.5, 2) from weight 1 gives each member
// (0.5 - 1) / 2 = -0.25. Mode 0x100000002 is stored as 2 (Repeat), so the group is not done.
TEST(AnimationSourceNatives, AGroupStepsEverySourceAndSpeaksWithTheFirst)
{
    SourceStage s;
    zztest::RunCases(s.h, {
                              {"AnimationSourceGroupGetSourceCount(pair)", "2"},
                              {"AnimationSourceGroupSetClock(pair, 1.5)", "null"},
                              {"AnimationSourceGroupSetClockScale(pair, -1)", "null"},
                              {"AnimationSourceGroupSetRelative(pair, true)", "null"},
                              {"AnimationSourceGroupSetLoopMode(pair, 0x100000002)", "null"},
                              {"AnimationSourceGroupSetLoop(pair, 0.5, 1.5)", "null"},
                              {"AnimationSourceGroupSetWeight(pair, 0.5, 2)", "null"},
                              {"AnimationSourceSetClock(b, 0.75)", "null"},
                              {"AnimationSourceGroupGetClock(pair)", "1.5"},
                              {"AnimationSourceGroupGetClockScale(pair)", "-1"},
                              {"AnimationSourceGroupIsDone(pair)", "false"},
                              // The source outside the group is untouched.
                              {"AnimationSourceGetClock(s)", "0"},
                              {"AnimationSourceIsRelative(s)", "false"},
                          });
    for (nAutomationSource* member : {s.first, s.second})
    {
        auto& played = static_cast<nMotionAutomationSource&>(*member);
        EXPECT_EQ(member->clockScale, -1.0f);
        EXPECT_TRUE(member->relative);
        EXPECT_EQ(int32_t(played.loopMode), 2);
        EXPECT_EQ(played.loopStart, 0.5f);
        EXPECT_EQ(played.loopEnd, 1.5f);
        EXPECT_FLOAT_EQ(member->weightSpeed, -0.25f);
    }
    EXPECT_EQ(s.second->clock, 0.75f);

    // Done when every source is: Constant mode, both past the start
    // backwards.
    ASSERT_TRUE(s.h.Run("AnimationSourceGroupSetLoopMode(pair, AnimationConstant);"
                        "AnimationSourceGroupSetClock(pair, 0.25); AnimationSourceSetClock(b, 1)"));
    EXPECT_EQ(s.h.Eval("AnimationSourceGroupIsDone(pair)"), "false");
    ASSERT_TRUE(s.h.Run("AnimationSourceSetClock(b, 0.25)"));
    EXPECT_EQ(s.h.Eval("AnimationSourceGroupIsDone(pair)"), "true");

    // A stop keeps the fade of a source already stopping.
    ASSERT_TRUE(s.h.Run("AnimationSourceStop(a, 4); AnimationSourceGroupStop(pair, nan)"));
    EXPECT_FLOAT_EQ(s.first->weightSpeed, -0.25f);
    EXPECT_EQ(s.second->weight, 0.0f);
    EXPECT_TRUE(s.first->stopping && s.second->stopping);
    // An update of 0 s is enough to drop b, whose weight is already 0, while a at weight 1 stays.
    s.item->Update(0.0f);
    EXPECT_TRUE(s.Plays(s.first));
    EXPECT_FALSE(s.Plays(s.second));
    // The group keeps the source its item dropped.
    EXPECT_EQ(s.h.Eval("AnimationSourceGroupGetSourceCount(pair)"), "2");
}

// Indices are taken from their low 32 bits, so -1 and 0x7FFFFFFF are out of range and 0x100000001
// is index 1. AddSource accepts the same source twice, and the group then reads through its first
// member, "s", at clock 3. Rejected arguments leave the count at 3.
TEST(AnimationSourceNatives, GroupSourcesAreReachedByIndexAndAddedAgain)
{
    SourceStage s;
    ASSERT_TRUE(s.h.Run("AnimationSourceSetClock(a, 1); AnimationSourceSetClock(b, 2); AnimationSourceSetClock(s, 3)"));
    zztest::RunCases(s.h, {
                              {"AnimationSourceGetClock(AnimationSourceGroupGetSource(pair, 0))", "1"},
                              {"AnimationSourceGetClock(AnimationSourceGroupGetSource(pair, 1))", "2"},
                              {"AnimationSourceGroupGetSource(pair, 2)", "error: Index out of range."},
                              {"AnimationSourceGroupGetSource(pair, -1)", "error: Index out of range."},
                              {"AnimationSourceGroupGetSource(pair, 0x7FFFFFFF)", "error: Index out of range."},
                              // Low 32 bits: 2^32 + 1 is index 1.
                              {"AnimationSourceGetClock(AnimationSourceGroupGetSource(pair, 0x100000001))", "2"},
                              {"AnimationSourceGroupGetSource(pair, 0).type()", "50"},
                              {"AnimationSourceGroupAddSource(g, s)", "null"},
                              {"AnimationSourceGroupAddSource(g, s)", "null"},
                              {"AnimationSourceGroupAddSource(g, a)", "null"},
                              {"AnimationSourceGroupGetSourceCount(g)", "3"},
                              {"AnimationSourceGetClock(AnimationSourceGroupGetSource(g, 1))", "3"},
                              {"AnimationSourceGetClock(AnimationSourceGroupGetSource(g, 2))", "1"},
                              {"AnimationSourceGroupGetClock(g)", "3"},
                              // Refused sources change nothing.
                              {"AnimationSourceGroupAddSource(g, s_null)", "error: Object is null"},
                              {"AnimationSourceGroupAddSource(g, pair)",
                               "error: Native reference to 'AutomationSource' expected, got 'AutomationSourceGroup'"},
                              {"AnimationSourceGroupAddSource(g_null, s)", "error: Object is null"},
                              {"AnimationSourceGroupGetSourceCount(g)", "3"},
                          });
    // A source twice in a group is stepped twice, and stopping is once.
    ASSERT_TRUE(s.h.Run("AnimationSourceGroupStop(g, 2)"));
    EXPECT_FLOAT_EQ(s.source->weightSpeed, -0.5f);
    // The group holds a count per element.
    nSharedObject::Release(s.empty);
    s.empty = nullptr;
    EXPECT_EQ(s.h.Eval("AnimationSourceGroupGetSourceCount(g)"),
              "error: Native reference to 'AutomationSourceGroup' expected, got 'Deleted'");
    EXPECT_EQ(s.h.Eval("AnimationSourceGetClock(s)"), "3");
}

TEST(AnimationSourceNatives, ASourceOutlivesItsItemAndItsGroup)
{
    SourceStage s;
    ASSERT_TRUE(s.h.Run("held <- AnimationSourceGroupGetSource(pair, 1);"
                        "AnimationSourceSetClock(held, 1.5)"));
    // With the item and the group gone, the script references alone keep the sources alive.
    delete s.item;
    s.item = nullptr;
    nSharedObject::Release(s.pair);
    s.pair = nullptr;
    zztest::RunCases(s.h, {
                              {"AnimationSourceGetClock(held)", "1.5"},
                              {"AnimationSourceGetClock(b)", "1.5"},
                              {"AnimationSourceSetWeight(held, 0.5, 1)", "null"},
                              {"AnimationSourceStop(s, 1)", "null"},
                              {"AnimationSourceIsDone(s)", "false"},
                              {"AnimationSourceGroupGetClock(pair)",
                               "error: Native reference to 'AutomationSourceGroup' expected, got 'Deleted'"},
                          });
    // The last script reference frees the source, and its motion with it
    // (the address sanitizer checks).
    ASSERT_TRUE(s.h.Run("held <- null; a <- null; b <- null; s <- null"));
}

// Parameter types and the parameter count are checked before the object is tested for null, so a
// null source with a string weight reports the type. No failing call changes the weight.
TEST(AnimationSourceNatives, ArgumentsAreCheckedInOrder)
{
    SourceStage s;
    zztest::RunCases(s.h, {
                              {"AnimationSourceGetClock(s_null)", "error: Object is null"},
                              {"AnimationSourceGetClock(pair)",
                               "error: Native reference to 'AutomationSource' expected, got 'AutomationSourceGroup'"},
                              {"AnimationSourceGroupGetClock(s)",
                               "error: Native reference to 'AutomationSourceGroup' expected, got 'AutomationSource'"},
                              {"AnimationSourceGroupIsDone(g_null)", "error: Object is null"},
                              {"AnimationSourceSetWeight(s_null, \"x\", 1)",
                               "error: parameter 2 has an invalid type 'string' ; expected: 'integer|float'"},
                              {"AnimationSourceSetWeight(s, 1)", "error: wrong number of parameters"},
                              {"AnimationSourceGetClock(s, 1)", "error: wrong number of parameters"},
                              {"AnimationSourceGetClock(s)", "0"},
                          });
    EXPECT_EQ(s.source->weight, 1.0f);
}

// The constants are the curve loop modes that AnimationSourceSetLoopMode stores and IsDone reads.
TEST(AnimationSourceNatives, LoopModeConstantsMatchTheCurves)
{
    ScriptHarness h;
    zztest::RunCases(h, {
                            {"AnimationConstant", "1"},
                            {"AnimationRepeat", "2"},
                            {"AnimationReset", "0"},
                            {"AnimationOffsetRepeat", "4"},
                            {"AnimationOscillate", "3"},
                        });
}

} // namespace
