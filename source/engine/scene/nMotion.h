#pragma once
// A named, reusable animation of one object: property channels, an optional
// quaternion channel for the rotation as a whole, and timed data points.

#include <cstdint>

#include "core/nAutoArrayList.h"
#include "core/nAutoList.h"
#include "core/nAutoPtr.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "core/nVariant.h"
#include "core/nVector.h"
#include "scene/nMotionChannel.h"
#include "scene/nQuaternionChannel.h"

class nMetaTag;
class nPathKdtree;

class nMotion : public nSharedObject
{
public:
    struct SDataPoint
    {
        float time = 0.0f;
        nVariant value;
    };

    nMotion();
    ~nMotion() override;

    const nString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = nString(name ? name : ""); }
    nCurveLoopMode GetLoopMode() const { return m_loopMode; }
    void SetLoopMode(nCurveLoopMode mode) { m_loopMode = mode; }
    bool GetUseQuaternion() const { return m_useQuaternion; }
    void SetUseQuaternion(bool use) { m_useQuaternion = use; }
    nQuaternionChannel& GetQuaternionChannel() { return m_quaternions; }

    // The largest last-knot time of the channels, at least 0.
    float GetLength() const;
    // False without channels; a channel without knots counts as (0, 0).
    bool GetTimeRange(float& start, float& end) const;
    // The last channel of ids 1..3 (4..6) into out[0..2] over the full
    // range; slots without a channel keep their value.
    void EvaluatePosition(float time, float* out, nCurveLoopMode mode) const;
    void EvaluateRotation(float time, float* out, nCurveLoopMode mode) const;
    // The latest data value at time; out is unchanged when there is none.
    void EvaluateData(float time, nVariant& out) const;
    // The last channel of each position and rotation id, null where absent.
    void GetTransformChannels(nMotionChannel** position, nMotionChannel** rotation) const;

    // Appends a new empty channel; null (logged) when out of memory.
    nMotionChannel* AddChannel();
    bool AddChannels(uint32_t count);
    uint32_t GetChannelCount() const { return m_channels.GetCount(); }
    nMotionChannel* GetChannel(uint32_t index) const;
    // The first channel of that id.
    nMotionChannel* FindChannel(nChannelId id) const;
    bool HasQuaternionKeys() const { return m_useQuaternion && m_quaternions.GetKeyCount() > 0; }

    // Takes ownership of the point, appended.
    bool AppendDataPoint(SDataPoint* point);
    uint32_t GetDataPointCount() const { return m_dataPoints.GetCount(); }
    const SDataPoint& GetDataPoint(uint32_t index) const { return *m_dataPoints[index]; }

    // Optimizes every channel until nothing more goes; the total removed.
    int Optimize(float tolerance);
    uint64_t GetMemorySize() const;

    // The nearest point of the position path to point (searching the leaf
    // of the path tree that holds it) and its motion time. False without a
    // path; time is then -1 and out untouched.
    bool GetClosestPoint(const nVector& point, nVector& out, float* time);

    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

private:
    nMotionChannel* LastChannel(nChannelId id) const;
    void FreeDataPoints();
    bool ReadDataPoints(const nMetaTag& tag);
    bool BuildPath();

    nAutoArrayList<SDataPoint*> m_dataPoints;
    nAutoList<nMotionChannel*> m_channels;
    bool m_useQuaternion = false;
    nQuaternionChannel m_quaternions;
    nAutoPtr<nPathKdtree> m_path; // built on the first closest-point query
    nString m_name;
    nCurveLoopMode m_loopMode = nCurveLoopMode::Constant;
};
