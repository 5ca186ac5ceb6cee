/*
 * Exercises nMotion and nQuaternionChannel: reading motions from the NML fixture or inline text,
 * the loop mode each motion settles on, time ranges and per-channel evaluation, quaternion key
 * blending and its cursor, and write-then-read round trips. Motions are reference counted, so each
 * test holds every motion it loads through MotionRef owners in a keep vector that must outlive
 * every use of the raw pointer FindByName hands back. The failure tests compare the captured log
 * text exactly, severity prefix included, so changing a reader's message breaks them.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "core/nMath.h"
#include "scene/nMotion.h"

namespace {

// Holds one reference on a motion for the owner's lifetime: AddRef when built, Release when
// destroyed.
struct MotionRef
{
    explicit MotionRef(nMotion* m) : motion(m) { motion->AddRef(); }
    ~MotionRef() { motion->Release(); }
    nMotion* operator->() const { return motion; }
    nMotion& operator*() const { return *motion; }
    nMotion* motion;
};

// Reads the parsed roots one at a time into fresh motions until a name matches, returning that
// motion, or nullptr once Root(i) yields nothing. Each motion goes into keep before it is read, so
// even a failed read is released, and non-matching ones stay alive until the caller's vector dies.
// Every read must succeed, so a malformed root anywhere before the wanted name fails the searching
// test.
nMotion* FindByName(const ParsedNml& nml, const char* name, std::vector<std::unique_ptr<MotionRef>>& keep)
{
    for (int i = 0; nml.Root(i); ++i)
    {
        nMotion* motion = new nMotion;
        keep.push_back(std::make_unique<MotionRef>(motion));
        EXPECT_TRUE(motion->FromMetaTag(*nml.Root(i)));
        if (motion->GetName() == name)
            return motion;
    }
    return nullptr;
}

TEST(Motion, LoopModeFromTextOrChannels)
{
    CapturedLog log;
    auto nml = LoadFixture("animation/motions.nml");
    // Each row names a motion in the fixture and the loop mode it must report; the right-hand
    // comments give the rule that picks that mode.
    const struct
    {
        const char* name;
        nCurveLoopMode mode;
    } rows[] = {
        {"reset", nCurveLoopMode::Reset},          // explicit, whatever the curve says
        {"repeat", nCurveLoopMode::Repeat},        //
        {"oscillate", nCurveLoopMode::Oscillate},  //
        {"offset", nCurveLoopMode::OffsetRepeat},  //
        {"constant", nCurveLoopMode::Constant},    // unknown text: kept at 1, no inference
        {"inferred", nCurveLoopMode::Oscillate},   // first channel whose curve is not Constant
        {"turn", nCurveLoopMode::Constant},        // no channels
    };
    for (const auto& row : rows)
    {
        // A fresh keep per row, so the motions built for one row are released before the next row
        // builds its own from the same parsed file.
        std::vector<std::unique_ptr<MotionRef>> keep;
        nMotion* motion = FindByName(*nml, row.name, keep);
        ASSERT_TRUE(motion) << row.name;
        EXPECT_EQ(motion->GetLoopMode(), row.mode) << row.name;
    }
    // Checked after all rows, so a warning from any of the reads fails the test.
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

TEST(Motion, TimeRangeLengthAndEvaluation)
{
    auto nml = LoadFixture("animation/motions.nml");
    std::vector<std::unique_ptr<MotionRef>> keep;
    nMotion* motion = FindByName(*nml, "inferred", keep);
    ASSERT_TRUE(motion);
    // Preset to -1 so the checks show GetTimeRange wrote both values.
    float start = -1, end = -1;
    // Channels span [2, 5] and [3, 3]; the empty one counts as (0, 0).
    ASSERT_TRUE(motion->GetTimeRange(start, end));
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 5.0f);
    // The length is end minus start, 5 - 0 here.
    EXPECT_EQ(motion->GetLength(), 5.0f);
    // Preset to 7, 8, 9 so a component with no channel is seen to be left alone.
    float position[3] = {7, 8, 9};
    motion->EvaluatePosition(3.5f, position, nCurveLoopMode::Constant);
    EXPECT_FLOAT_EQ(position[0], 1.5f); // 1 + (3.5 - 2) / 3
    EXPECT_EQ(position[1], 8.0f);       // no channel: untouched
    // The ScaleY channel is the second one read, so lookup by id must return index 1; an id with
    // no channel gives nullptr.
    EXPECT_EQ(motion->FindChannel(nChannelId::ScaleY), motion->GetChannel(1));
    EXPECT_EQ(motion->FindChannel(nChannelId::PositionZ), nullptr);

    // A motion with no channels has no range to report and a length of 0.
    nMotion empty;
    EXPECT_FALSE(empty.GetTimeRange(start, end));
    EXPECT_EQ(empty.GetLength(), 0.0f);
}

// Two channels share one id: evaluation takes the later one's value (2), while FindChannel returns
// the first.
TEST(Motion, LastChannelOfAnIdIsEvaluated)
{
    nMotion motion;
    for (float value : {1.0f, 2.0f})
    {
        nMotionChannel* channel = motion.AddChannel();
        channel->SetId(nChannelId::RotationY);
        channel->AppendKnot(new nCurvePoint{nKnotType::Linear, 0, value});
    }
    float rotation[3] = {0, 0, 0};
    motion.EvaluateRotation(0, rotation, nCurveLoopMode::Constant);
    EXPECT_EQ(rotation[1], 2.0f);
    EXPECT_EQ(motion.FindChannel(nChannelId::RotationY), motion.GetChannel(0));
}

TEST(Motion, DataPointsAndQuaternionKeysFromTheFixture)
{
    auto nml = LoadFixture("animation/motions.nml");
    std::vector<std::unique_ptr<MotionRef>> keep;
    nMotion* motion = FindByName(*nml, "turn", keep);
    ASSERT_TRUE(motion);
    ASSERT_TRUE(motion->HasQuaternionKeys());
    // Data points sorted by time; the text after the first ":" is the value.
    nVariant value;
    // Preset so the time-0 row shows that a time before the first data point leaves the value as
    // it was.
    value.SetString("untouched");
    const struct
    {
        float time;
        const char* expected;
    } rows[] = {{0, "untouched"}, {1, "first"}, {2, "first"}, {3, "second:with colon"}, {9, "second:with colon"}};
    for (const auto& row : rows)
    {
        motion->EvaluateData(row.time, value);
        EXPECT_STREQ(value.GetText(), row.expected) << row.time;
    }
    // Keys sorted: identity at 0, a quarter turn about y at 2. Half way the
    // blend is an eighth turn: (0, sin 22.5, 0, cos 22.5).
    nQuaternionChannel& keys = motion->GetQuaternionChannel();
    ASSERT_EQ(keys.GetKeyCount(), 2u);
    const nQuaternion q = keys.Evaluate(nCurveLoopMode::Constant, 1.0f);
    EXPECT_NEAR(q.y, 0.38268343f, 1e-6);
    EXPECT_NEAR(q.w, 0.92387953f, 1e-6);
    EXPECT_EQ(q.x, 0.0f);
}

// Keys every second, a sixth of a turn apart about z: the blend at time t is
// the rotation by 60 t degrees, (0, 0, sin 30t, cos 30t).
void FillTurns(nQuaternionChannel& channel, int count)
{
    for (int k = 0; k < count; ++k)
    {
        // For k = 2 the half angle is pi/3, giving the key (0, 0, sin 60, cos 60), a 120 degree
        // turn.
        const float half = float(k) * nMath::Pi / 6.0f;
        channel.AddKey(new nQuaternionKey{float(k), nQuaternion(0, 0, std::sin(half), std::cos(half))});
    }
}

TEST(QuaternionChannel, CursorFollowsTimeBothWays)
{
    nQuaternionChannel channel;
    FillTurns(channel, 4);
    // Each row gives the cursor expected after evaluating at that time, taken in this order, so
    // rows depend on the ones before them.
    const struct
    {
        float time;
        int32_t cursor;
    } rows[] = {
        {0.5f, 0}, {2.5f, 2}, {2.75f, 2}, {0.5f, 0}, // back: steps to key 1, then once more
        {2.0f, 1},                                   // exactly on a key: the end of segment 1
        {1.0f, 1}, {3.0f, 2}, // the last key ends segment 2
        {1.5f, 1}, {0.0f, 0},
    };
    for (const auto& row : rows)
    {
        // The value is checked against the exact rotation at every row, so wherever the cursor
        // moves it must settle on a segment that holds the time.
        const nQuaternion q = channel.Evaluate(nCurveLoopMode::Constant, row.time);
        const float half = row.time * nMath::Pi / 6.0f;
        EXPECT_NEAR(q.z, std::sin(half), 2e-6) << row.time;
        EXPECT_NEAR(q.w, std::cos(half), 2e-6) << row.time;
        EXPECT_EQ(channel.GetCursor(), row.cursor) << row.time;
    }
    // Clearing the keys also resets the cursor to -1.
    channel.Clear();
    EXPECT_EQ(channel.GetCursor(), -1);
}

TEST(QuaternionChannel, LoopModesAndDegenerateKeys)
{
    // A single key answers every loop mode at every time, except Reset past the key's time, which
    // gives the identity.
    nQuaternionChannel one;
    const nQuaternion key(0, 1, 0, 0);
    one.AddKey(new nQuaternionKey{2.0f, key});
    for (nCurveLoopMode mode : {nCurveLoopMode::Constant, nCurveLoopMode::Repeat, nCurveLoopMode::Oscillate, nCurveLoopMode::OffsetRepeat})
        for (float t : {-5.0f, 2.0f, 7.0f})
            EXPECT_EQ(one.Evaluate(mode, t), key);
    EXPECT_EQ(one.Evaluate(nCurveLoopMode::Reset, 2.0f), key);
    EXPECT_EQ(one.Evaluate(nCurveLoopMode::Reset, 3.0f), nQuaternion());

    // Opposite signs of one rotation: the short way stays put.
    nQuaternionChannel flip;
    // The two keys are one rotation with opposite signs; blending along the shorter arc keeps the
    // result at the first key.
    flip.AddKey(new nQuaternionKey{0.0f, nQuaternion(0, 0, 0, 1)});
    flip.AddKey(new nQuaternionKey{1.0f, nQuaternion(0, 0, 0, -1)});
    EXPECT_EQ(flip.Evaluate(nCurveLoopMode::Constant, 0.5f), nQuaternion(0, 0, 0, 1));

    // Keys without length: the first key normalised, the identity.
    nQuaternionChannel zero;
    zero.AddKey(new nQuaternionKey{0.0f, nQuaternion(0, 0, 0, 0)});
    zero.AddKey(new nQuaternionKey{1.0f, nQuaternion(0, 0, 0, 0)});
    EXPECT_EQ(zero.Evaluate(nCurveLoopMode::Constant, 0.5f), nQuaternion());

    // Two keys at one time: the later one, never a 0/0 blend.
    nQuaternionChannel stacked;
    // The added key lands at time 1 beside the FillTurns key there, and evaluation at 1 must give
    // the later key.
    FillTurns(stacked, 3);
    stacked.AddKey(new nQuaternionKey{1.0f, nQuaternion(1, 0, 0, 0)});
    const nQuaternion at = stacked.Evaluate(nCurveLoopMode::Constant, 1.0f);
    EXPECT_EQ(at, nQuaternion(1, 0, 0, 0));

    // Wrapping: repeat over [0, 3] plays 4 as 1; oscillate plays 4 as 2;
    // NaN and infinite times stay finite.
    nQuaternionChannel turns;
    FillTurns(turns, 4);
    // Repeat over [0, 3] plays 4 as 1, so z is sin 30; oscillate reflects 4 to 2, so z is sin 60.
    EXPECT_NEAR(turns.Evaluate(nCurveLoopMode::Repeat, 4.0f).z, std::sin(nMath::Pi / 6), 1e-6);
    EXPECT_NEAR(turns.Evaluate(nCurveLoopMode::Oscillate, 4.0f).z, std::sin(2 * nMath::Pi / 6), 1e-6);
    EXPECT_EQ(turns.Evaluate(nCurveLoopMode::Repeat, std::numeric_limits<float>::quiet_NaN()), nQuaternion());
    // An infinite time under oscillate lands on the range end, time 3, whose half angle is 90
    // degrees, so z is 1.
    EXPECT_NEAR(turns.Evaluate(nCurveLoopMode::Oscillate, std::numeric_limits<float>::infinity()).z, 1.0f, 1e-6);
    // A reversed range [2, 1] is played as [1, 2].
    EXPECT_NEAR(turns.Evaluate(nCurveLoopMode::Constant, 0.0f, 2.0f, 1.0f).z, std::sin(nMath::Pi / 6), 1e-6);
}

// Builds a QChannel root holding a BinaryKeys block with a Count and a raw data child. The count
// is passed apart from the bytes, so tests can make the two disagree.
std::unique_ptr<nMetaTag> BinaryKeysTag(int count, const Bytes& bytes)
{
    auto root = std::make_unique<nMetaTag>("QChannel");
    nMetaTag* block = root->AddChild("BinaryKeys");
    block->AddChild("Count", count);
    block->AddDataChild(bytes.data.data(), int(bytes.data.size()));
    return root;
}

TEST(QuaternionChannel, BinaryKeys)
{
    CapturedLog log;
    // Out of order on purpose: the reader sorts by time.
    Bytes bytes;
    // Five floats per key, time and then x, y, z, w, as the read-back rotation of the time-1 key
    // shows.
    bytes.F32s({1.0f, 0, 1, 0, 0});
    bytes.F32s({0.0f, 0, 0, 0, 1});
    auto tag = BinaryKeysTag(2, bytes);
    nQuaternionChannel channel;
    ASSERT_TRUE(channel.FromMetaTag(*tag));
    ASSERT_EQ(channel.GetKeyCount(), 2u);
    EXPECT_EQ(channel.GetKey(0).time, 0.0f);
    EXPECT_EQ(channel.GetKey(1).rotation, nQuaternion(0, 1, 0, 0));
    EXPECT_TRUE(log.lines.empty()) << log.All();

    // Every bad blob must fail the whole read with the same corrupted message. Reusing the channel
    // that already holds two keys shows that a failed read also leaves it with none.
    const struct
    {
        const char* what;
        int count;
        Bytes bytes;
    } bad[] = {
        {"negative count", -1, Bytes().F32s({0, 0, 0, 0, 1})},
        {"count beyond the blob", 2, Bytes().F32s({0, 0, 0, 0, 1, 1, 0, 0, 0})},
        {"huge count", 0x7FFFFFFF, Bytes().F32s({0, 0, 0, 0, 1})},
        {"NaN component", 1, Bytes().F32s({0, 0, std::numeric_limits<float>::quiet_NaN(), 0, 1})},
    };
    for (const auto& row : bad)
    {
        CapturedLog rowLog;
        auto badTag = BinaryKeysTag(row.count, row.bytes);
        EXPECT_FALSE(channel.FromMetaTag(*badTag)) << row.what;
        EXPECT_EQ(channel.GetKeyCount(), 0u) << row.what;
        EXPECT_EQ(rowLog.All(), "[!] <QChannel> is corrupted, discarding.\n") << row.what;
    }
}

TEST(QuaternionChannel, TextKeyFailures)
{
    // Text keys are "time:x,y,z,w". A mangled key fails the read but keeps the keys read before
    // it; a key without a value is skipped with a warning and the read goes on; an unknown child
    // only warns; 1e39 is out of float range and counts as mangled.
    const struct
    {
        const char* nml;
        bool ok;
        uint32_t keys;
        const char* log;
    } rows[] = {
        {"<QChannel=<Keys=<Key=\"0:0,0,0,1\"><Key=\"1:0,0,1\">>>", false, 1,
         "[*] Mangled keyframe tag while parsing quaternion channel.\n"},
        {"<QChannel=<Keys=<Key=\"0,0,0,1\">>>", false, 0, "[*] Mangled keyframe tag while parsing quaternion channel.\n"},
        {"<QChannel=<Keys=<Key><Key=\"0:0,0,0,1\">>>", true, 1, "[*] Invalid key tag while parsing quaternion channel.\n"},
        {"<QChannel=<Frames>>", true, 0, "[*] Unknown tag 'Frames' in <QChannel>.\n"},
        {"<Channel>", false, 0, "[!] Could not parse motion quaternion channel, incorrect root tag (Channel).\n"},
        {"<QChannel=<Keys=<Key=\"0:0,0,1e39,1\">>>", false, 0, "[*] Mangled keyframe tag while parsing quaternion channel.\n"},
    };
    for (const auto& row : rows)
    {
        CapturedLog log;
        auto nml = ParseNml(row.nml);
        nQuaternionChannel channel;
        EXPECT_EQ(channel.FromMetaTag(*nml->Root()), row.ok) << row.nml;
        EXPECT_EQ(channel.GetKeyCount(), row.keys) << row.nml;
        EXPECT_EQ(log.All(), row.log) << row.nml;
    }
}

TEST(Motion, ReadFailures)
{
    // Each row gives the inline motion text, the read result, the number of data points kept and
    // the exact log.
    const struct
    {
        const char* nml;
        bool ok;
        uint32_t dataPoints;
        const char* log;
    } rows[] = {
        {"<Move>", false, 0, "[!] Could not parse motion, incorrect root tag (Move).\n"},
        {"<Motion=<Speed=1>>", true, 0, "[*] Unknown tag 'Speed' in <Motion>.\n"},
        {"<Motion=<DataKnot=<Count=1><Knot=\"0:a\"><Knot=\"1:b\">>>", true, 1, "[!] Too many knot in <DataKnot>, 1 expected.\n"},
        {"<Motion=<DataKnot=<Count=1><Knot><Knot=\"1:b\">>>", true, 1, "[*] Invalid knot tag while parsing curve.\n"},
        // A count is no licence to allocate: only the knots present are made.
        {"<Motion=<DataKnot=<Count=2000000000><Knot=\"1:b\">>>", true, 1, ""},
        {"<Motion=<DataKnot=<Count=-3><Knot=\"1:b\">>>", false, 0, "[!] <DataKnot> is corrupted, discarding.\n"},
        {"<Motion=<DataKnot=<Count=1><Knot=\"1e39:b\">>>", false, 0, "[!] <DataKnot> is corrupted, discarding.\n"},
        {"<Motion=<Channel=<Id=\"PositionW\">>>", true, 0, "[*] Unknown channel id 'PositionW'.\n"},
        {"<Motion=<Channel=<Knot=1>>>", true, 0, "[*] Unknown tag 'Knot' in <Channel>.\n"},
    };
    for (const auto& row : rows)
    {
        CapturedLog log;
        auto nml = ParseNml(row.nml);
        nMotion motion;
        EXPECT_EQ(motion.FromMetaTag(*nml->Root()), row.ok) << row.nml;
        EXPECT_EQ(motion.GetDataPointCount(), row.dataPoints) << row.nml;
        EXPECT_EQ(log.All(), row.log) << row.nml;
    }
}

TEST(Motion, WriteThenReadKeepsEverything)
{
    nMotion motion;
    motion.SetName("walk");
    motion.SetLoopMode(nCurveLoopMode::OffsetRepeat);
    motion.SetUseQuaternion(true);
    motion.GetQuaternionChannel().AddKey(new nQuaternionKey{0.5f, nQuaternion(0, 0.6f, 0, 0.8f)});
    nMotionChannel* x = motion.AddChannel();
    x->SetId(nChannelId::FogB);
    // The stepped knot carries a non-zero value that is read back as P0 below, so the writer must
    // keep more than time and value.
    x->AppendKnot(new nCurvePoint{nKnotType::Stepped, 1, 2, 0, 0, 0, 3, 0, 0, 0});
    x->AppendKnot(new nCurvePoint{nKnotType::Linear, 2, 5});
    auto* point = new nMotion::SDataPoint;
    point->time = 1.25f;
    point->value.SetString("go:now");
    motion.AppendDataPoint(point);

    std::unique_ptr<nMetaTag> tag(motion.ToMetaTag());
    ASSERT_TRUE(tag);
    // Each data point is written as its time with six decimals, a colon and the value. The value's
    // own colon survives because the reader splits at the first colon.
    EXPECT_STREQ(tag->GetTag("DataKnot:Knot;")->GetValue().GetText(), "1.250000:go:now");
    nMotion back;
    ASSERT_TRUE(back.FromMetaTag(*tag));
    EXPECT_EQ(back.GetName(), "walk");
    EXPECT_EQ(back.GetLoopMode(), nCurveLoopMode::OffsetRepeat);
    ASSERT_TRUE(back.HasQuaternionKeys());
    EXPECT_EQ(back.GetQuaternionChannel().GetKey(0).time, 0.5f);
    EXPECT_EQ(back.GetQuaternionChannel().GetKey(0).rotation, nQuaternion(0, 0.6f, 0, 0.8f));
    ASSERT_EQ(back.GetChannelCount(), 1u);
    const nMotionChannel* channel = back.GetChannel(0);
    EXPECT_EQ(channel->GetId(), nChannelId::FogB);
    ASSERT_EQ(channel->GetKnotCount(), 2u);
    EXPECT_EQ(channel->GetKnot(0)->type, nKnotType::Stepped);
    EXPECT_EQ(channel->GetKnot(0)->P0, 3.0f);
    EXPECT_EQ(channel->GetKnot(1)->value, 5.0f);
    ASSERT_EQ(back.GetDataPointCount(), 1u);
    EXPECT_EQ(back.GetDataPoint(0).time, 1.25f);
    EXPECT_STREQ(back.GetDataPoint(0).value.GetText(), "go:now");

    // Constant has no text; an empty quaternion channel is an empty tag; no
    // data points, no "DataKnot".
    nMotion plain;
    std::unique_ptr<nMetaTag> plainTag(plain.ToMetaTag());
    ASSERT_TRUE(plainTag);
    EXPECT_EQ(plainTag->GetTag("LoopMode;"), nullptr);
    EXPECT_EQ(plainTag->GetTag("DataKnot;"), nullptr);
    ASSERT_TRUE(plainTag->GetTag("QChannel;"));
    EXPECT_FALSE(plainTag->GetTag("QChannel;")->HasChildren());
}

TEST(Motion, ChannelWriterLeavesOutUnknownIds)
{
    CapturedLog log;
    nMotionChannel channel;
    std::unique_ptr<nMetaTag> tag(channel.ToMetaTag());
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->GetTag("Id;"), nullptr);
    EXPECT_EQ(log.All(), "[*] Unknown motion channel type (0).\n");
    channel.SetId(nChannelId::Zoom);
    tag.reset(channel.ToMetaTag());
    EXPECT_STREQ(tag->GetTag("Id;")->GetValue().GetText(), "Zoom");
    // Every id from 1 up to kIdCount - 1 must survive a trip from id to name and back; id 0 is the
    // one the writer leaves out.
    for (int32_t id = 1; id < nMotionChannel::kIdCount; ++id)
    {
        nChannelId back = nChannelId::None;
        ASSERT_TRUE(nMotionChannel::FindId(nMotionChannel::GetIdName(nChannelId(id)), back));
        EXPECT_EQ(int32_t(back), id);
    }
}

TEST(Motion, OptimizeRepeatsUntilNothingGoes)
{
    nMotion motion;
    nMotionChannel* channel = motion.AddChannel();
    // Nine knots on one line: the first pass drops 1, 3, 5, 7; the second
    // drops the new odd ones; and so on down to the two ends.
    for (int i = 0; i < 9; ++i)
        channel->AppendKnot(new nCurvePoint{nKnotType::Linear, float(i), float(2 * i)});
    // The return value is the total removed over all passes: 4 + 2 + 1 = 7, going from 9 knots to
    // 5, then 3, then 2.
    EXPECT_EQ(motion.Optimize(0.001f), 7);
    EXPECT_EQ(channel->GetKnotCount(), 2u);
}

} // namespace
