#include "scene/nMItem.h"

#include <algorithm>
#include <utility>

#include "physics/nPhysicWorld.h"
#include "scene/ace/nItemACEManager.h"
#include "scene/nItem.h"
#include "scene/nItemAutomatedPropertyProvider.h"
#include "scene/nScene.h"

nMItem::nMItem() = default;

nMItem::~nMItem()
{
    // A body that outlives its item (a constraint still holds it) must not
    // name a dead owner in its contacts.
    if (m_physicItem.Get() && m_physicItem->owner == this)
        m_physicItem->owner = nullptr;
}

void nMItem::NoteSkinned()
{
    if (m_scene)
        m_scene->NoteSkinned(this);
}

void nMItem::SetUid(int32_t uid)
{
    if (m_scene)
        m_scene->UnindexItem(this);
    m_uid = uid;
    if (m_scene)
        m_scene->IndexItem(this);
}

void nMItem::SetName(const nString& name)
{
    if (m_scene)
        m_scene->UnindexItem(this);
    m_name = name;
    if (m_scene)
        m_scene->IndexItem(this);
}

void nMItem::SetName(nString&& name)
{
    if (m_scene)
        m_scene->UnindexItem(this);
    m_name = std::move(name);
    if (m_scene)
        m_scene->IndexItem(this);
}

void nMItem::SetEvent(nIItemEvent* event)
{
    m_event = event ? event : &m_defaultEvent;
    m_ownedEvent = event;
}

void nMItem::Update(float dt)
{
    // Most items play nothing and run no list: they leave after two tests.
    if (m_motionPlayer.HasSources())
        m_motionPlayer.Blend(dt);
    if (IsDone() && !GetCurrent())
        return;
    // The command set is built on first use.
    GetItemACEManager();
    nACEUnit::Update(dt);
}

bool nMItem::Execute(nACECommand* command, float slice)
{
    if (command && nItemACEManager::Execute(*this, *command, slice))
        return true;
    return nACEUnit::Execute(command, slice);
}

const nMatrix4& nMItem::GetPhysicOwnerMatrix()
{
    nItem* item = GetItem();
    return item ? item->GetMatrix() : nMatrix4::IdentityMatrix;
}

void nMItem::GivePlayerProvider()
{
    nItem* item = GetItem();
    if (!m_motionPlayer.GetPropertyProvider() && item)
        m_motionPlayer.SetPropertyProvider(new nItemAutomatedPropertyProvider(item));
}

nAutomationSource* nMItem::StartMotion(const char* name, nAutomationSourceGroup* group, bool onTop, float fadeTime)
{
    // Items a scene file left unset-up have no provider yet; a motion
    // started on them must still reach their properties.
    GivePlayerProvider();
    return m_motionPlayer.StartMotion(name, group, onTop, fadeTime);
}

void nMItem::Setup(nPhysicWorld* world)
{
    m_event->OnSetup(this);
    GivePlayerProvider();
    nItem* item = GetItem();
    if (world && m_physicItem.Get())
    {
        // Heightfield shapes of terrains are filled by the terrain kind
        // before it calls this set-up.
        if (item)
            m_physicItem->SetScale(item->GetScale());
        m_physicItem->Create(m_physicDesc, world);
    }
    m_event->OnSetupDone(this);
}

void nMItem::Reset()
{
    // The handler may take the item out of its scene (its body goes with
    // it); whoever calls keeps the item alive across the event.
    nScene* scene = m_scene;
    m_event->OnReset(this);
    if (m_scene != scene)
        return;
    nItem* item = GetItem();
    if (m_physicItem.Get() && item)
    {
        m_physicItem->Reset();
        m_physicItem->SetTransform(item->GetMatrix());
    }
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

nVector nMItem::GetACEPosition() const
{
    nItem* item = Part();
    return item ? item->GetPosition() : nVector();
}

void nMItem::SetACEPosition(const nVector& position)
{
    if (nItem* item = Part())
        item->SetPosition(position);
}

nVector nMItem::GetACEOffset() const
{
    nItem* item = Part();
    return item ? item->GetOffsetMatrix().GetColumn(3) : nVector();
}

void nMItem::SetACEOffset(const nVector& offset)
{
    nItem* item = Part();
    if (!item)
        return;
    nMatrix4 matrix = item->GetOffsetMatrix();
    matrix.m[3] = offset.x;
    matrix.m[7] = offset.y;
    matrix.m[11] = offset.z;
    item->SetOffsetMatrix(matrix);
}

nVector nMItem::GetACEScale() const
{
    nItem* item = Part();
    return item ? item->GetScale() : nVector(1.0f, 1.0f, 1.0f, 1.0f);
}

void nMItem::SetACEScale(const nVector& scale)
{
    if (nItem* item = Part())
        item->SetScale(scale);
}

nVector nMItem::GetACERotation() const
{
    nItem* item = Part();
    return item ? item->GetRotation() : nVector();
}

void nMItem::SetACERotation(const nVector& angles)
{
    if (nItem* item = Part())
        item->SetRotation(angles);
}

float nMItem::GetACEOpacity() const
{
    nItem* item = Part();
    return item ? item->GetOpacity() : 1.0f;
}

void nMItem::SetACEOpacity(float opacity)
{
    if (nItem* item = Part())
        item->SetOpacity(std::clamp(opacity, 0.0f, 1.0f));
}

const nString& nMItem::GetTemplate() const
{
    static const nString none;
    return none;
}
