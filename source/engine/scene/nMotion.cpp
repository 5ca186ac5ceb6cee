/*
 * Implements a motion: a list of motion channels, a quaternion channel and an array of string data
 * points kept in time order. Transform evaluation takes, for each of the three position or
 * rotation ids, the last channel that carries that id, so a later duplicate overrides an earlier
 * one. FromMetaTag and ToMetaTag turn the motion into a "Motion" tag tree and back, with
 * ReadDataPoints handling the "DataKnot" child. GetClosestPoint builds a segment tree over the
 * position knots on its first call and keeps it in m_path for later calls.
 */
#include "scene/nMotion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/NmlText.h"
#include "core/TextUtils.h"
#include "core/nMath.h"
#include "core/nMetaTag.h"
#include "scene/nPathKdtree.h"

namespace {

// Pairs a loop mode with its "LoopMode" text; the same table serves reading (text to mode) and
// writing (mode to text).
struct LoopModeName
{
    const char* text;
    nCurveLoopMode mode;
};
// No text names Constant: "Constant" is read as an unknown text.
constexpr LoopModeName kLoopModes[] = {
    {"Reset", nCurveLoopMode::Reset},
    {"Repeat", nCurveLoopMode::Repeat},
    {"Oscillate", nCurveLoopMode::Oscillate},
    {"OffsetAndRepeat", nCurveLoopMode::OffsetRepeat},
};

// Linear search of kLoopModes. A mode without an entry, such as Constant, gives null, and
// ToMetaTag then writes no "LoopMode" tag at all.
const char* LoopModeText(nCurveLoopMode mode)
{
    for (const LoopModeName& entry : kLoopModes)
        if (entry.mode == mode)
            return entry.text;
    return nullptr;
}

} // namespace

nMotion::nMotion() = default;

nMotion::~nMotion() = default;

void nMotion::FreeDataPoints()
{
    m_dataPoints.Clear(true);
}

// Starts from 0 and takes the maximum end time, so a motion with no channels, or with channels
// that all end before 0, has length 0.
float nMotion::GetLength() const
{
    float length = 0.0f;
    for (auto* node = m_channels.GetHead(); node; node = node->next)
        length = std::max(length, node->value->GetEndTime());
    return length;
}

// The first channel seeds both outputs, then starts fold by min and ends by max; e.g. channels (1,
// 4) and (0, 3) give (0, 4). On false the outputs are left untouched.
bool nMotion::GetTimeRange(float& start, float& end) const
{
    if (!m_channels.GetHead())
        return false;
    bool first = true;
    for (auto* node = m_channels.GetHead(); node; node = node->next)
    {
        float a = 0.0f;
        float b = 0.0f;
        node->value->GetTimeRange(a, b);
        start = first ? a : std::min(start, a);
        end = first ? b : std::max(end, b);
        first = false;
    }
    return true;
}

// Walks the whole list and keeps overwriting found, so the last match wins, unlike FindChannel,
// which returns the first.
nMotionChannel* nMotion::LastChannel(nChannelId id) const
{
    nMotionChannel* found = nullptr;
    for (auto* node = m_channels.GetHead(); node; node = node->next)
        if (node->value->GetId() == id)
            found = node->value;
    return found;
}

// Relies on the position ids and the rotation ids each being three consecutive codes (PositionX +
// 0..2, RotationX + 0..2). Either array may be null to skip it; a given array must hold three
// slots.
void nMotion::GetTransformChannels(nMotionChannel** position, nMotionChannel** rotation) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (position)
            position[i] = LastChannel(nChannelId(int32_t(nChannelId::PositionX) + i));
        if (rotation)
            rotation[i] = LastChannel(nChannelId(int32_t(nChannelId::RotationX) + i));
    }
}

void nMotion::EvaluatePosition(float time, float* out, nCurveLoopMode mode) const
{
    nMotionChannel* channels[3];
    GetTransformChannels(channels, nullptr);
    for (int i = 0; i < 3; ++i)
        if (channels[i])
            out[i] = channels[i]->Evaluate(time, mode);
}

void nMotion::EvaluateRotation(float time, float* out, nCurveLoopMode mode) const
{
    nMotionChannel* channels[3];
    GetTransformChannels(nullptr, channels);
    for (int i = 0; i < 3; ++i)
        if (channels[i])
            out[i] = channels[i]->Evaluate(time, mode);
}

// Depends on the points being sorted by time: ReadDataPoints sorts them, but AppendDataPoint does
// not, so callers must append in time order. Every point with time at or before the query is taken
// in turn; e.g. points at 0, 2 and 5 with time 3 yield the value stored at 2.
void nMotion::EvaluateData(float time, nVariant& out) const
{
    for (uint32_t i = 0; i < m_dataPoints.GetCount(); ++i)
    {
        if (m_dataPoints[i]->time > time)
            break;
        out = m_dataPoints[i]->value;
    }
}

nMotionChannel* nMotion::AddChannel()
{
    // If either allocation or insertion fails, the channel is deleted here so nothing leaks;
    // deleting a null pointer does nothing.
    nMotionChannel* channel = new (std::nothrow) nMotionChannel;
    if (!channel || !m_channels.InsertAfter(channel, nullptr))
    {
        delete channel;
        Bv::Log::Error() << "Could not allocate channel.\n";
        return nullptr;
    }
    return channel;
}

// Stops at the first failure. Channels that were already added stay in the list, so a false result
// can leave fewer than count new channels.
bool nMotion::AddChannels(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!AddChannel())
            return false;
    return true;
}

// Linear walk costing O(index); an index past the end gives null.
nMotionChannel* nMotion::GetChannel(uint32_t index) const
{
    uint32_t i = 0;
    for (auto* node = m_channels.GetHead(); node; node = node->next)
        if (i++ == index)
            return node->value;
    return nullptr;
}

nMotionChannel* nMotion::FindChannel(nChannelId id) const
{
    for (auto* node = m_channels.GetHead(); node; node = node->next)
        if (node->value->GetId() == id)
            return node->value;
    return nullptr;
}

// Inserting at the current count appends at the end; no time ordering is done here.
bool nMotion::AppendDataPoint(SDataPoint* point)
{
    return m_dataPoints.Insert(point, m_dataPoints.GetCount());
}

// Runs each channel's Optimize again until a pass reports nothing removed, and sums the counts
// over all passes and channels.
int nMotion::Optimize(float tolerance)
{
    int total = 0;
    for (auto* node = m_channels.GetHead(); node; node = node->next)
    {
        int removed;
        while ((removed = node->value->Optimize(tolerance)) > 0)
            total += removed;
    }
    return total;
}

// Counts the motion object, its quaternion keys and each channel's own memory figure; the data
// points and the path tree add nothing to the total.
uint64_t nMotion::GetMemorySize() const
{
    uint64_t size = sizeof(nMotion) + uint64_t(m_quaternions.GetKeyCount()) * sizeof(nQuaternionKey);
    for (auto* node = m_channels.GetHead(); node; node = node->next)
        size += node->value->GetMemorySize();
    return size;
}

// Reached only after GetClosestPoint has checked that all three position channels exist and have
// knots. Makes one segment per pair of neighbouring knots, up to the shortest channel's knot
// count, timed by the X channel; e.g. knot counts 5, 4 and 6 give 3 segments. If an allocation or
// AddSegment fails, the loop stops and the tree is built from the segments made so far.
bool nMotion::BuildPath()
{
    nMotionChannel* axes[3];
    GetTransformChannels(axes, nullptr);
    m_path = new (std::nothrow) nPathKdtree;
    if (!m_path)
        return false;
    for (uint32_t i = 1; i < axes[0]->GetKnotCount() && i < axes[1]->GetKnotCount() && i < axes[2]->GetKnotCount(); ++i)
    {
        const nVector from(axes[0]->GetKnot(i - 1)->value, axes[1]->GetKnot(i - 1)->value, axes[2]->GetKnot(i - 1)->value);
        const nVector to(axes[0]->GetKnot(i)->value, axes[1]->GetKnot(i)->value, axes[2]->GetKnot(i)->value);
        nMSegment* segment = new (std::nothrow) nMSegment(from, to, axes[0]->GetKnot(i - 1)->time, axes[0]->GetKnot(i)->time);
        if (!segment)
            break;
        if (!m_path->AddSegment(segment))
        {
            delete segment;
            break;
        }
    }
    m_path->Build();
    return true;
}

bool nMotion::GetClosestPoint(const nVector& point, nVector& out, float* time)
{
    if (time)
        *time = -1.0f;
    nMotionChannel* axes[3];
    GetTransformChannels(axes, nullptr);
    // A channel without knots gives no path at all.
    for (nMotionChannel* axis : axes)
        if (!axis || axis->GetKnotCount() == 0)
            return false;
    // m_path is built only once, so it reflects the knots as they stood at the first query.
    if (!m_path && !BuildPath())
        return false;

    nSharedArrayList<nMSegment*> candidates;
    // Only the candidates Query returns are tested. If it returns none, found stays false, out is
    // untouched and time stays -1.
    m_path->Query(candidates, point.x, point.y, point.z);
    bool found = false;
    float best = 0.0f;
    for (uint32_t i = 0; i < candidates.GetCount(); ++i)
    {
        const nMSegment& segment = *candidates[i];
        // Each candidate is projected onto to get its nearest point. Squared distances are
        // compared, and the nearest point is stored with w set to 1.
        const float s = segment.Project(point);
        const nVector c = segment.PointAt(s);
        const float distance = (c - point).LengthSquared();
        if (!found || distance < best)
        {
            found = true;
            best = distance;
            out = nVector(c.x, c.y, c.z, 1.0f);
            if (time)
                *time = segment.TimeAt(s);
        }
    }
    return found;
}

bool nMotion::ReadDataPoints(const nMetaTag& tag)
{
    // Old points are discarded first, so a tag without a count leaves the motion with no points
    // and still returns true.
    FreeDataPoints();
    const nMetaTag* countTag = tag.GetTag("Count;");
    if (!countTag)
        return true;
    int count = 0;
    // If the value is not an integer, count stays 0 and no points are made.
    countTag->GetValue().GetInt(count);
    if (count < 0)
    {
        Bv::Log::Error() << "<DataKnot> is corrupted, discarding.\n";
        return false;
    }
    // Points only for the knot tags present, whatever the count claims.
    uint32_t present = 0;
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
        present += node->value->HasName("Knot") ? 1 : 0;
    // The number of points is the smaller of the count and the number of Knot children; e.g. a
    // count of 5 with 3 Knot tags makes 3 points. A count of 2 with 3 string knots fills 2 and
    // logs "too many" on the third.
    const uint32_t made = std::min(uint32_t(count), present);
    // All points are allocated up front, so the fill loop below can index m_dataPoints by filled.
    if (!m_dataPoints.Reserve(made))
        return false;
    for (uint32_t i = 0; i < made; ++i)
    {
        SDataPoint* point = new (std::nothrow) SDataPoint;
        if (!point || !AppendDataPoint(point))
        {
            delete point;
            FreeDataPoints();
            return false;
        }
    }
    uint32_t filled = 0;
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        if (!child.HasName("Knot"))
            continue;
        if (child.GetType() != nVariant::TypeString)
        {
            Bv::Log::Warning() << "Invalid knot tag while parsing curve.\n";
            continue;
        }
        if (filled >= uint32_t(count))
        {
            Bv::Log::Error() << "Too many knot in <DataKnot>, " << count << " expected.\n";
            break;
        }
        const char* text = child.GetValue().GetText();
        // The text after the first colon becomes the string value, and it is empty when there is
        // no colon. The time comes from ParseFloat, which is given the text and the colon's
        // position. A time that is not finite discards every point read so far.
        const char* colon = std::strchr(text, ':');
        SDataPoint& point = *m_dataPoints[filled++];
        point.time = ParseFloat(text, true, colon);
        point.value.SetString(colon ? colon + 1 : "");
        if (!nMath::IsFinite(point.time))
        {
            FreeDataPoints();
            Bv::Log::Error() << "<DataKnot> is corrupted, discarding.\n";
            return false;
        }
    }
    // Evaluation stops at the first later point: keep them in time order.
    std::vector<SDataPoint*> points(m_dataPoints.GetCount());
    for (uint32_t i = 0; i < points.size(); ++i)
        points[i] = m_dataPoints[i];
    std::stable_sort(points.begin(), points.end(), [](const SDataPoint* a, const SDataPoint* b) { return a->time < b->time; });
    for (uint32_t i = 0; i < points.size(); ++i)
        m_dataPoints[i] = points[i];
    return true;
}

// Starts from no quaternion use and Constant mode. Channels are appended without clearing the
// existing ones, so reading twice adds them twice. A channel that cannot be allocated is dropped
// silently, while a failing DataKnot stops the read and returns false.
bool nMotion::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("Motion"))
    {
        Bv::Log::Error() << "Could not parse motion, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    m_useQuaternion = false;
    m_loopMode = nCurveLoopMode::Constant;
    bool modeRead = false;
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        if (child.HasName("Id"))
        {
            SetName(child.GetValue().GetText());
        }
        else if (child.HasName("UseQuaternion"))
        {
            m_useQuaternion = child.GetBool();
        }
        else if (child.HasName("QChannel"))
        {
            m_quaternions.FromMetaTag(child);
        }
        else if (child.HasName("LoopMode"))
        {
            modeRead = true;
            // An unknown text leaves the mode unchanged but still counts as read, so the channel
            // fallback below is skipped.
            for (const LoopModeName& entry : kLoopModes)
                if (std::strcmp(entry.text, child.GetValue().GetText()) == 0)
                    m_loopMode = entry.mode;
        }
        else if (child.HasName("Channel"))
        {
            nMotionChannel* channel = AddChannel();
            if (channel)
                channel->FromMetaTag(child);
        }
        else if (child.HasName("DataKnot"))
        {
            if (!ReadDataPoints(child))
                return false;
        }
        else
        {
            Bv::Log::Warning() << "Unknown tag '" << child.GetName() << "' in <Motion>.\n";
        }
    }
    // Without a LoopMode tag, the motion takes the first non-Constant mode among its channels;
    // e.g. channels with Constant, Repeat and Oscillate give Repeat.
    if (!modeRead)
    {
        for (auto* node = m_channels.GetHead(); node; node = node->next)
        {
            if (node->value->GetLoopMode() != nCurveLoopMode::Constant)
            {
                m_loopMode = node->value->GetLoopMode();
                break;
            }
        }
    }
    return true;
}

// Any child that fails deletes the whole root, logs an error and returns null. Data points are
// written as a Count child plus one "time:value" Knot per point.
nMetaTag* nMotion::ToMetaTag() const
{
    nMetaTag* root = new nMetaTag("Motion");
    bool ok = root && root->AddChild("Id", m_name.IsEmpty() ? "" : m_name.GetText());
    const char* mode = LoopModeText(m_loopMode);
    if (ok && mode)
        ok = root->AddChild("LoopMode", mode) != nullptr;
    ok = ok && root->AddChild("UseQuaternion", m_useQuaternion);
    if (ok)
    {
        nMetaTag* quaternions = m_quaternions.ToMetaTag();
        // A child tag is deleted here only when it could not be added; once added, it goes away
        // with root.
        ok = quaternions && root->AddChild(quaternions);
        if (!ok)
            delete quaternions;
    }
    for (auto* node = m_channels.GetHead(); ok && node; node = node->next)
    {
        nMetaTag* channel = node->value->ToMetaTag();
        ok = channel && root->AddChild(channel);
        if (!ok)
            delete channel;
    }
    if (ok && m_dataPoints.GetCount() > 0)
    {
        nMetaTag* data = root->AddChild("DataKnot");
        ok = data && data->AddChild("Count", int(m_dataPoints.GetCount()));
        for (uint32_t i = 0; ok && i < m_dataPoints.GetCount(); ++i)
        {
            char number[64];
            const int length = FormatNmlFloat(number, sizeof number, m_dataPoints[i]->time);
            // The formatted time and the value text are joined by a colon, the form that
            // ReadDataPoints splits again.
            const std::string text = std::string(number, size_t(length)) + ":" + m_dataPoints[i]->value.GetText();
            ok = data->AddChild("Knot", text.c_str()) != nullptr;
        }
    }
    if (!ok)
    {
        delete root;
        Bv::Log::Error() << "Could not create root tag to serialize.\n";
        return nullptr;
    }
    return root;
}
