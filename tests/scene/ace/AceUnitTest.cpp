#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../support/CapturedLog.h"
#include "AceFakes.h"

namespace {

struct Trace
{
    const char* text;
    float dt;
    int steps;
    const char* trace;
};

// What runs at each step: a group at most per step, the slice of each
// command, jumps back to the loop.
const Trace kTraces[] = {
    {"nop 1;", 0.5f, 3, "nop:0.5 | nop:0.5 | done"},
    // Side by side: the group waits for its longest command.
    {"nop 1 + nop 0.5; nop 0.25;", 0.5f, 4, "nop:0.5,nop:0.5 | nop:0.5 | nop:0.25 | done"},
    // Left-over time is not carried into the next group.
    {"nop 0.1; nop 0.1; nop 0.1;", 10.0f, 4, "nop:0.1 | nop:0.1 | nop:0.1 | done"},
    {"nop 0.3;", 0.25f, 3, "nop:0.25 | nop:0.05 | done"},
    {"", 1.0f, 2, "done | done"},
    // "loop" marks its group; "next" rearms everything from there and goes back.
    {"nop 1; loop; nop 1; next;", 1.0f, 8,
     "nop:1 | loop:0.001 | nop:1 | next:0.001 | loop:0.001 | nop:1 | next:0.001 | loop:0.001"},
    {"nop 0.5 + loop 0; nop 0.5; next 0;", 0.5f, 5,
     "nop:0.5,loop:0.001 | nop:0.5 | next:0.001 | nop:0.5,loop:0.001 | nop:0.5"},
    // A group that jumps while one of its commands is still running starts
    // that command again.
    {"loop 0; nop 2 + next 0;", 0.5f, 4, "loop:0.001 | nop:0.5,next:0.001 | loop:0.001 | nop:0.5,next:0.001"},
    // The last group may lack an end entry: the rearm stops at the list end.
    {"loop 0; nop 1; next 0 +", 1.0f, 6, "loop:0.001 | nop:1 | next:0.001 | loop:0.001 | nop:1 | next:0.001"},
    {"loop 0; nop 1 + next 0 + nop 2 +", 2.0f, 3, "loop:0.001 | nop:1,next:0.001,nop:2 | loop:0.001"},
    // "next" with nothing to go back to ends the list.
    {"nop 1; next 0; nop 1;", 1.0f, 4, "nop:1 | next:0.001 | done | done"},
    {"next 0 +", 1.0f, 2, "next:0.001 | done"},
    // "loop" and "next" in one group would repeat that group for ever: the list ends.
    {"loop 0 + next 0; nop 1;", 1.0f, 2, "loop:0.001,next:0.001 | done"},
    {"loop 0; nop 1; next 0 + loop 0; nop 1;", 1.0f, 4, "loop:0.001 | nop:1 | next:0.001,loop:0.001 | done"},
    {"nop 1; next 0 + loop 0; nop 1;", 1.0f, 3, "nop:1 | next:0.001,loop:0.001 | done"},
};

TEST(AceUnit, StepsFollowGroupsLoopsAndJumps)
{
    for (const Trace& c : kTraces)
    {
        CapturedLog log;
        RecordingUnit unit;
        ASSERT_GE(GetItemACEManager()->Compile(&unit, c.text), 0) << c.text;
        EXPECT_EQ(unit.Steps(c.dt, c.steps), c.trace) << c.text;
        EXPECT_TRUE(log.lines.empty()) << c.text << "\n" << log.All();
    }
}

TEST(AceUnit, ALoopRunsForEverAndRearmsEveryCommandInIt)
{
    RecordingUnit unit;
    ASSERT_EQ(GetItemACEManager()->Compile(&unit, "nop 5; loop 0; nop 1 + nop 2; next 0;"), 9);
    EXPECT_EQ(unit.Step(5.0f), "nop:5");
    for (int round = 0; round < 50; ++round)
    {
        EXPECT_EQ(unit.Step(1.5f), "loop:0.001") << round;
        EXPECT_EQ(unit.Step(1.5f), "nop:1,nop:1.5") << round;
        EXPECT_EQ(unit.Step(1.5f), "nop:0.5") << round;
        EXPECT_EQ(unit.Step(1.5f), "next:0.001") << round;
        ASSERT_FALSE(unit.IsDone());
    }
    // Every command of the loop got its full time back at each jump; the
    // group before the loop stays spent.
    const nACEUnit::Node* first = unit.GetCommands().GetHead();
    EXPECT_LE(first->value.remaining, 0.0f);
    EXPECT_EQ(unit.GetCurrent(), unit.GetLoopTarget());
    EXPECT_EQ(unit.GetLoopTarget(), first->next->next);
}

TEST(AceUnit, StepsOfZeroOrLessChangeNothing)
{
    const float steps[] = {0.0f, -0.0f, -1.0f, -1e30f, -INFINITY, NAN};
    for (float dt : steps)
    {
        RecordingUnit unit;
        ASSERT_EQ(GetItemACEManager()->Compile(&unit, "nop 1 + loop 0; next 0;"), 5);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(unit.Step(dt), "-") << dt;
        EXPECT_EQ(unit.GetCommands().GetHead()->value.remaining, 1.0f) << dt;
        EXPECT_EQ(unit.GetCurrent(), unit.GetCommands().GetHead()) << dt;
        EXPECT_EQ(unit.GetLoopTarget(), nullptr) << dt;
        // The list carries on as if those steps had not been.
        EXPECT_EQ(unit.Steps(0.5f, 3), "nop:0.5,loop:0.001 | nop:0.5 | next:0.001") << dt;
    }
}

TEST(AceUnit, ClearEndsTheListAtOnce)
{
    RecordingUnit unit;
    ASSERT_EQ(GetItemACEManager()->Compile(&unit, "loop 0; nop 1; next 0;"), 6);
    EXPECT_EQ(unit.Steps(1.0f, 2), "loop:0.001 | nop:1");
    unit.Clear();
    EXPECT_TRUE(unit.IsDone());
    EXPECT_TRUE(unit.GetCommands().IsEmpty());
    EXPECT_EQ(unit.GetCurrent(), nullptr);
    EXPECT_EQ(unit.GetLoopTarget(), nullptr);
    EXPECT_EQ(unit.Step(1.0f), "done");
}

TEST(AceUnit, BaseExecuteHandlesOnlyTheControlCodes)
{
    CapturedLog log;
    RecordingUnit unit;
    ASSERT_EQ(GetItemACEManager()->Compile(&unit, "loop 0; next 0;"), 4);
    nACEUnit::Node* loop = const_cast<nACEUnit::Node*>(unit.GetCommands().GetHead());
    EXPECT_FALSE(unit.nACEUnit::Execute(nullptr, 1.0f));
    EXPECT_FALSE(unit.nACEUnit::Execute(&loop->value, 0.0f));
    EXPECT_EQ(unit.GetLoopTarget(), nullptr);
    EXPECT_EQ(loop->value.remaining, 0.001f);

    EXPECT_TRUE(unit.nACEUnit::Execute(&loop->value, 0.001f));
    EXPECT_EQ(unit.GetLoopTarget(), loop);
    EXPECT_EQ(loop->value.remaining, 0.0f);

    nACECommand groupEnd;
    groupEnd.code = -2;
    EXPECT_TRUE(unit.nACEUnit::Execute(&groupEnd, 1.0f));
    EXPECT_EQ(log.All(), "[*] ACE unit is executing exec opcode (?!).\n");

    nACECommand other;
    other.code = 5;
    other.remaining = 1.0f;
    EXPECT_TRUE(unit.nACEUnit::Execute(&other, 1.0f));
    EXPECT_EQ(other.remaining, 1.0f);
    EXPECT_EQ(unit.GetCurrent(), loop);
}

TEST(AceUnit, CodesTheUnitDoesNotHandleJustTakeTheirTime)
{
    // A recording unit runs no command set: "toalpha" only passes.
    RecordingUnit unit;
    ASSERT_EQ(GetItemACEManager()->Compile(&unit, "toalpha 1, 0; nop 0;"), 4);
    EXPECT_EQ(unit.Steps(0.5f, 4), "#5:0.5 | #5:0.5 | nop:0.001 | done");
}

TEST(AceUnit, DumpWritesOneLinePerEntry)
{
    CapturedLog log;
    RecordingUnit unit;
    ASSERT_EQ(GetItemACEManager()->Compile(&unit, "toposition 2, 1, -2.5, 3 + toalpha 0.25, 0.125;"), 3);
    unit.Dump();
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "Command [0] : 2.000s, parm = {1.000, -2.500, 3.000}.\n");
    EXPECT_EQ(log.lines[1], "Command [5] : 0.250s, parm = {0.125, 0.000, 0.000}.\n");
    EXPECT_EQ(log.lines[2], "Command [-2] : 0.000s, parm = {0.000, 0.000, 0.000}.\n");
}

} // namespace
