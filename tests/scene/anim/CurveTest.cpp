#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "scene/nCurve.h"
#include "../../support/TestNumbers.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

nCurvePoint Knot(nKnotType type, float time, float value)
{
    nCurvePoint k;
    k.type = type;
    k.time = time;
    k.value = value;
    return k;
}

void Fill(nCurve& curve, std::initializer_list<nCurvePoint> knots)
{
    ASSERT_TRUE(curve.SetKnotCount(uint32_t(knots.size())));
    uint32_t i = 0;
    for (const nCurvePoint& k : knots)
        curve.SetKnot(i++, k);
}

// Knots (0, 0) and (2, 10), both linear: the Part's worked example.
void FillRamp(nCurve& curve)
{
    Fill(curve, {Knot(nKnotType::Linear, 0, 0), Knot(nKnotType::Linear, 2, 10)});
}

TEST(Curve, EmptyAndSingleKnot)
{
    nCurve curve;
    curve.SetDefaultValue(3.5f);
    EXPECT_EQ(curve.Evaluate(1.0f, nCurveLoopMode::Repeat), 3.5f);
    Fill(curve, {Knot(nKnotType::Bezier, 4, 7)});
    for (nCurveLoopMode mode : {nCurveLoopMode::Reset, nCurveLoopMode::Constant, nCurveLoopMode::Repeat, nCurveLoopMode::Oscillate,
                           nCurveLoopMode::OffsetRepeat})
        for (float t : {-100.0f, 4.0f, 9.0f, kNaN, kInf})
            EXPECT_EQ(curve.Evaluate(t, mode), 7.0f) << int(mode) << " " << t;
}

struct ModeRow
{
    nCurveLoopMode mode;
    float time;
    float expected;
};

// Ramp (0, 0) -> (2, 10), full range; working beside each row.
const ModeRow kModeRows[] = {
    {nCurveLoopMode::Reset, -1, 0},        // before: 0
    {nCurveLoopMode::Reset, 0, 0},         // on the first knot
    {nCurveLoopMode::Reset, 1, 5},         // inside
    {nCurveLoopMode::Reset, 2, 10},        // exactly the range end is inside
    {nCurveLoopMode::Reset, 3, 0},         // after: 0
    {nCurveLoopMode::Reset, kNaN, 0},      // NaN plays the range start: value 0
    {nCurveLoopMode::Reset, kInf, 0},      //
    {nCurveLoopMode::Constant, -1, 0},     // t = start
    {nCurveLoopMode::Constant, 3, 10},     // t = end
    {nCurveLoopMode::Constant, 1e6f, 10},  //
    {nCurveLoopMode::Constant, -1e6f, 0},  //
    {nCurveLoopMode::Constant, kNaN, 0},   // start
    {nCurveLoopMode::Constant, kInf, 10},  // end
    {nCurveLoopMode::Constant, -kInf, 0},  // start
    {nCurveLoopMode::Repeat, 3, 5},        // 3 - floor(3/2)*2 = 1
    {nCurveLoopMode::Repeat, -1, 5},       // -1 + 2 - ceil(-0.5)*2 = 1
    {nCurveLoopMode::Repeat, 4, 0},        // 4 - 2*2 = 0
    {nCurveLoopMode::Repeat, 5, 5},        // 5 - 2*2 = 1
    {nCurveLoopMode::Repeat, -2, 10},      // -2 + 2 - ceil(-1)*2 = 2: the end
    {nCurveLoopMode::Repeat, 1e6f, 0},     // 1e6 - 5e5*2 = 0
    {nCurveLoopMode::Repeat, 1000001, 5},  // 1
    {nCurveLoopMode::Repeat, -1e6f, 10},   // -1e6 + 2 + 1e6 = 2
    {nCurveLoopMode::Repeat, kInf, 10},    // infinite acts as Constant
    {nCurveLoopMode::Repeat, -kInf, 0},    //
    {nCurveLoopMode::Repeat, kNaN, 0},     // start
    {nCurveLoopMode::Oscillate, 3, 5},     // t' 1, n = -trunc(-1 - 0.5) = 1 odd: 0 + 2 - 1 = 1
    {nCurveLoopMode::Oscillate, 2.5f, 7.5f},   // t' 0.5, n 1 odd: 1.5
    {nCurveLoopMode::Oscillate, -0.5f, 2.5f},  // t' 1.5, n = -trunc(1 + 0.5) = -1 odd: 0.5
    {nCurveLoopMode::Oscillate, 4, 0},         // t' 0, n = -trunc(-2 - 0.5) = 2 even
    {nCurveLoopMode::Oscillate, 1000000.5f, 2.5f}, // t' 0.5, n 500000 even
    {nCurveLoopMode::Oscillate, kInf, 10},     //
    {nCurveLoopMode::OffsetRepeat, 3, 15},     // t' 1, n 1: 5 + 10
    {nCurveLoopMode::OffsetRepeat, 4, 20},     // t' 0, n 2: 0 + 20
    {nCurveLoopMode::OffsetRepeat, -1, -5},    // t' 1, n -1: 5 - 10
    {nCurveLoopMode::OffsetRepeat, 1000000.5f, 5000002.5f}, // t' 0.5, n 500000: 2.5 + 5e6
    {nCurveLoopMode::OffsetRepeat, -1e6f, -5000000},         // t' 2, n -500001: 10 - 5000010
    {nCurveLoopMode::OffsetRepeat, kInf, 10},  // acts as Constant, no offset
    {nCurveLoopMode::OffsetRepeat, -kInf, 0},  //
    {nCurveLoopMode(7), 3, 10},                // unknown codes act as Constant
    {nCurveLoopMode(7), -1, 0},                //
};

TEST(Curve, LoopModesOverTheRamp)
{
    nCurve curve;
    FillRamp(curve);
    for (const ModeRow& row : kModeRows)
    {
        float out = -999.0f;
        curve.Evaluate(row.time, &out, row.mode, nCurve::kRangeStart, nCurve::kRangeEnd);
        EXPECT_FLOAT_EQ(out, row.expected) << "mode " << int(row.mode) << " t " << row.time;
    }
}

struct TypeRow
{
    nKnotType type;
    float time;
    float expected;
};

// Two knots of one type, (0, 0) and (2, 10), shaped so each family gives a
// distinct value at u = 0.25 (t = 0.5): h1 0.84375, h2 0.15625,
// h3 0.140625, h4 -0.046875.
const TypeRow kTypeRows[] = {
    {nKnotType::Zero, 0.5f, 0},                // only the (zero) offset
    {nKnotType::Zero, 0.0f, 0},                // exactly on a knot: its value
    {nKnotType::Zero, 2.0f, 10},               //
    {nKnotType::Linear, 0.5f, 2.5f},           //
    {nKnotType::KochanekBartels, 0.5f, 2.03125f}, // tension 0.5: out = in = 5: 1.5625 + 0.703125 - 0.234375
    {nKnotType::Hermite, 0.5f, 1.75f},         // P0 4 and 8: 1.5625 + 0.5625 - 0.375
    {nKnotType::HermiteAlt, 0.5f, 1.75f},      // same as Hermite
    {nKnotType::Bezier, 0.5f, 1.5625f},        // X(s) = 2s: s = 0.25; Y = 3 * 0.75 * 0.0625 * 10 + 0.015625 * 10
    {nKnotType::Stepped, 0.5f, 0},             //
    {nKnotType::Stepped, 1.999f, 0},           // held up to the next knot
    {nKnotType::Stepped, 2.0f, 10},            // but not at it
    {nKnotType(42), 0.5f, 0},                  // unknown: offset only
};

TEST(Curve, KnotTypes)
{
    for (const TypeRow& row : kTypeRows)
    {
        nCurve curve;
        nCurvePoint a = Knot(row.type, 0, 0);
        nCurvePoint b = Knot(row.type, 2, 10);
        a.tension = b.tension = 0.5f;
        a.P0 = 4;
        b.P0 = 8;
        if (row.type == nKnotType::Bezier)
        {
            // Handles at a third and two thirds of the span: X(s) = 2s.
            a.P2 = 2.0f / 3.0f;
            a.P3 = 0;
            b.P0 = -2.0f / 3.0f;
            b.P1 = 0;
        }
        Fill(curve, {a, b});
        EXPECT_NEAR(curve.Evaluate(row.time), row.expected, 2e-4) << int(row.type) << " t " << row.time;
        // A whole period later in offset repeat adds one rise of 10.
        if (row.time > 0 && row.time < 2)
        {
            EXPECT_NEAR(curve.Evaluate(row.time + 2, nCurveLoopMode::OffsetRepeat), row.expected + 10, 2e-4);
        }
    }
}

struct TangentRow
{
    const char* what;
    nKnotType k0Type;
    nKnotType k1Type;
    float expected;
};

// Kp (0, 0), K0 (1, 2), K1 (3, 4), Kn (4, 0), evaluated at t = 2 (u 0.5:
// h1 = h2 = 0.5, h3 0.125, h4 -0.125): s = 2/3 and r = 2/3. The formula
// comes from K1's type.
const TangentRow kTangentRows[] = {
    // out = 2/3 * ((2 - 0) + 2) = 8/3, in = 2/3 * ((0 - 4) + 2) = -4/3: 3 + 1/3 + 1/6
    {"linear neighbours", nKnotType::KochanekBartels, nKnotType::Linear, 3.5f},
    // continuity 0.5: b = 1, out = 2/3 * (1.5 * 2 + 1) = 8/3; a = 1, in = 2/3 * (1.5 * -4 + 1) = -10/3: 3 + 1/3 + 5/12
    {"Kochanek-Bartels", nKnotType::KochanekBartels, nKnotType::KochanekBartels, 3.75f},
    // P0 1 and 2: out = 2/3, in = 4/3: 3 + 1/12 - 1/6
    {"Hermite", nKnotType::Hermite, nKnotType::Hermite, 3.0f - 1.0f / 12.0f},
    {"Hermite alt", nKnotType::HermiteAlt, nKnotType::HermiteAlt, 3.0f - 1.0f / 12.0f},
    // Zero-type K1: both tangents 0: 3
    {"zero", nKnotType::Hermite, nKnotType::Zero, 3.0f},
};

TEST(Curve, TangentsWithNeighbours)
{
    for (const TangentRow& row : kTangentRows)
    {
        nCurve curve;
        nCurvePoint k0 = Knot(row.k0Type, 1, 2);
        nCurvePoint k1 = Knot(row.k1Type, 3, 4);
        k0.continuity = k1.continuity = 0.5f;
        k0.P0 = 1;
        k1.P0 = 2;
        Fill(curve, {Knot(nKnotType::Linear, 0, 0), k0, k1, Knot(nKnotType::Linear, 4, 0)});
        EXPECT_NEAR(curve.Evaluate(2.0f), row.expected, 1e-5) << row.what;
    }
}

TEST(Curve, BezierHandlesAsHermiteTangents)
{
    // K0 Hermite (0, 0) with outgoing handle (0.5, 1), K1 Bezier (2, 10) with
    // incoming handle (-1, -2): out = 1 * 2 / 0.5 = 4, in = -2 * 2 / -1 = 4.
    // At u 0.25: 1.5625 + 0.140625 * 4 - 0.046875 * 4.
    nCurve curve;
    nCurvePoint k0 = Knot(nKnotType::Hermite, 0, 0);
    nCurvePoint k1 = Knot(nKnotType::Bezier, 2, 10);
    k0.P2 = 0.5f;
    k0.P3 = 1.0f;
    k1.P0 = -1.0f;
    k1.P1 = -2.0f;
    Fill(curve, {k0, k1});
    EXPECT_NEAR(curve.Evaluate(0.5f), 1.9375f, 1e-5);
    // A handle of no length multiplies by 100000: out = 1e-5 * 2 * 1e5 = 2,
    // in = 0: 1.5625 + 0.140625 * 2.
    k0.P2 = 0.0f;
    k0.P3 = 0.00001f;
    k1.P0 = 0.0f;
    k1.P1 = 0.0f;
    Fill(curve, {k0, k1});
    EXPECT_NEAR(curve.Evaluate(0.5f), 1.84375f, 1e-4);
}

TEST(Curve, BezierBisectionFindsTheTimeParameter)
{
    // Uneven handles: X(s) is not linear, so the value comes from solving
    // X(s) = t first. The reference solves it by Newton's method.
    nCurve curve;
    nCurvePoint k0 = Knot(nKnotType::Bezier, 0, 0);
    nCurvePoint k1 = Knot(nKnotType::Bezier, 2, 10);
    k0.P2 = 1.5f;
    k0.P3 = 6.0f;
    k1.P0 = -0.1f;
    k1.P1 = -1.0f;
    Fill(curve, {k0, k1});
    auto bez = [](double s, double a, double b, double c, double d) {
        const double r = 1 - s;
        return r * r * r * a + 3 * r * r * s * b + 3 * r * s * s * c + s * s * s * d;
    };
    for (double t : {0.1, 0.7, 1.3, 1.95})
    {
        double s = 0.5;
        for (int i = 0; i < 50; ++i)
        {
            const double x = bez(s, 0, 1.5, 1.9, 2) - t;
            const double dx = (bez(s + 1e-7, 0, 1.5, 1.9, 2) - bez(s - 1e-7, 0, 1.5, 1.9, 2)) / 2e-7;
            s -= x / dx;
        }
        // Bisection stops within 1e-4 in time or in s; the value's slope
        // bounds the difference that allows.
        EXPECT_NEAR(curve.Evaluate(float(t)), bez(s, 0, 6, 9, 10), 5e-3) << t;
    }
}

struct RangeRow
{
    nCurveLoopMode mode;
    float start;
    float end;
    float time;
    float expected;
};

// Knots (0, 0), (2, 10), (4, 0), linear.
const RangeRow kRangeRows[] = {
    {nCurveLoopMode::Repeat, 1, 3, 3.5f, 7.5f},    // wraps in [1, 3]: 1.5
    {nCurveLoopMode::Repeat, -5, 4, 5, 5},         // start raised to 0: 5 -> 1
    {nCurveLoopMode::Repeat, -5, 99, 5, 5},        // end lowered to 4
    {nCurveLoopMode::Constant, 3, 1, 5, 5},        // reversed bounds put in order: t = 3
    {nCurveLoopMode::Constant, 3, 1, 0, 5},        // t = 1
    {nCurveLoopMode::Repeat, 3, 1, 3.5f, 7.5f},    //
    {nCurveLoopMode::Constant, kNaN, 3, 10, 5},    // a NaN start is the first knot
    {nCurveLoopMode::OffsetRepeat, 1, 3, 3.5f, 7.5f}, // first and last knot both 0: no rise per period
};

TEST(Curve, PlayedRange)
{
    nCurve curve;
    Fill(curve, {Knot(nKnotType::Linear, 0, 0), Knot(nKnotType::Linear, 2, 10), Knot(nKnotType::Linear, 4, 0)});
    for (const RangeRow& row : kRangeRows)
        EXPECT_FLOAT_EQ(curve.Evaluate(row.time, row.mode, row.start, row.end), row.expected)
            << int(row.mode) << " [" << row.start << ", " << row.end << "] t " << row.time;
}

TEST(Curve, WrapTimeCountsPeriodsInDouble)
{
    double n = 0;
    EXPECT_DOUBLE_EQ(nCurve::WrapTime(3, 0, 2, n), 1);
    EXPECT_DOUBLE_EQ(n, 1);
    EXPECT_DOUBLE_EQ(nCurve::WrapTime(-1, 0, 2, n), 1);
    EXPECT_DOUBLE_EQ(n, -1);
    // Far beyond the int range: 3e10 + 1 is 1.5e10 periods past 0.
    EXPECT_DOUBLE_EQ(nCurve::WrapTime(3e10 + 1, 0, 2, n), 1);
    EXPECT_DOUBLE_EQ(n, 1.5e10);
    EXPECT_DOUBLE_EQ(nCurve::WrapTime(7, 5, 5, n), 5);
    EXPECT_DOUBLE_EQ(n, 0);
}

TEST(Curve, KnotListOperations)
{
    nCurve curve;
    for (float t : {2.0f, 0.0f, 1.0f, 1.0f})
        ASSERT_TRUE(curve.AddKnot(new nCurvePoint(Knot(nKnotType::Linear, t, t * 10 + curve.GetKnotCount()))));
    // The second knot at 1 goes after the first.
    ASSERT_EQ(curve.GetKnotCount(), 4u);
    EXPECT_EQ(curve.GetKnot(0)->time, 0.0f);
    EXPECT_EQ(curve.GetKnot(1)->value, 12.0f);
    EXPECT_EQ(curve.GetKnot(2)->value, 13.0f);
    EXPECT_EQ(curve.FindKnotAfter(1.0f), 3);
    EXPECT_EQ(curve.FindKnotAfter(2.0f), -1);
    float a = 0, b = 0;
    curve.GetTimeRange(a, b);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 2.0f);
    curve.GetValueRange(a, b);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(b, 20.0f);
    curve.RemoveKnot(curve.GetKnot(0));
    EXPECT_EQ(curve.GetKnotCount(), 3u);

    // Appending out of order, then sorting: equal times keep their order.
    nCurve unsorted;
    unsorted.AppendKnot(new nCurvePoint(Knot(nKnotType::Linear, 5, 1)));
    unsorted.AppendKnot(new nCurvePoint(Knot(nKnotType::Linear, 1, 2)));
    unsorted.AppendKnot(new nCurvePoint(Knot(nKnotType::Linear, 5, 3)));
    unsorted.AppendKnot(new nCurvePoint(Knot(nKnotType::Linear, 1, 4)));
    unsorted.SortKnots();
    const float values[] = {2, 4, 1, 3};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(unsorted.GetKnot(i)->value, values[i]);
}

TEST(Curve, Optimize)
{
    nCurve curve;
    // Knot 1 lies on the line from 0 to 2; knot 3 is 1 off the line from
    // 2 to 4; the last knot always stays.
    Fill(curve, {Knot(nKnotType::Linear, 0, 0), Knot(nKnotType::Linear, 1, 1), Knot(nKnotType::Linear, 2, 2),
                 Knot(nKnotType::Linear, 3, 4), Knot(nKnotType::Linear, 4, 4)});
    EXPECT_EQ(curve.Optimize(0.5f), 1);
    ASSERT_EQ(curve.GetKnotCount(), 4u);
    EXPECT_EQ(curve.GetKnot(1)->time, 2.0f);
    EXPECT_EQ(curve.Optimize(2.0f), 1); // knot 1 (2, 2) is 2/3 off the line from (0, 0) to (3, 4): it goes
    nCurve stacked;
    // Three knots at one time: e = 0/0, and the middle knot stays.
    Fill(stacked, {Knot(nKnotType::Linear, 1, 0), Knot(nKnotType::Linear, 1, 5), Knot(nKnotType::Linear, 1, 0)});
    EXPECT_EQ(stacked.Optimize(100.0f), 0);
    EXPECT_EQ(stacked.GetKnotCount(), 3u);
    nCurve two;
    Fill(two, {Knot(nKnotType::Linear, 0, 0), Knot(nKnotType::Linear, 1, 0)});
    EXPECT_EQ(two.Optimize(1.0f), 0);
}

void ExpectKnot(const nCurve& curve, uint32_t i, nKnotType type, float time, float value,
                std::initializer_list<float> rest)
{
    ASSERT_LT(i, curve.GetKnotCount());
    const nCurvePoint& k = *curve.GetKnot(i);
    EXPECT_EQ(k.type, type) << i;
    EXPECT_FLOAT_EQ(k.time, time) << i;
    EXPECT_FLOAT_EQ(k.value, value) << i;
    const float actual[] = {k.tension, k.continuity, k.bias, k.P0, k.P1, k.P2, k.P3};
    int j = 0;
    for (float expected : rest)
        EXPECT_FLOAT_EQ(actual[j++], expected) << "knot " << i << " field " << j;
}

TEST(Curve, ReadsTextKnotsFromTheFixture)
{
    CapturedLog log;
    auto nml = LoadFixture("animation/curves.nml");
    nCurve curve;
    ASSERT_TRUE(curve.FromMetaTag(*nml->Root(0)));
    ASSERT_EQ(curve.GetKnotCount(), 7u);
    EXPECT_EQ(curve.GetLoopMode(), nCurveLoopMode::Repeat);
    ExpectKnot(curve, 0, nKnotType::Linear, 0, 0, {-1, -1, -1, -1, -1, -1, -1});
    ExpectKnot(curve, 1, nKnotType::KochanekBartels, 1, 2, {0.5f, 0, 0, -1, -1, -1, -1});
    ExpectKnot(curve, 2, nKnotType::Hermite, 2, 4, {0, 0, 0, 1.5f, -1, -1, -1});
    ExpectKnot(curve, 3, nKnotType::HermiteAlt, 3, 6, {0, 0, 0, 2, -1, -1, -1});
    ExpectKnot(curve, 4, nKnotType::Bezier, 4, 8, {0, 0, 0, 0, 0, 0.25f, 1});
    ExpectKnot(curve, 5, nKnotType::Stepped, 5, 10, {-1, -1, -1, -1, -1, -1, -1});
    ExpectKnot(curve, 6, nKnotType::Zero, 6, 12, {-1, -1, -1, -1, -1, -1, -1});

    nCurve second;
    ASSERT_TRUE(second.FromMetaTag(*nml->Root(1)));
    EXPECT_EQ(second.GetLoopMode(), nCurveLoopMode::Oscillate);
    ASSERT_EQ(second.GetKnotCount(), 3u);
    // Sorted after reading; the knot without a value reads 0.
    ExpectKnot(second, 0, nKnotType::Linear, 0.5f, 1.5f, {0, 0, 0, 0, 0, 0, 0});
    ExpectKnot(second, 1, nKnotType::Linear, 1, 0, {});
    ExpectKnot(second, 2, nKnotType::Linear, 2, 4, {});
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

TEST(Curve, KnotExWithOnlyTimeCodeAndValue)
{
    auto nml = ParseNml("<Curve=<Knot=<Count=2><KnotEx=\"1:3:5\"><Knot=\"2:0\">>>");
    nCurve curve;
    ASSERT_TRUE(curve.FromMetaTag(*nml->Root()));
    ExpectKnot(curve, 0, nKnotType::Bezier, 1, 5, {-1, -1, -1, -1, -1, -1, -1});
    EXPECT_EQ(curve.GetLoopMode(), nCurveLoopMode::Constant);
}

struct ReadRow
{
    const char* nml;
    bool ok;
    uint32_t knots;
    const char* logLine; // expected line, "" for none
};

const ReadRow kReadRows[] = {
    {"<Other>", false, 0, "[!] Could not parse curve, incorrect root tag (Other).\n"},
    {"<Curve=<Knot=<Knot=\"1:1\">>>", false, 0, "[!] First sub-tag in <Curve> must be the knot <Count> tag.\n"},
    {"<Curve=<Knot=<Count=3><Knot=\"0:1\"><Knot=\"1:2\">>>", false, 0, "[!] <Curve> is corrupted, discarding.\n"},
    {"<Curve=<Knot=<Count=3><Knot=\"0:1\"><Knot=\"1:2\"><Knot=\"2:3\"><Knot=\"3:4\">>>", true, 3,
     "[!] Too many knot in <Curve>, 3 expected.\n"},
    {"<Curve=<Knot=<Count=1><Knot=\"0:1\"><KnotEx=\"3:1:4\">>>", true, 1, "[!] Too many knot in <Knot>, 1 specified.\n"},
    {"<Curve=<Knot=<Count=1><Knot><Knot=\"0:1\">>>", true, 1, "[*] Invalid knot tag while parsing curve.\n"},
    {"<Curve=<Knot=<Count=1><KnotEx><Knot=\"0:1\">>>", true, 1, "[*] Invalid extended knot tag while parsing curve.\n"},
    {"<Curve=<Knot=<Count=1><Key=\"0\"><Knot=\"0:1\">>>", true, 1, "[*] Unsupported knot tag 'Key'.\n"},
    {"<Curve=<PostBehavior=\"Sideways\">>", true, 0, "[*] Unknown loop mode 'Sideways'.\n"},
    {"<Curve=<Weight=1>>", true, 0, "[*] Unknown tag 'Weight' in <Curve>.\n"},
    // A negative count, or one far beyond the knots present, is refused
    // without allocating for it.
    {"<Curve=<Knot=<Count=-1>>>", false, 0, "[!] <Curve> is corrupted, discarding.\n"},
    {"<Curve=<Knot=<Count=2000000000><Knot=\"0:1\">>>", false, 0, "[!] <Curve> is corrupted, discarding.\n"},
    // Non-finite times and values would break the sort and every evaluation.
    {"<Curve=<Knot=<Count=2><Knot=\"0:1\"><Knot=\"1e39:1\">>>", false, 0, "[!] <Curve> is corrupted, discarding.\n"},
    {"<Curve=<Knot=<Count=1><KnotEx=\"0:1:1e39\">>>", false, 0, "[!] <Curve> is corrupted, discarding.\n"},
    // A code beyond the int range is just an unknown code: the zero type.
    {"<Curve=<Knot=<Count=1><KnotEx=\"0:1e30:1\">>>", true, 1, ""},
    // An incomplete binary block is skipped silently.
    {"<Curve=<BinaryKnot=<Count=2>>>", true, 0, ""},
};

TEST(Curve, TextReadFailures)
{
    for (const ReadRow& row : kReadRows)
    {
        CapturedLog log;
        auto nml = ParseNml(row.nml);
        nCurve curve;
        EXPECT_EQ(curve.FromMetaTag(*nml->Root()), row.ok) << row.nml;
        EXPECT_EQ(curve.GetKnotCount(), row.knots) << row.nml;
        if (!*row.logLine)
        {
            EXPECT_TRUE(log.lines.empty()) << row.nml << log.All();
            continue;
        }
        ASSERT_EQ(log.lines.size(), 1u) << row.nml << log.All();
        EXPECT_EQ(log.lines[0], row.logLine) << row.nml;
    }
}

// A long motion loaded knot by knot into a list grown a few slots at a time
// was copied whole at every step: the load took time in the square of the
// knot count. Read knots are sized once, from the checked count, so the
// memory the curve reports grows by one knot's cost per knot and carries no
// slack from growth steps.
TEST(Curve, TextKnotsAreSizedOnceFromTheirCount)
{
    auto memoryOf = [](int knots) {
        std::string text = "<Curve=<Knot=<Count=" + std::to_string(knots) + ">";
        for (int i = 0; i < knots; ++i)
            text += "<Knot=\"" + std::to_string(i) + ":1\">";
        text += ">>";
        auto nml = ParseNml(text.c_str());
        nCurve curve;
        EXPECT_TRUE(curve.FromMetaTag(*nml->Root()));
        EXPECT_EQ(curve.GetKnotCount(), uint32_t(knots));
        return curve.GetMemorySize();
    };
    const uint64_t one = memoryOf(1);
    const uint64_t perKnot = memoryOf(2) - one;
    for (int knots : {3, 63, 64, 65, 129, 1000})
        EXPECT_EQ(memoryOf(knots), one + uint64_t(knots - 1) * perKnot) << knots << " knots";
}

std::unique_ptr<nMetaTag> BinaryCurve(int count, const Bytes& bytes)
{
    auto root = std::make_unique<nMetaTag>("Curve");
    nMetaTag* block = root->AddChild("BinaryKnot");
    block->AddChild("Count", count);
    block->AddDataChild(bytes.data.data(), int(bytes.data.size()));
    return root;
}

TEST(Curve, ReadsBinaryKnots)
{
    // A linear knot is 9 bytes, any other 37.
    Bytes bytes;
    bytes.U8(1).F32s({0.0f, 1.0f});
    bytes.U8(2).F32s({2.0f, 3.0f, 0.1f, 0.2f, 0.3f, 4.0f, 5.0f, 6.0f, 7.0f});
    bytes.U8(200).F32s({1.0f, -1.0f, 1, 2, 3, 4, 5, 6, 7}); // out of order, unknown type
    CapturedLog log;
    auto tag = BinaryCurve(3, bytes);
    nCurve curve;
    ASSERT_TRUE(curve.FromMetaTag(*tag));
    ASSERT_EQ(curve.GetKnotCount(), 3u);
    ExpectKnot(curve, 0, nKnotType::Linear, 0, 1, {0, 0, 0, 0, 0, 0, 0});
    ExpectKnot(curve, 1, nKnotType(200), 1, -1, {1, 2, 3, 4, 5, 6, 7});
    ExpectKnot(curve, 2, nKnotType::KochanekBartels, 2, 3, {0.1f, 0.2f, 0.3f, 4, 5, 6, 7});
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

struct BinaryFailure
{
    const char* what;
    int count;
    Bytes bytes;
};

TEST(Curve, BinaryKnotsNeverReadPastTheBlob)
{
    const BinaryFailure rows[] = {
        {"negative count", -1, Bytes().U8(1).F32s({0, 1})},
        {"huge count", 0x7FFFFFFF, Bytes().U8(1).F32s({0, 1})},
        {"short linear knot", 2, Bytes().U8(1).F32s({0, 1}).U8(1).F32(2)},
        // Two counted knots fit the 9-byte floor but the second one is a
        // 37-byte knot cut short.
        {"short shaped knot", 2, Bytes().U8(1).F32s({0, 1}).U8(3).F32s({1, 2, 0, 0, 0, 0})},
        {"NaN time", 1, Bytes().U8(1).F32s({std::numeric_limits<float>::quiet_NaN(), 1})},
        {"infinite value", 1, Bytes().U8(1).F32s({0, kInf})},
    };
    for (const BinaryFailure& row : rows)
    {
        CapturedLog log;
        auto tag = BinaryCurve(row.count, row.bytes);
        nCurve curve;
        EXPECT_FALSE(curve.FromMetaTag(*tag)) << row.what;
        EXPECT_EQ(curve.GetKnotCount(), 0u) << row.what;
        ASSERT_EQ(log.lines.size(), 1u) << row.what;
        EXPECT_EQ(log.lines[0], "[!] <Curve> is corrupted, discarding.\n") << row.what;
    }
}

TEST(Curve, WriteThenReadKeepsEveryKnot)
{
    nCurve curve;
    nCurvePoint shaped = Knot(nKnotType::Bezier, 1, 2);
    shaped.tension = 0.1f;
    shaped.continuity = 0.2f;
    shaped.bias = 0.3f;
    shaped.P0 = 4;
    shaped.P1 = 5;
    shaped.P2 = 6;
    shaped.P3 = 7;
    nCurvePoint linear = Knot(nKnotType::Linear, 2, 3);
    linear.P0 = 9; // not stored for linear knots
    Fill(curve, {Knot(nKnotType::Stepped, 0, -1), shaped, linear});
    curve.SetLoopMode(nCurveLoopMode::Oscillate);
    std::unique_ptr<nMetaTag> tag(curve.ToMetaTag());
    ASSERT_TRUE(tag);
    const nMetaTag* data = tag->GetTag("BinaryKnot:Data;");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetValue().GetSize(), 37u + 37u + 9u);
    nCurve back;
    ASSERT_TRUE(back.FromMetaTag(*tag));
    EXPECT_EQ(back.GetLoopMode(), nCurveLoopMode::Constant); // not written
    ExpectKnot(back, 0, nKnotType::Stepped, 0, -1, {0, 0, 0, 0, 0, 0, 0});
    ExpectKnot(back, 1, nKnotType::Bezier, 1, 2, {0.1f, 0.2f, 0.3f, 4, 5, 6, 7});
    ExpectKnot(back, 2, nKnotType::Linear, 2, 3, {0, 0, 0, 0, 0, 0, 0});

    nCurve empty;
    std::unique_ptr<nMetaTag> emptyTag(empty.ToMetaTag());
    ASSERT_TRUE(emptyTag);
    EXPECT_FALSE(emptyTag->HasChildren());
}

} // namespace
