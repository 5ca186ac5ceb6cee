#pragma once
// A one-dimensional animation curve: knots of time, value and interpolation
// type, evaluated at a time under a loop mode. The channels of motions and
// the shape curves of particle models are curves.

#include <atomic>
#include <cstdint>

#include "core/nAutoArrayList.h"
#include "core/nWatchedObject.h"

class nMetaTag;

// The interpolation of the segment that starts at a knot. Stored files may
// hold any byte here: unknown types evaluate to the loop offset alone.
enum class nKnotType : int32_t
{
    Zero = 0,
    Linear = 1,
    KochanekBartels = 2,
    Hermite = 3,
    HermiteAlt = 4, // evaluates as Hermite; kept apart for writers
    Bezier = 5,
    Stepped = 6,
};

// What happens before the first and after the last knot of the played
// range. Motions and automation sources use the same codes; any other code
// acts as Constant.
enum class nCurveLoopMode : int32_t
{
    Reset = 0,
    Constant = 1,
    Repeat = 2,
    Oscillate = 3,
    OffsetRepeat = 4,
};

struct nCurvePoint
{
    nKnotType type = nKnotType::Linear;
    float time = 0.0f;
    float value = 0.0f;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
    // Hermite: P0 is the tangent. Bezier: (P0, P1) the incoming handle and
    // (P2, P3) the outgoing one, as (time, value) offsets from the knot.
    float P0 = 0.0f;
    float P1 = 0.0f;
    float P2 = 0.0f;
    float P3 = 0.0f;
};

class nCurve : public nWatchedObject
{
public:
    // Range bounds that mean "from the first knot" and "to the last knot".
    static constexpr float kRangeStart = -16777216.0f;
    static constexpr float kRangeEnd = 16777216.0f;

    nCurve();
    virtual uint64_t GetMemorySize() const;
    virtual ~nCurve();
    nCurve(const nCurve&) = delete;
    nCurve& operator=(const nCurve&) = delete;

    void Evaluate(float time, float* out, nCurveLoopMode mode, float rangeStart, float rangeEnd) const;
    float Evaluate(float time, nCurveLoopMode mode = nCurveLoopMode::Constant, float rangeStart = kRangeStart,
                   float rangeEnd = kRangeEnd) const;

    // Frees every knot and appends count fresh ones; false when the list
    // cannot hold them (the curve is then empty).
    bool SetKnotCount(uint32_t count);
    void Clear();
    void SetKnot(uint32_t index, const nCurvePoint& knot);
    // Takes ownership. Inserted after every knot of an equal or earlier time.
    bool AddKnot(nCurvePoint* knot);
    bool AppendKnot(nCurvePoint* knot);
    void RemoveKnot(nCurvePoint* knot);

    uint32_t GetKnotCount() const { return m_knots.GetCount(); }
    nCurvePoint* GetKnot(uint32_t index) const { return m_knots[index]; }
    // Index of the first knot later than time, or -1.
    int FindKnotAfter(float time) const;
    float GetEndTime() const;
    void GetTimeRange(float& first, float& last) const;
    void GetValueRange(float& min, float& max) const;
    // Stable: knots of one time keep their order.
    void SortKnots();
    // Drops odd knots that their neighbours interpolate within tolerance;
    // returns how many went.
    int Optimize(float tolerance);

    nCurveLoopMode GetLoopMode() const { return m_loopMode; }
    void SetLoopMode(nCurveLoopMode mode) { m_loopMode = mode; }
    float GetDefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(float value) { m_defaultValue = value; }

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

    // Folds time into [start, end]; periods is the signed number of whole
    // ranges between the input and the result. Double throughout, so far
    // times neither lose the phase nor overflow the count.
    static double WrapTime(double time, double start, double end, double& periods);
    // The range as evaluation uses it: sentinels resolved, both ends clamped
    // into [first, last] and put in order.
    static void ResolveRange(float first, float last, float& start, float& end);
    // Where a time outside [start, end] lands under a loop mode. False for
    // Reset (the value is then 0); offsetPeriods is the signed period count
    // for offset repeats. Non-finite times stay finite: NaN plays the range
    // start, an infinite time clamps to the near end whatever the mode.
    static bool FoldTime(double& time, nCurveLoopMode mode, float start, float end, double& offsetPeriods);

private:
    bool ReadBinaryKnots(const nMetaTag& tag);
    // 1 read, 0 corrupt (logged by the caller), -1 failed with its own line.
    int ReadTextKnots(const nMetaTag& tag);
    float EvaluateSegment(float time) const;
    void FreeKnots();

    nAutoArrayList<nCurvePoint*> m_knots;
    // The segment the last evaluation found: playback moves forward in
    // small steps, so most evaluations land in it again and skip the search.
    // Only a hint, checked before use; atomic so that evaluations of a
    // shared curve never race on it.
    mutable std::atomic<uint32_t> m_segmentHint{1};
    nCurveLoopMode m_loopMode = nCurveLoopMode::Reset;
    float m_defaultValue = 0.0f;
};
