/*
 * Keeps a curve as a table of heap-allocated knots and evaluates it at any time, with a loop mode
 * and an optional sub-range. Evaluate resolves the range and folds the time into it by loop mode.
 * It then passes the folded time to EvaluateSegment, which finds the bracketing knots and reuses a
 * cached segment index while it still fits. The value is interpolated by the first knot's type.
 * Reading takes binary or text knot blocks, rejects truncated or non-finite data and sorts the
 * knots by time. Writing always uses the binary form, and Optimize drops knots lying close to the
 * line between their neighbours.
 */
#include "scene/nCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/Log.h"
#include "core/TextUtils.h"
#include "core/nMath.h"
#include "core/nMetaTag.h"
#include "core/nVariant.h"
#include "scene/nBlob.h"

namespace {

constexpr const char* kCorrupted = "<Curve> is corrupted, discarding.\n";

struct LoopModeName
{
    const char* text;
    nCurveLoopMode mode;
};
// These are the names a PostBehavior tag may carry; strcmp matches them exactly, so case matters.
constexpr LoopModeName kPostBehaviors[] = {
    {"Reset", nCurveLoopMode::Reset},   {"Constant", nCurveLoopMode::Constant},         {"Repeat", nCurveLoopMode::Repeat},
    {"Oscillate", nCurveLoopMode::Oscillate}, {"OffsetRepeat", nCurveLoopMode::OffsetRepeat},
};

// "KnotEx" codes to knot types; any other code is the zero type.
nKnotType TypeOfKnotExCode(int code)
{
    switch (code)
    {
    case 1: return nKnotType::Linear;
    case 5: return nKnotType::KochanekBartels;
    case 4: return nKnotType::Hermite;
    case 2: return nKnotType::HermiteAlt;
    case 3: return nKnotType::Bezier;
    case 6: return nKnotType::Stepped;
    default: return nKnotType::Zero;
    }
}

bool IsFiniteKnot(const nCurvePoint& k)
{
    // Every float is checked, including the fields a linear knot never uses.
    const float fields[] = {k.time, k.value, k.tension, k.continuity, k.bias, k.P0, k.P1, k.P2, k.P3};
    for (float f : fields)
        if (!nMath::IsFinite(f))
            return false;
    return true;
}

// Reads the ":"-separated fields of a knot text; missing ones keep their
// preset. Returns how many were present.
int SplitKnotFields(const char* text, float* fields, int capacity)
{
    // Each field is parsed up to the next ':' or the end of the text. "1.5:2" with capacity 2
    // yields 1.5 and 2 and returns 2; fields past the capacity are never read.
    int found = 0;
    const char* cursor = text;
    while (found < capacity)
    {
        const char* stop = std::strchr(cursor, ':');
        const char* end = stop ? stop : cursor + std::strlen(cursor);
        fields[found++] = ParseFloat(cursor, true, end);
        if (!stop)
            break;
        cursor = stop + 1;
    }
    return found;
}

double Hermite(double u, double p0, double p1, double out, double in)
{
    const double u2 = u * u;
    const double u3 = u2 * u;
    // This is the cubic Hermite basis: u = 0 gives p0 and u = 1 gives p1. out and in are the end
    // tangents, already scaled to the segment.
    return (2 * u3 - 3 * u2 + 1) * p0 + (3 * u2 - 2 * u3) * p1 + (u3 - 2 * u2 + u) * out + (u3 - u2) * in;
}

double Bezier(double s, double a, double b, double c, double d)
{
    const double r = 1.0 - s;
    // This is the cubic Bezier in Bernstein form: s = 0 gives a and s = 1 gives d.
    return r * r * r * a + 3 * r * r * s * b + 3 * r * s * s * c + s * s * s * d;
}

float BezierHandleSlope(float timeOffset, float valueOffset, float span)
{
    // Turns a handle into a slope over the span. A handle 0.5 long and 1 high on a 2-second span
    // gives 1 * 2 / 0.5 = 4. Below 0.00001 in time the function multiplies by 100000 instead of
    // dividing, and the slope keeps the sign of the value offset.
    if (std::fabs(timeOffset) > 0.00001f)
        return valueOffset * span / timeOffset;
    return valueOffset * span * 100000.0f;
}

} // namespace

nCurve::nCurve() = default;

nCurve::~nCurve() = default;

uint64_t nCurve::GetMemorySize() const
{
    // Counts a pointer and a 32-bit word for each slot GetSize reports, plus one knot for each
    // entry GetCount reports.
    return sizeof(nCurve) + uint64_t(m_knots.GetSize()) * (sizeof(nCurvePoint*) + sizeof(uint32_t)) +
           uint64_t(m_knots.GetCount()) * sizeof(nCurvePoint);
}

void nCurve::FreeKnots()
{
    m_knots.Clear(true);
}

void nCurve::Clear()
{
    FreeKnots();
}

bool nCurve::SetKnotCount(uint32_t count)
{
    // The old knots are freed first, so the caller loses them even when the new allocation fails.
    FreeKnots();
    if (!m_knots.Reserve(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        nCurvePoint* knot = new (std::nothrow) nCurvePoint;
        if (!knot || !m_knots.Insert(knot, m_knots.GetCount()))
        {
            // A failed allocation or insert frees everything built so far, so a failure always
            // leaves the curve empty.
            delete knot;
            FreeKnots();
            return false;
        }
    }
    return true;
}

void nCurve::SetKnot(uint32_t index, const nCurvePoint& knot)
{
    if (index < m_knots.GetCount())
        *m_knots[index] = knot;
}

bool nCurve::AddKnot(nCurvePoint* knot)
{
    // Inserting before the first strictly later knot keeps the table sorted and puts equal times
    // after the knots already there; -1, meaning no later knot, appends at the end.
    const int after = FindKnotAfter(knot->time);
    return m_knots.Insert(knot, after < 0 ? m_knots.GetCount() : uint32_t(after));
}

bool nCurve::AppendKnot(nCurvePoint* knot)
{
    // Appends in whatever order the caller uses; EvaluateSegment's search relies on time order,
    // which SortKnots restores.
    return m_knots.Insert(knot, m_knots.GetCount());
}

void nCurve::RemoveKnot(nCurvePoint* knot)
{
    m_knots.RemoveValue(knot);
}

int nCurve::FindKnotAfter(float time) const
{
    // This is a linear scan that returns the first index whose time is strictly greater than the
    // given time.
    for (uint32_t i = 0; i < m_knots.GetCount(); ++i)
        if (m_knots[i]->time > time)
            return int(i);
    return -1;
}

float nCurve::GetEndTime() const
{
    return m_knots.IsEmpty() ? 0.0f : m_knots[m_knots.GetCount() - 1]->time;
}

void nCurve::GetTimeRange(float& first, float& last) const
{
    first = m_knots.IsEmpty() ? 0.0f : m_knots[0]->time;
    last = GetEndTime();
}

void nCurve::GetValueRange(float& min, float& max) const
{
    // An empty curve reports 0 for both ends of the range.
    min = max = 0.0f;
    for (uint32_t i = 0; i < m_knots.GetCount(); ++i)
    {
        const float v = m_knots[i]->value;
        if (i == 0 || v < min)
            min = v;
        if (i == 0 || v > max)
            max = v;
    }
}

void nCurve::SortKnots()
{
    const uint32_t count = m_knots.GetCount();
    bool ordered = true;
    // A pass that finds no decrease returns early and skips the copy and the sort.
    for (uint32_t i = 1; i < count && ordered; ++i)
        ordered = !(m_knots[i]->time < m_knots[i - 1]->time);
    if (ordered)
        return;
    std::vector<nCurvePoint*> knots(count);
    for (uint32_t i = 0; i < count; ++i)
        knots[i] = m_knots[i];
    // stable_sort keeps knots with equal times in their current order.
    std::stable_sort(knots.begin(), knots.end(), [](const nCurvePoint* a, const nCurvePoint* b) { return a->time < b->time; });
    for (uint32_t i = 0; i < count; ++i)
        m_knots[i] = knots[i];
}

int nCurve::Optimize(float tolerance)
{
    const uint32_t count = m_knots.GetCount();
    // Two or fewer knots have no inner knot that could be dropped.
    if (count <= 2)
        return 0;
    nCurvePoint* copy = new (std::nothrow) nCurvePoint[count];
    bool* keep = new (std::nothrow) bool[count];
    if (!copy || !keep)
    {
        delete[] copy;
        delete[] keep;
        Bv::Log::Out() << "Not enough memory.\n";
        return 0;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i)
        copy[i] = *m_knots[i];
    for (uint32_t k = 0; k < count; ++k)
    {
        keep[k] = true;
        // Only odd inner knots are tested, each against its even neighbours from the snapshot, so
        // two adjacent knots are never both removed. Example with tolerance 0.05: for knots (0,0),
        // (1,1.02) and (2,2), e = 0.5, the line gives 1, the error is 0.02, and the middle knot is
        // dropped.
        if (k % 2 == 1 && k + 1 < count)
        {
            const nCurvePoint& a = copy[k - 1];
            const nCurvePoint& b = copy[k + 1];
            const float e = (copy[k].time - a.time) / (b.time - a.time);
            // Three knots at one time give e = 0/0: NaN compares false, so
            // such a knot stays rather than being judged by a NaN.
            const float error = std::fabs(copy[k].value - ((1.0f - e) * a.value + e * b.value));
            keep[k] = !(error <= tolerance);
        }
        kept += keep[k] ? 1 : 0;
    }
    int removed = int(count - kept);
    if (removed > 0)
    {
        // SetKnotCount frees the table and rebuilds it, so the kept knots are copied back from the
        // snapshot taken above.
        if (!SetKnotCount(kept))
        {
            Bv::Log::Out() << "Failed to reallocate optimized array.\n";
            removed = 0;
        }
        else
        {
            uint32_t next = 0;
            for (uint32_t k = 0; k < count; ++k)
                if (keep[k])
                    *m_knots[next++] = copy[k];
        }
    }
    delete[] copy;
    delete[] keep;
    return removed;
}

namespace {

// The loop arithmetic, kept in this file so curve evaluation inlines it; the
// static members below are the same code for the quaternion channel.
inline double Wrap(double time, double start, double end, double& periods)
{
    const double range = end - start;
    // A zero-length range has no period, so every time maps to its start.
    if (range == 0.0)
    {
        periods = 0.0;
        return start;
    }
    double wrapped;
    // The whole periods between time and the result: k when time is past
    // the start (time - k ranges), c - 1 before it (the fold lands a range
    // further on).
    if (time >= start)
    {
        const double k = std::floor((time - start) / range);
        wrapped = time - k * range;
        periods = k;
    }
    else
    {
        // Example before the start, with start 0 and end 2: time -3 gives c = ceil(-1.5) = -1, a
        // result of -3 + 2 + 2 = 1, and periods = -2.
        const double c = std::ceil((time - start) / range);
        wrapped = (time - start) + end - c * range;
        periods = c - 1.0;
    }
    // The clamp keeps rounding from leaving the result just outside the range.
    return std::clamp(wrapped, start, end);
}

inline void Resolve(float first, float last, float& start, float& end)
{
    // The sentinels kRangeStart and kRangeEnd stand for the first and last knot times; any other
    // bound is clamped between them, so with knots from 0 to 4 a start of -1 becomes 0.
    start = start == nCurve::kRangeStart ? first : std::clamp(start, first, last);
    end = end == nCurve::kRangeEnd ? last : std::clamp(end, first, last);
    // A NaN bound from a script clamps to nothing: take the knot's time.
    if (start != start)
        start = first;
    if (end != end)
        end = last;
    // Scripts may set any loop; reversed bounds would make Constant flip
    // between the two ends for ever.
    if (start > end)
        std::swap(start, end);
}

inline bool Fold(double& time, nCurveLoopMode mode, float start, float end, double& offsetPeriods)
{
    offsetPeriods = 0.0;
    // A NaN time is evaluated at the start of the range.
    if (time != time)
        time = start;
    if (time >= start && time <= end)
        return true;
    const bool before = time < start;
    // An infinite time cannot be wrapped, so every mode except Reset holds the nearer end.
    if (std::isinf(time) && mode != nCurveLoopMode::Reset)
        mode = nCurveLoopMode::Constant;
    double periods = 0.0;
    switch (mode)
    {
    // Reset gives no value outside the range; Evaluate then returns 0.
    case nCurveLoopMode::Reset: return false;
    case nCurveLoopMode::Repeat: time = Wrap(time, start, end, periods); break;
    case nCurveLoopMode::Oscillate:
        time = Wrap(time, start, end, periods);
        // An odd number of periods runs backwards. With start 0 and end 2, time 3 wraps to 1 with
        // one period and mirrors to 2 - 1 = 1, while time 2.5 wraps to 0.5 and mirrors to 1.5.
        if (std::fmod(periods, 2.0) != 0.0)
            time = double(start) + double(end) - time;
        break;
    case nCurveLoopMode::OffsetRepeat:
        time = Wrap(time, start, end, periods);
        // The caller raises the value by this many rises from the first knot to the last.
        offsetPeriods = periods;
        break;
    // Constant, and any other mode, holds the end that the time fell past.
    default: time = before ? start : end; break;
    }
    return true;
}

} // namespace

double nCurve::WrapTime(double time, double start, double end, double& periods)
{
    return Wrap(time, start, end, periods);
}

void nCurve::ResolveRange(float first, float last, float& start, float& end)
{
    Resolve(first, last, start, end);
}

bool nCurve::FoldTime(double& time, nCurveLoopMode mode, float start, float end, double& offsetPeriods)
{
    return Fold(time, mode, start, end, offsetPeriods);
}

void nCurve::Evaluate(float time, float* out, nCurveLoopMode mode, float rangeStart, float rangeEnd) const
{
    *out = Evaluate(time, mode, rangeStart, rangeEnd);
}

float nCurve::Evaluate(float time, nCurveLoopMode mode, float rangeStart, float rangeEnd) const
{
    const uint32_t count = m_knots.GetCount();
    // A curve with no knots returns its default value, and a curve with one knot is constant at
    // that knot's value.
    if (count == 0)
        return m_defaultValue;
    const nCurvePoint& first = *m_knots[0];
    if (count == 1)
        return first.value;
    const nCurvePoint& last = *m_knots[count - 1];
    // Over the whole curve (how particle models and motion channels read
    // theirs) there is no range to resolve, a time inside it needs no fold
    // whatever the mode, and a held one needs none outside it either.
    if (rangeStart == kRangeStart && rangeEnd == kRangeEnd)
    {
        if (time >= first.time && time <= last.time)
            return EvaluateSegment(time);
        if (mode == nCurveLoopMode::Constant)
            return EvaluateSegment(time >= last.time ? last.time : first.time);
        // A repeat of the whole curve: the fold below with its range already
        // known (knots in order, a finite time) and no offset.
        if (mode == nCurveLoopMode::Repeat && first.time <= last.time && std::isfinite(time))
        {
            double periods = 0.0;
            const double t = Wrap(time, first.time, last.time, periods);
            return EvaluateSegment(std::clamp(float(t), first.time, last.time)) + 0.0f;
        }
    }
    float start = rangeStart;
    float end = rangeEnd;
    Resolve(first.time, last.time, start, end);

    double t = time;
    double periods = 0.0;
    // Under Reset, a time outside the range yields 0 rather than a knot value.
    if (!Fold(t, mode, start, end, periods))
        return 0.0f;
    // OffsetRepeat raises each repeat by the curve's whole rise: with a first knot value of 1 and
    // a last of 3, two periods later add 2 * (3 - 1) = 4.
    const float offset = periods == 0.0 ? 0.0f : float(periods * (double(last.value) - double(first.value)));
    // Narrowing t to float could land just outside the range, so it is clamped again before the
    // lookup.
    return EvaluateSegment(std::clamp(float(t), start, end)) + offset;
}

namespace {

// The value at t of the segment from k0 to k1, with the knots around them
// when they exist (kp before k0, kn after k1).
float SegmentValue(float t, const nCurvePoint& k0, const nCurvePoint& k1, const nCurvePoint* kp, const nCurvePoint* kn)
{
    // t lies strictly between the two times here, so the span is positive.
    const float span = k1.time - k0.time;
    // u is the fraction of the way through the segment: with k0 at 1 s and k1 at 3 s, t = 2 s
    // gives u = 0.5.
    const float u = (t - k0.time) / span;
    const float d = k1.value - k0.value;

    switch (k0.type)
    {
    case nKnotType::Linear: return k0.value + u * d;
    // A stepped segment holds k0's value; at k1's exact time, EvaluateSegment returns k1's own
    // value.
    case nKnotType::Stepped: return k0.value;
    case nKnotType::KochanekBartels:
    case nKnotType::Hermite:
    case nKnotType::HermiteAlt:
    {
        // Both tangents take their formula from the far knot's type.
        float out = 0.0f;
        float in = 0.0f;
        // s and r scale tangents built from a neighbour knot to this segment's span. With k0 at 1,
        // k1 at 3 and kp at 0, s = 2 / 3.
        const float s = kp ? span / (k1.time - kp->time) : 1.0f;
        const float r = kn ? span / (kn->time - k0.time) : 1.0f;
        switch (k1.type)
        {
        case nKnotType::Linear:
            // Each tangent adds the neighbour's difference to this segment's difference d and
            // scales the sum by s or r; without a neighbour the tangent is just d.
            out = kp ? s * ((k0.value - kp->value) + d) : d;
            in = kn ? r * ((kn->value - k1.value) + d) : d;
            break;
        case nKnotType::KochanekBartels:
        {
            // k0's tension, continuity and bias shape the outgoing tangent, and k1's shape the
            // incoming one; with all three at 0 the formulas reduce to the Linear case above.
            const float b = (1 - k0.tension) * (1 - k0.continuity) * (1 - k0.bias) * d;
            out = kp ? s * ((1 - k0.tension) * (1 + k0.continuity) * (1 + k0.bias) * (k0.value - kp->value) + b) : b;
            const float a = (1 - k1.tension) * (1 - k1.continuity) * (1 + k1.bias) * d;
            in = kn ? r * ((1 - k1.tension) * (1 + k1.continuity) * (1 - k1.bias) * (kn->value - k1.value) + a) : a;
            break;
        }
        case nKnotType::Hermite:
        case nKnotType::HermiteAlt:
            // Each knot's stored P0 is its tangent, scaled by s or r when the neighbour on that
            // side exists.
            out = kp ? k0.P0 * s : k0.P0;
            in = kn ? k1.P0 * r : k1.P0;
            break;
        case nKnotType::Bezier:
            // k0's out-handle (P2, P3) and k1's in-handle (P0, P1) become slopes over the span.
            out = BezierHandleSlope(k0.P2, k0.P3, span);
            in = BezierHandleSlope(k1.P0, k1.P1, span);
            break;
        default: break;
        }
        return float(Hermite(u, k0.value, k1.value, out, in));
    }
    case nKnotType::Bezier:
    {
        // The handles make the segment parametric in time, so bisection on the x curve finds the
        // parameter for t, taking x to rise with s. The loop stops once the bracket or the miss
        // falls to 0.0001, which takes about 14 halvings at most.
        const double x0 = k0.time, x1 = double(k0.time) + k0.P2, x2 = double(k1.time) + k1.P0, x3 = k1.time;
        const double y0 = k0.value, y1 = double(k0.value) + k0.P3, y2 = double(k1.value) + k1.P1, y3 = k1.value;
        double low = 0.0;
        double high = 1.0;
        double s = 0.5;
        double x = Bezier(s, x0, x1, x2, x3);
        while (high - low > 0.0001 && std::fabs(t - x) > 0.0001)
        {
            if (x > t)
                high = s;
            else
                low = s;
            s = (low + high) * 0.5;
            x = Bezier(s, x0, x1, x2, x3);
        }
        return float(Bezier(s, y0, y1, y2, y3));
    }
    // A knot of the zero type, or of any unlisted type, gives 0.
    default: return 0.0f;
    }
}

} // namespace

float nCurve::EvaluateSegment(float t) const
{
    const uint32_t count = m_knots.GetCount();
    // First knot from index 1 whose time is not before t. A knot is two
    // table reads away, so each of the segment's knots is fetched once.
    uint32_t i = m_segmentHint.load(std::memory_order_relaxed);
    const nCurvePoint* k0 = nullptr;
    const nCurvePoint* k1 = nullptr;
    if (i < count)
    {
        k0 = m_knots[i - 1];
        k1 = m_knots[i];
    }
    // The cached index is used only when t lies in (k0.time, k1.time], or when the index is 1 and
    // t is at or before the second knot. Otherwise a binary search over 1 to count - 1 finds the
    // first knot not before t: times 0, 1, 2, 3 with t = 1.5 give i = 2, and a t past the end
    // gives count - 1.
    if (!k1 || k1->time < t || (i > 1 && !(k0->time < t)))
    {
        uint32_t lo = 1;
        uint32_t hi = count - 1;
        while (lo < hi)
        {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (m_knots[mid]->time < t)
                lo = mid + 1;
            else
                hi = mid;
        }
        i = lo;
        // The hint is checked before every use, so a store from another evaluation that overwrites
        // it costs only a search.
        m_segmentHint.store(i, std::memory_order_relaxed);
        k0 = m_knots[i - 1];
        k1 = m_knots[i];
    }
    // An exact knot time returns that knot's stored value without interpolating.
    if (t == k0->time)
        return k0->value;
    if (t == k1->time)
        return k1->value;
    // The neighbour knots feed the tangent formulas and are null at either end of the table.
    return SegmentValue(t, *k0, *k1, i >= 2 ? m_knots[i - 2] : nullptr, i + 1 < count ? m_knots[i + 1] : nullptr);
}

bool nCurve::ReadBinaryKnots(const nMetaTag& tag)
{
    const nMetaTag* countTag = tag.GetTag("Count;");
    const nMetaTag* dataTag = tag.GetTypedTag("Data;", nVariant::TypeBinary);
    int count = 0;
    if (!countTag || !dataTag || !countTag->GetValue().GetInt(count))
        return true; // skipped, as an incomplete block always was
    const uint32_t size = dataTag->GetValue().GetSize();
    // The smallest knot takes 9 bytes: a count the blob cannot hold is a
    // lie, refused before anything is allocated for it.
    if (count < 0 || uint64_t(count) * 9 > size)
        return false;
    // An allocation failure leaves the curve empty but still counts as a successful read.
    if (!SetKnotCount(uint32_t(count)))
        return true;
    nBlobReader in(dataTag->GetValue().GetBinaryData(), size);
    for (int i = 0; i < count; ++i)
    {
        nCurvePoint& k = *m_knots[i];
        uint8_t type = 0;
        // Each knot is a type byte followed by its time and value (9 bytes); any type other than
        // Linear adds seven floats, 37 bytes in all.
        if (!in.ReadU8(type) || !in.ReadF32(k.time) || !in.ReadF32(k.value))
            return false;
        // Any byte value is taken as a type; a type that SegmentValue does not list evaluates to
        // 0.
        k.type = nKnotType(type);
        if (k.type != nKnotType::Linear)
        {
            float* rest[] = {&k.tension, &k.continuity, &k.bias, &k.P0, &k.P1, &k.P2, &k.P3};
            for (float* field : rest)
                if (!in.ReadF32(*field))
                    return false;
        }
        // A NaN or infinite field fails the whole block, and FromMetaTag then frees every knot.
        if (!IsFiniteKnot(k))
            return false;
    }
    return true;
}

// Returns 1 on success and 0 for corrupt data, which FromMetaTag logs. It returns -1 when the
// Count tag is missing or allocation fails; the corruption message is not logged for these.
int nCurve::ReadTextKnots(const nMetaTag& tag)
{
    const nList<nMetaTag*>::Node* node = tag.GetChildren().GetHead();
    if (!node || !node->value->HasName("Count"))
    {
        Bv::Log::Error() << "First sub-tag in <Curve> must be the knot <Count> tag.\n";
        return -1;
    }
    int count = 0;
    // A count that does not parse stays 0.
    node->value->GetValue().GetInt(count);
    // Only as many knots as there are knot tags can ever be filled: a
    // larger count fails below without allocating for the claim.
    uint32_t present = 0;
    for (const auto* n = node->next; n; n = n->next)
        present += (n->value->HasName("Knot") || n->value->HasName("KnotEx")) ? 1 : 0;
    if (count < 0 || uint32_t(count) > present)
        return 0;
    if (!SetKnotCount(uint32_t(count)))
        return -1;

    int filled = 0;
    for (node = node->next; node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        const bool plain = child.HasName("Knot");
        if (!plain && !child.HasName("KnotEx"))
        {
            Bv::Log::Warning() << "Unsupported knot tag '" << child.GetName() << "'.\n";
            // Tags that are not knots, and knots whose value is not a string, are skipped with a
            // warning and do not count towards filled.
            continue;
        }
        if (child.GetType() != nVariant::TypeString)
        {
            Bv::Log::Warning() << (plain ? "Invalid knot tag while parsing curve.\n"
                                         : "Invalid extended knot tag while parsing curve.\n");
            continue;
        }
        // Surplus knot tags stop the read; if the expected number were already filled, the curve
        // is still complete.
        if (filled >= count)
        {
            if (plain)
                Bv::Log::Error() << "Too many knot in <Curve>, " << count << " expected.\n";
            else
                Bv::Log::Error() << "Too many knot in <Knot>, " << count << " specified.\n";
            break;
        }
        nCurvePoint& k = *m_knots[filled];
        const char* text = child.GetValue().GetText();
        if (plain)
        {
            float fields[2] = {0.0f, 0.0f};
            SplitKnotFields(text, fields, 2);
            // A plain knot starts from a default point and takes only its time and value from
            // "time:value".
            k = nCurvePoint{};
            k.time = fields[0];
            k.value = fields[1];
        }
        else
        {
            // KnotEx fields are time:code:value:tension:continuity:bias:P0:P1:P2:P3. Absent fields
            // stay -1, except the code, which stays 0 and so maps to the zero type.
            float fields[10];
            for (float& f : fields)
                f = -1.0f;
            fields[1] = 0.0f;
            SplitKnotFields(text, fields, 10);
            // Saturating: a code of 1e30 must not overflow the conversion.
            k.type = TypeOfKnotExCode(nVariant::FloatToInt(fields[1]));
            k.time = fields[0];
            k.value = fields[2];
            k.tension = fields[3];
            k.continuity = fields[4];
            k.bias = fields[5];
            k.P0 = fields[6];
            k.P1 = fields[7];
            k.P2 = fields[8];
            k.P3 = fields[9];
        }
        if (!IsFiniteKnot(k))
            return 0;
        ++filled;
    }
    // Fewer knots filled than counted means some were skipped, and the block is reported as
    // corrupt.
    return filled == count ? 1 : 0;
}

bool nCurve::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("Curve"))
    {
        Bv::Log::Error() << "Could not parse curve, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    // The old knots are dropped and the loop mode reset before any child is read, so a failure
    // leaves an empty curve and never a mix of old and new knots.
    FreeKnots();
    m_loopMode = nCurveLoopMode::Constant;
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        // A later knot block replaces an earlier one, because each read starts with SetKnotCount.
        if (child.HasName("BinaryKnot"))
        {
            if (!ReadBinaryKnots(child))
            {
                FreeKnots();
                Bv::Log::Error() << kCorrupted;
                return false;
            }
        }
        else if (child.HasName("Knot"))
        {
            const int read = ReadTextKnots(child);
            if (read != 1)
            {
                FreeKnots();
                if (read == 0)
                    Bv::Log::Error() << kCorrupted;
                return false;
            }
        }
        else if (child.HasName("PostBehavior"))
        {
            const char* text = child.GetValue().GetText();
            bool known = false;
            for (const LoopModeName& entry : kPostBehaviors)
            {
                if (std::strcmp(entry.text, text) == 0)
                {
                    m_loopMode = entry.mode;
                    known = true;
                }
            }
            if (!known)
                Bv::Log::Warning() << "Unknown loop mode '" << text << "'.\n";
        }
        else if (!child.HasName("PreBehavior"))
        {
            // PreBehavior is accepted and ignored; every other unknown name only logs a warning.
            Bv::Log::Warning() << "Unknown tag '" << child.GetName() << "' in <Curve>.\n";
        }
    }
    // Evaluation searches by time; the files keep whatever order they were
    // written in.
    SortKnots();
    return true;
}

nMetaTag* nCurve::ToMetaTag() const
{
    nMetaTag* root = new nMetaTag("Curve");
    if (!root)
    {
        Bv::Log::Error() << "Could not create curve root tag to serialize.\n";
        return nullptr;
    }
    const uint32_t count = m_knots.GetCount();
    // An empty curve is written as a bare Curve tag, which reads back with no knots.
    if (count == 0)
        return root;
    nBlobWriter out;
    for (uint32_t i = 0; i < count; ++i)
    {
        const nCurvePoint& k = *m_knots[i];
        // Uses the layout ReadBinaryKnots expects: 9 bytes for a linear knot and 37 for any other
        // type.
        out.WriteU8(uint8_t(int32_t(k.type)));
        out.WriteF32(k.time);
        out.WriteF32(k.value);
        if (k.type != nKnotType::Linear)
        {
            for (float f : {k.tension, k.continuity, k.bias, k.P0, k.P1, k.P2, k.P3})
                out.WriteF32(f);
        }
    }
    // The count is written as its own child beside the data, since the reader needs both tags
    // before it decodes anything.
    nMetaTag* block = root->AddChild("BinaryKnot");
    if (!block || !block->AddChild("Count", int(count)) ||
        !block->AddDataChild(out.GetBytes().data(), int(out.GetBytes().size())))
    {
        delete root;
        Bv::Log::Error() << "Could not create curve root tag to serialize.\n";
        return nullptr;
    }
    return root;
}
