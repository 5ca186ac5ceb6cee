// The frame's list: passes submitted while a frame is drawn wait in it and
// are replayed pass by pass, in the order they came, where the frame needs
// what was drawn. The list keeps every record in its place within its pass;
// the renderer executes what waits before anything reaches the device
// directly (the user's own drawing), so nothing overtakes the passes
// submitted before it.

#include <algorithm>
#include <string>
#include <vector>

#include "LightTestSupport.h"
#include "core/nFrameArena.h"
#include "video/gpu_base/nDrawFrameList.h"

namespace {

using namespace lighttest;

// A pass of count records; each record's place rides in its viewport's
// first corner, counted from tag.
nDrawRecordList PassOf(nFrameArena& arena, uint32_t count, float tag)
{
    nDrawRecordList records(arena, count);
    for (uint32_t i = 0; i < count; ++i)
        records.Append(nDrawRecordKind::PassBegin)->PassBegin().viewport[0] = tag + float(i);
    return records;
}

// Each pass's records by their places, as the list replays them.
std::vector<std::vector<float>> Runs(const nDrawFrameList& list)
{
    std::vector<std::vector<float>> runs;
    list.ForEachPass([&](const nDrawRecord* records, uint32_t count) {
        runs.emplace_back();
        for (uint32_t i = 0; i < count; ++i)
            runs.back().push_back(records[i].PassBegin().viewport[0]);
    });
    return runs;
}

// Passes are replayed in the order they were appended, each as one run of
// its records in their order; a pass of no records adds no run, and a
// cleared list starts over. Catches passes merged or split, and a record
// out of its place.
TEST(DrawFrameList, PassesAndTheirRecordsKeepTheirPlaces)
{
    nFrameArena arena;
    nDrawFrameList list;
    list.AppendPass(PassOf(arena, 4, 0.0f).begin(), 4);
    list.AppendPass(PassOf(arena, 1, 0.0f).begin(), 0);
    list.AppendPass(PassOf(arena, 1, 10.0f).begin(), 1);
    list.AppendPass(PassOf(arena, 2, 20.0f).begin(), 2);
    EXPECT_EQ(Runs(list), (std::vector<std::vector<float>>{{0, 1, 2, 3}, {10}, {20, 21}}));
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(Runs(list).empty());
    list.AppendPass(PassOf(arena, 1, 30.0f).begin(), 1);
    EXPECT_EQ(Runs(list), (std::vector<std::vector<float>>{{30}}));
}

class FrameListFrame : public LightFrame
{
};

// Hundreds of passes submitted while the list is open wait together and
// are replayed once, in the order they came. Catches passes dropped or
// reordered, and a list executed before its time.
TEST_F(FrameListFrame, ManyPassesReplayInTheOrderTheyCame)
{
    const uint32_t passes = 300;
    renderer.ClearRecords();
    renderer.OpenFrameList();
    for (uint32_t i = 0; i < passes; ++i)
    {
        nDrawPassBegin begin;
        begin.sets = nDrawPassBegin::SetsViewport;
        begin.viewport[2] = float(i + 1);
        renderer.BeginPass(begin);
    }
    EXPECT_TRUE(renderer.HasWaitingRecords());
    EXPECT_TRUE(renderer.replayedRecords.empty());
    renderer.CloseFrameList();
    EXPECT_FALSE(renderer.HasWaitingRecords());
    ASSERT_EQ(renderer.replayedRecords.size(), passes);
    for (uint32_t i = 0; i < passes; ++i)
        EXPECT_EQ(renderer.replayedRecords[i].PassBegin().viewport[2], float(i + 1)) << i;
    EXPECT_EQ(renderer.frameListRuns.size(), 1u);
    nRectF viewport;
    renderer.GetViewport(&viewport);
    EXPECT_EQ(viewport.ex, float(passes));
    EXPECT_EQ(renderer.callsBeforeWaitingRecords, Lines{});
}

// The user's render step draws at once, after the passes submitted before
// it and before those after it (the copy to the window). Catches the
// step run while the opaque pass still waits.
TEST_F(FrameListFrame, UserDrawingFollowsThePassesBeforeIt)
{
    environment.lights.clear();
    const nVector positions[2] = {{0, 0, 0}, {1, 1, 1}};
    environment.userDrawing = [&] { renderer.DrawLines(1, positions, nullptr, ImmediateBlendNone, 0, nullptr); };
    Frame();
    renderer.ClearCalls();
    renderer.ClearRecords();
    Frame();
    const Lines& calls = renderer.GetCalls();
    auto first = [&](const std::string& prefix) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    const auto lines = first("DrawPrimitives lines");
    const auto object = first("Draw " + ListLabel(geometry));
    ASSERT_NE(lines, calls.end());
    ASSERT_NE(object, calls.end());
    EXPECT_LT(object - calls.begin(), lines - calls.begin());
    EXPECT_EQ(renderer.callsBeforeWaitingRecords, Lines{});
}

// A frame whose environment has no user render step is executed once, at
// its end: the step is not called and nothing splits the list. With one,
// the passes before it and those after are two executions.
TEST_F(FrameListFrame, AFrameIsOneExecutionWithoutAUserStep)
{
    environment.lights = {};
    environment.hasRenderUser = false;
    renderer.ClearRecords();
    Frame();
    EXPECT_EQ(environment.userRenders, 0);
    EXPECT_EQ(renderer.frameListRuns.size(), 1u);
    environment.hasRenderUser = true;
    // The fog pass comes after the step in a deferred frame.
    nVariant technique;
    technique.SetString("Deferred");
    SetKey("Technique", technique);
    environment.fogFar = 100.0f;
    renderer.ClearRecords();
    Frame();
    EXPECT_EQ(environment.userRenders, 1);
    EXPECT_EQ(renderer.frameListRuns.size(), 2u);
    EXPECT_EQ(renderer.callsBeforeWaitingRecords, Lines{});
}

} // namespace
