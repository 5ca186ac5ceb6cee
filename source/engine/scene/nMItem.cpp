#include "scene/nMItem.h"

#include <algorithm>
#include <cmath>

#include "scene/nItem.h"
#include "scene/nItemAutomatedPropertyProvider.h"

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

} // namespace

nMItem::nMItem() : m_event(new nIItemEvent), m_motionPlayer(new nMotionPlayer)
{
}

nMItem::~nMItem() = default;

void nMItem::SetEvent(nIItemEvent* event)
{
    m_event = event ? event : new nIItemEvent;
}

void nMItem::Update(float dt)
{
    m_motionPlayer->Blend(dt);
    UpdateCommandList(dt);
}

void nMItem::Setup(nPhysicWorld* world)
{
    m_event->OnSetup(this);
    nItem* item = GetItem();
    if (!m_motionPlayer->GetPropertyProvider() && item)
        m_motionPlayer->SetPropertyProvider(new nItemAutomatedPropertyProvider(item));
    SetupBody(world);
    m_event->OnSetupDone(this);
}

void nMItem::Reset()
{
    m_event->OnReset(this);
    ResetBody();
}

void nMItem::RecordLocation()
{
    nItem* item = GetItem();
    if (!item)
        return;
    nMatrix4::Multiply(m_recordedLocation, item->GetLocalMatrix(),
                       nMatrix4::InverseTransform(item->GetOffsetMatrix()));
    m_locationRecorded = true;
}

void nMItem::SetRecordedLocation(const nMatrix4& location)
{
    m_recordedLocation = location;
    m_locationRecorded = true;
}

void nMItem::RestoreLocation()
{
    nItem* item = GetItem();
    if (!item || !m_locationRecorded)
        return;
    // The record is the local matrix without its offset: the offset goes
    // back on before the matrix becomes local again, so decomposing it (which
    // takes the offset off) gives the recorded components.
    nMatrix4 local;
    nMatrix4::Multiply(local, m_recordedLocation, item->GetOffsetMatrix());
    item->SetTransformMatrix(local, true, false);
}

bool nMItem::ExecuteItemCommand(int32_t code, const float parameters[3], float slice, float remaining, float duration)
{
    nItem* item = GetItem();
    const nVector target(parameters[0], parameters[1], parameters[2]);
    const float f = remaining > 0.0f ? std::min(slice / remaining, 1.0f) : 1.0f;
    switch (code)
    {
    case CommandToPosition:
    case CommandOffsetPosition:
    case CommandToScale:
    case CommandToRotation:
    case CommandToOffset:
        if (!item)
            return true;
        break;
    case CommandToAlpha:
        if (item)
        {
            const float opacity = item->GetOpacity();
            item->SetOpacity(std::clamp(opacity + (parameters[0] - opacity) * f, 0.0f, 1.0f));
        }
        return true;
    default:
        return false;
    }
    switch (code)
    {
    case CommandToPosition:
    {
        nVector p = item->GetPosition();
        p += (target - p) * f;
        p.w = 1.0f;
        item->SetPosition(p);
        break;
    }
    case CommandOffsetPosition:
    {
        nVector p = item->GetPosition();
        p += target * (duration > 0.0f ? slice / duration : 1.0f);
        item->SetPosition(p);
        break;
    }
    case CommandToOffset:
    {
        nMatrix4 offset = item->GetOffsetMatrix();
        const nVector t = offset.GetColumn(3);
        offset.SetColumn(3, nVector(t.x + (target.x - t.x) * f, t.y + (target.y - t.y) * f,
                                    t.z + (target.z - t.z) * f, offset.m[15]));
        item->SetOffsetMatrix(offset);
        break;
    }
    case CommandToScale:
    {
        nVector s = item->GetScale();
        s += (target - s) * f;
        item->SetScale(s);
        break;
    }
    case CommandToRotation:
    {
        nVector r = item->GetRotation();
        r += (target * kDegreesToRadians - r) * f;
        item->SetRotation(r);
        break;
    }
    default:
        break;
    }
    return true;
}

void nMItem::UpdateCommandList(float)
{
}

void nMItem::SetupBody(nPhysicWorld*)
{
}

void nMItem::ResetBody()
{
}
