/*
 * Tests the script natives that read motions: name, length, position and data evaluation, and
 * closest point and time on a path. MotionStage loads the motion fixtures, binds each motion into
 * a script VM and keeps a reference to each until the stage is destroyed. Most tests run script
 * snippets through RunCases and compare the printed result or error text. Other tests check the
 * closest-point search against a brute-force search over every segment, check that a bound motion
 * reads as deleted once its owning item is removed, and check that the channel constants match the
 * ids parsed from motion files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../support/MotionPath.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "scene/nMotion.h"
#include "scene/nMotionPlayer.h"
#include "scene/nScene.h"
#include "script/NativeValues.h"
#include "script/base/ObjectType.h"

using zztest::PlainItem;
using zztest::ScriptHarness;

namespace {

// A fixture of tests/data/animation as tags.
bool ReadFixture(const char* name, nMetaFile& file)
{
    // The whole file is read as bytes; a missing or empty file gives empty text, so the function
    // returns false without calling Parse.
    std::ifstream in(std::string(ZZ_TEST_DATA_DIR "/animation/") + name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !text.empty() && nMetaFile::Parse(text.c_str(), int(text.size()), file);
}

// A VM with the animation fixture's motions bound as "m_<name>", an
// unnamed motion as "m_unnamed", and "V(v)" printing a vector as "x,y,z,w".
struct MotionStage
{
    // Each root tag of the fixture becomes one motion. EXPECT records a failed read or parse and
    // lets construction go on, so the other bindings still exist.
    MotionStage()
    {
        nMetaFile file;
        EXPECT_TRUE(ReadFixture("motions.nml", file));
        for (auto* node = file.GetRoots().GetHead(); node; node = node->next)
        {
            // Hold runs before FromMetaTag, so a motion that fails to parse is still released by
            // the destructor.
            nMotion* motion = Hold(new nMotion);
            EXPECT_TRUE(motion->FromMetaTag(*node->value));
            // The slot comes from the motion's own parsed name, so a tag naming its motion "reset"
            // binds as m_reset.
            Bind(("m_" + std::string(motion->GetName().GetText())).c_str(), motion);
        }
        // This motion is never filled, so its name reads null in script and it has no channels.
        Bind("m_unnamed", Hold(new nMotion));
        // A reference slot holding nullptr, used for the "Object is null" error cases.
        zztest::BindReference<objectTypeMotion>(h, "m_null", nullptr);
        // nan and inf come from float division in script, so cases can pass values that have no
        // literal.
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "nan <- 0.0 / 0.0;\n"
              "inf <- 1.0 / 0.0;\n");
    }
    // Releases exactly once per Hold, balancing the AddRef taken there.
    ~MotionStage()
    {
        for (nMotion* motion : motions)
            motion->Release();
    }

    // Takes a counted reference for the stage's lifetime and returns the same pointer, so calls
    // can nest as in Bind(..., Hold(new nMotion)).
    nMotion* Hold(nMotion* motion)
    {
        motion->AddRef();
        motions.push_back(motion);
        return motion;
    }
    void Bind(const char* slot, nMotion* motion) { zztest::BindReference<objectTypeMotion>(h, slot, motion); }

    ScriptHarness h;
    // Every motion the stage holds, fixture and test-made alike, released in the destructor.
    std::vector<nMotion*> motions;
};

TEST(MotionNatives, ReadTheFixtureMotions)
{
    MotionStage s;
    zztest::RunCases(s.h, {
        {"MotionGetName(m_reset)", "reset"},
        {"MotionGetName(m_unnamed)", "null"},
        // The last key over every channel, keyless channels counting 0.
        {"MotionGetLength(m_reset)", "2"},
        {"MotionGetLength(m_inferred)", "5"},
        {"MotionGetLength(m_constant)", "0"},
        {"MotionGetLength(m_turn)", "0"},
        {"typeof MotionGetLength(m_turn)", "float"},
        // Positions cycle over the keys whatever the motion's loop mode
        // (reset's is Reset): keys at 0 and 2, t = 3 reads t = 1.
        {"V(MotionEvaluatePosition(m_reset, 1))", "5,0,0,1"},
        {"V(MotionEvaluatePosition(m_reset, 3))", "5,0,0,1"},
        {"V(MotionEvaluatePosition(m_reset, -0.5))", "7.5,0,0,1"},
        // Keys at 2 and 5: t = 6.5 reads t = 3.5, and before the first key
        // t = 0.5 reads t = 3.5 too.
        {"V(MotionEvaluatePosition(m_inferred, 6.5))", "1.5,0,0,1"},
        {"V(MotionEvaluatePosition(m_inferred, 0.5))", "1.5,0,0,1"},
        // No position channel, or one without keys: the origin.
        {"V(MotionEvaluatePosition(m_repeat, 1))", "0,0,0,1"},
        {"V(MotionEvaluatePosition(m_constant, 1))", "0,0,0,1"},
        // Data knots, stored in time order: the last one at or before t.
        {"MotionEvaluateData(m_turn, 0.5)", "null"},
        {"MotionEvaluateData(m_turn, 1)", "first"},
        {"MotionEvaluateData(m_turn, 2.9)", "first"},
        {"MotionEvaluateData(m_turn, 3)", "second:with colon"},
        {"MotionEvaluateData(m_turn, 1000)", "second:with colon"},
        {"MotionEvaluateData(m_reset, 1)", "null"},
        // Without the three position channels there is no path.
        {"MotionGetClosestTime(m_reset, Vector(1, 0, 0))", "-1"},
        {"typeof MotionGetClosestTime(m_reset, Vector(1, 0, 0))", "float"},
        {"V(MotionGetClosestPoint(m_reset, Vector(1, 2, 3)))", "0,0,0,1"},
        {"MotionGetClosestTime(m_unnamed, Vector(0, 0, 0))", "-1"},
    });
}

// The ASSERT returns from this void helper on failure. Passing empty text makes a knot that
// evaluates to null in script.
void AddDataKnot(nMotion& motion, float time, const char* text)
{
    nMotion::SDataPoint* knot = new nMotion::SDataPoint;
    knot->time = time;
    knot->value.SetString(text);
    ASSERT_TRUE(motion.AppendDataPoint(knot));
}

// Knots at 1 and 5: before 1 nothing applies, from 1 up to 5 "one" applies, and from 5 on the
// blank knot applies.
TEST(MotionNatives, AKnotWithoutTextReadsNull)
{
    MotionStage s;
    nMotion* motion = s.Hold(new nMotion);
    AddDataKnot(*motion, 1.0f, "one");
    AddDataKnot(*motion, 5.0f, "");
    s.Bind("m_blank", motion);
    zztest::RunCases(s.h, {
        {"MotionEvaluateData(m_blank, 0.5)", "null"},
        {"MotionEvaluateData(m_blank, 4.5)", "one"},
        // The later knot wins even without text.
        {"MotionEvaluateData(m_blank, 5)", "null"},
    });
}

// The cases show which check fires first. With NullItem and the integer 1, the parameter-2 type
// error is reported, so the type check on parameter 2 runs before the Motion reference check. With
// NullItem and a Vector, the reference check fails instead.
TEST(MotionNatives, ArgumentsAreCheckedInOrder)
{
    MotionStage s;
    zztest::RunCases(s.h, {
        {"MotionGetName(m_null)", "error: Object is null"},
        {"MotionGetName(NullItem)", "error: Native reference to 'Motion' expected, got 'Item'"},
        {"MotionGetClosestPoint(NullItem, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'instance'"},
        {"MotionGetClosestPoint(NullItem, Vector(0, 0, 0))", "error: Native reference to 'Motion' expected, got 'Item'"},
        {"MotionGetClosestPoint(m_reset, NullItem)", "error: Invalid instance type"},
        {"MotionGetClosestTime(m_null, Vector(0, 0, 0))", "error: Object is null"},
        {"MotionGetClosestTime(m_reset, UV(0, 0))", "error: Invalid instance type"},
        {"MotionEvaluateData(m_turn, \"1\")", "error: parameter 2 has an invalid type 'string' ; expected: 'integer|float'"},
        {"MotionEvaluatePosition(m_reset)", "error: wrong number of parameters"},
        {"MotionGetLength(m_reset, 1)", "error: wrong number of parameters"},
        // Times are 32-bit floats: 2^32 + 3 reads as 2^32, whole cycles of
        // the keys at 0 and 2.
        {"V(MotionEvaluatePosition(m_reset, 4294967299))", "0,0,0,1"},
    });
}

// Each position channel has linear knots (time 0, value 1) and (time 2, value 3). The path
// therefore runs from (1,1,1) at t = 0 to (3,3,3) at t = 2. The query (2,2,2) lies at the
// midpoint, so its closest time is 1.
TEST(MotionNatives, NonFiniteInputsGiveNoResult)
{
    MotionStage s;
    nMotion* path = s.Hold(new nMotion);
    for (nChannelId id : {nChannelId::PositionX, nChannelId::PositionY, nChannelId::PositionZ})
    {
        nMotionChannel* channel = path->AddChannel();
        channel->SetId(id);
        channel->AppendKnot(new nCurvePoint{nKnotType::Linear, 0.0f, 1.0f});
        channel->AppendKnot(new nCurvePoint{nKnotType::Linear, 2.0f, 3.0f});
    }
    s.Bind("m_path", path);
    zztest::RunCases(s.h, {
        {"MotionGetClosestTime(m_path, Vector(2, 2, 2))", "1"},
        {"MotionGetClosestTime(m_path, Vector(nan, 0, 0))", "-1"},
        {"MotionGetClosestTime(m_path, Vector(0, inf, 0))", "-1"},
        {"V(MotionGetClosestPoint(m_path, Vector(0, 0, -inf)))", "0,0,0,1"},
        // A time that is not finite reads an end key, never NaN.
        {"V(MotionEvaluatePosition(m_path, nan))", "1,1,1,1"},
        {"V(MotionEvaluatePosition(m_path, inf))", "3,3,3,1"},
        {"V(MotionEvaluatePosition(m_path, -inf))", "1,1,1,1"},
        // No knot is at or before a time that is not a number.
        {"MotionEvaluateData(m_turn, nan)", "null"},
        {"MotionEvaluateData(m_turn, inf)", "second:with colon"},
        {"MotionEvaluateData(m_turn, -inf)", "null"},
    });
}

using zztest::FillPath;
using zztest::PathPoint;

// The best candidate so far. distance starts at the float maximum, so the first segment always
// replaces it. time stays -1 when there is no segment, that is, with fewer than two points.
struct Nearest
{
    // This holds the squared distance; it is only compared, never square-rooted.
    float distance = std::numeric_limits<float>::max();
    nVector point;
    float time = -1.0f;
};

// Every segment tried: u = ((p - a) . (b - a)) / |b - a|^2 clamped to
// [0, 1], the earlier segment kept on a tie.
Nearest BruteForce(const std::vector<PathPoint>& points, const nVector& p)
{
    Nearest best;
    for (size_t i = 1; i < points.size(); ++i)
    {
        const nVector a(points[i - 1].x, points[i - 1].y, points[i - 1].z);
        const nVector b(points[i].x, points[i].y, points[i].z);
        const nVector ab = b - a;
        const float length = nVector::Dot(ab, ab);
        // A zero-length segment takes u = 0, which avoids 0/0. Example: a = (0,0,0), b = (2,0,0),
        // p = (1,5,0) gives a dot product of 2 and length 4, so u = 0.5 and q = (1,0,0).
        const float u = length > 0.0f ? std::clamp(nVector::Dot(ab, p - a) / length, 0.0f, 1.0f) : 0.0f;
        const nVector q = a + ab * u;
        const float d = (q - p).LengthSquared();
        // The strict < keeps the earlier segment when two are equally near.
        if (d < best.distance)
            best = {d, q, points[i - 1].time + (points[i].time - points[i - 1].time) * u};
    }
    return best;
}

// The closest point and time of "m" for the query, as the script got them.
struct Answer
{
    nVector point;
    float time = 0.0f;
};

// Runs the two natives in script on the query, then reads the globals r and t back from the root
// table. %.9g prints enough digits for each float to read back exactly.
Answer Ask(ScriptHarness& h, const nVector& query)
{
    char script[256];
    std::snprintf(script, sizeof script,
                  "q <- Vector(%.9g, %.9g, %.9g); r <- MotionGetClosestPoint(m, q); t <- MotionGetClosestTime(m, q);",
                  double(query.x), double(query.y), double(query.z));
    EXPECT_TRUE(h.Run(script)) << script;
    Answer answer;
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    // sq_get pops the key and pushes its value, so after the pop only the root table is left for
    // the next lookup.
    sq_pushstring(v, "r", -1);
    EXPECT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)) && GetVectorArg(v, -1, answer.point));
    sq_pop(v, 1);
    sq_pushstring(v, "t", -1);
    SQFloat time = 0;
    EXPECT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)) && SQ_SUCCEEDED(sq_getfloat(v, -1, &time)));
    answer.time = float(time);
    // Pops the value of t and the root table, leaving the stack as it was.
    sq_pop(v, 2);
    return answer;
}

TEST(MotionNatives, ClosestPointOfASmallPathIsTheNearestOfAll)
{
    // Up to four segments the path is one cell, so the one-cell search sees
    // every segment and must agree with trying them all.
    std::mt19937 rng(19);
    // The fixed seed makes every run draw the same paths and queries.
    std::uniform_real_distribution<float> coordinate(-10, 10);
    std::uniform_real_distribution<float> pause(0.1f, 1.0f);
    std::uniform_real_distribution<float> query(-12, 12);
    MotionStage s;
    for (int segments = 1; segments <= 4; ++segments)
    {
        for (int round = 0; round < 20; ++round)
        {
            std::vector<PathPoint> points;
            float time = 0;
            // Each point is 0.1 to 1 time units after the previous one, so times strictly increase
            // and every segment spans a positive time.
            for (int i = 0; i <= segments; ++i, time += pause(rng))
                points.push_back({time, coordinate(rng), coordinate(rng), coordinate(rng)});
            // Each round holds a new motion and rebinds "m" to it; earlier motions stay alive
            // until the stage is destroyed.
            nMotion* motion = s.Hold(new nMotion);
            FillPath(*motion, points);
            s.Bind("m", motion);
            const nVector p(query(rng), query(rng), query(rng));
            const Nearest expected = BruteForce(points, p);
            const Answer answer = Ask(s.h, p);
            SCOPED_TRACE(std::to_string(segments) + " segments, round " + std::to_string(round));
            EXPECT_FLOAT_EQ(answer.point.x, expected.point.x);
            EXPECT_FLOAT_EQ(answer.point.y, expected.point.y);
            EXPECT_FLOAT_EQ(answer.point.z, expected.point.z);
            EXPECT_EQ(answer.point.w, 1.0f);
            EXPECT_FLOAT_EQ(answer.time, expected.time);
            // The path passes there at that time.
            const std::string at = s.h.Eval("V(MotionEvaluatePosition(m, t))");
            float x = 0, y = 0, z = 0;
            ASSERT_EQ(std::sscanf(at.c_str(), "%f,%f,%f", &x, &y, &z), 3) << at;
            EXPECT_NEAR(x, expected.point.x, 1e-3f);
            EXPECT_NEAR(y, expected.point.y, 1e-3f);
            EXPECT_NEAR(z, expected.point.z, 1e-3f);
        }
    }
}

TEST(MotionNatives, AMotionDiesWithTheItemThatHeldIt)
{
    MotionStage s;
    // The scene gets a counted reference here, released at the end of the test.
    nScene* scene = new nScene(s.h.vm);
    scene->AddRef();
    PlainItem* walker = new PlainItem("walker");
    scene->AddItem(walker, false);
    nMetaFile file;
    ASSERT_TRUE(ReadFixture("player.nml", file));
    ASSERT_TRUE(walker->GetMotionPlayer()->FromMetaTag(*file.GetRoots().GetHead()->value));
    // The item's player holds the only count.
    s.Bind("m_walk", walker->GetMotionPlayer()->FindMotion("walk"));
    zztest::RunCases(s.h, {
        {"MotionGetName(m_walk)", "walk"},
        {"V(MotionEvaluatePosition(m_walk, 1.5))", "0,0,1,1"},
    });
    // After the item is deleted, every native reports the bound reference as 'Deleted' instead of
    // reading it.
    ASSERT_TRUE(scene->DeleteItem(walker));
    zztest::RunCases(s.h, {
        {"MotionGetName(m_walk)", "error: Native reference to 'Motion' expected, got 'Deleted'"},
        {"MotionGetClosestTime(m_walk, Vector(0, 0, 0))", "error: Native reference to 'Motion' expected, got 'Deleted'"},
        {"MotionEvaluateData(m_walk, 0)", "error: Native reference to 'Motion' expected, got 'Deleted'"},
        {"MotionGetLength(m_walk)", "error: Native reference to 'Motion' expected, got 'Deleted'"},
    });
    nSharedObject::Release(scene);
}

TEST(MotionNatives, ChannelConstantsAreTheIdsOfMotionFiles)
{
    // Each constant is the id a channel's "Id" text in a motion file reads
    // as, so scripts and files name the same property.
    struct Pair
    {
        const char* constant;
        const char* fileId;
    };
    const Pair pairs[] = {
        {"ChannelXPos", "PositionX"}, {"ChannelYPos", "PositionY"}, {"ChannelZPos", "PositionZ"},
        {"ChannelXRot", "RotationX"}, {"ChannelYRot", "RotationY"}, {"ChannelZRot", "RotationZ"},
        {"ChannelXScl", "ScaleX"}, {"ChannelYScl", "ScaleY"}, {"ChannelZScl", "ScaleZ"},
        {"ChannelXPiv", "PivotX"}, {"ChannelYPiv", "PivotY"}, {"ChannelZPiv", "PivotZ"},
        {"ChannelRDif", "DiffuseR"}, {"ChannelGDif", "DiffuseG"}, {"ChannelBDif", "DiffuseB"},
        {"ChannelRSpc", "SpecularR"}, {"ChannelGSpc", "SpecularG"}, {"ChannelBSpc", "SpecularB"},
        {"ChannelDiffuseIntensity", "DiffuseI"}, {"ChannelSpecularIntensity", "SpecularI"},
        {"ChannelConeAngle", "ConeAngle"}, {"ChannelEdgeAngle", "EdgeAngle"}, {"ChannelAlpha", "Alpha"},
        {"ChannelZoomFactor", "Zoom"}, {"ChannelRange", "Range"}, {"ChannelFogStart", "FogStart"},
        {"ChannelFogEnd", "FogEnd"}, {"ChannelRFog", "FogR"}, {"ChannelGFog", "FogG"}, {"ChannelBFog", "FogB"},
    };
    ScriptHarness h;
    // ChannelNone must be 0; every other constant must equal the integer id FindId parses from the
    // file name.
    EXPECT_EQ(h.Eval("ChannelNone"), "0");
    for (const Pair& pair : pairs)
    {
        nChannelId read = nChannelId::None;
        ASSERT_TRUE(nMotionChannel::FindId(pair.fileId, read)) << pair.fileId;
        // The cast to int32_t makes to_string print the id's number, which is how the script
        // prints the constant.
        EXPECT_EQ(h.Eval(pair.constant), std::to_string(int32_t(read))) << pair.constant;
    }
}

} // namespace
