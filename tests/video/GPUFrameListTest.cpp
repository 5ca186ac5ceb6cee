// The frame's list: passes submitted while a frame is drawn wait in it, are
// sorted once and replayed pass by pass where the frame needs what was
// drawn. The list keeps every pass in its place and every record in its
// place within its pass; the renderer executes what waits before anything
// reaches the device directly (the user's own drawing, a list with no pass
// place left), so nothing overtakes the passes submitted before it.

#include <algorithm>
#include <string>
#include <vector>

#include "LightTestSupport.h"
#include "core/nFrameArena.h"
#include "video/gpu_base/nDrawFrameList.h"

namespace {

using namespace lighttest;

// A pass of records whose keys are given; each record's place in the pass
// rides in its viewport's first corner.
nDrawRecordList PassOf(nFrameArena& arena, std::initializer_list<uint64_t> keys, float tag)
{
    nDrawRecordList records(arena, uint32_t(keys.size()));
    float place = tag;
    for (uint64_t key : keys)
    {
        nDrawRecord* record = records.Append(nDrawRecordKind::PassBegin);
        record->key = key;
        record->PassBegin().viewport[0] = place++;
    }
    return records;
}

std::vector<float> Places(const nDrawFrameList& list)
{
    std::vector<float> out;
    for (const nDrawRecord& record : list)
        out.push_back(record.PassBegin().viewport[0]);
    return out;
}

// A pass starts with its begin (key 0), draws runs of keyed records and
// ends with a restore (key 0 again): sorting moves none of them, nor any
// record of a later pass before an earlier pass's. Catches a restore sorted
// before the draws it follows, and a pass whose low keys sort it first.
TEST(DrawFrameList, PassesAndTheirRecordsKeepTheirPlaces)
{
    nFrameArena arena;
    nDrawFrameList list;
    const uint64_t draw1 = nDrawSortKey::Make(0, 0, 0, 1, 1);
    const uint64_t draw2 = nDrawSortKey::Make(0, 0, 0, 2, 1);
    ASSERT_TRUE(list.AppendPass(PassOf(arena, {0, draw1, draw2, 0}, 0.0f).begin(), 4));
    ASSERT_TRUE(list.AppendPass(PassOf(arena, {draw1}, 10.0f).begin(), 1));
    ASSERT_TRUE(list.AppendPass(PassOf(arena, {0, 0}, 20.0f).begin(), 2));
    list.Sort();
    EXPECT_EQ(Places(list), (std::vector<float>{0, 1, 2, 3, 10, 20, 21}));
    std::vector<uint32_t> runs;
    list.ForEachPass([&](const nDrawRecord*, uint32_t count) { runs.push_back(count); });
    EXPECT_EQ(runs, (std::vector<uint32_t>{4, 1, 2}));
}

// The key tells 256 passes apart: the next one is refused until the list
// is executed and cleared; a pass of no records takes no place.
TEST(DrawFrameList, APassBeyondTheKeysPlacesIsRefused)
{
    nFrameArena arena;
    nDrawFrameList list;
    const nDrawRecordList one = PassOf(arena, {0}, 0.0f);
    EXPECT_TRUE(list.AppendPass(one.begin(), 0));
    for (uint32_t i = 0; i < nDrawFrameList::kMaxPasses; ++i)
        ASSERT_TRUE(list.AppendPass(one.begin(), 1)) << i;
    EXPECT_FALSE(list.AppendPass(one.begin(), 1));
    EXPECT_EQ(list.GetCount(), nDrawFrameList::kMaxPasses);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.AppendPass(one.begin(), 1));
}

class FrameListFrame : public LightFrame
{
};

// More passes than the key has places, submitted while the list is open:
// what waits is executed first, and every pass is replayed in the order it
// came. Catches the passes past the last place dropped or replayed first.
TEST_F(FrameListFrame, PassesBeyondThePlacesExecuteWhatWaitsFirst)
{
    const uint32_t passes = nDrawFrameList::kMaxPasses + 44;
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
    renderer.CloseFrameList();
    EXPECT_FALSE(renderer.HasWaitingRecords());
    ASSERT_EQ(renderer.replayedRecords.size(), passes);
    for (uint32_t i = 0; i < passes; ++i)
        EXPECT_EQ(renderer.replayedRecords[i].PassBegin().viewport[2], float(i + 1)) << i;
    EXPECT_EQ(renderer.frameListRuns.size(), 2u);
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
