// One frame of a scene. Every loop over the active items reads the array
// afresh at each step (items added by handlers are visited too) and skips
// slots emptied meanwhile; an item leaving the array keeps the array's
// reference until the outermost loop ends, so the item being called stays
// alive whatever its handlers delete.
#include <algorithm>
#include <cmath>

#include "core/Clock.h"
#include "core/TimeSource.h"
#include "scene/nIItemEvent.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"

namespace {

// Items lie a page or more apart, so the hardware sees no pattern to fetch
// ahead: the loops over the active array ask for the item some slots ahead
// while they work on this one. The lines are those the loop reads.
constexpr size_t kAhead = 6;
// A whole part: the matrix loop reads its flags, components and matrices.
constexpr size_t kPartLines = sizeof(nItem) / 64;
constexpr size_t kItemLines = sizeof(nMItem) / 64;
// The objects an item's event handler reads next, fetched once the item is in.
constexpr size_t kEventAhead = 4;

void Prefetch(const void* at, size_t lines)
{
    const char* bytes = static_cast<const char*>(at);
    for (size_t line = 0; line < lines; ++line)
        __builtin_prefetch(bytes + 64 * line);
}

// total += now - mark; mark = now.
void AddElapsed(Bv::Time& total, Bv::Time& mark)
{
    Bv::Time now;
    Bv::TimeSource::GetTime(now);
    total += now - mark;
    mark = now;
}

} // namespace

void nScene::Update()
{
    ++m_updateDepth;
    UpdateFrame();
    --m_updateDepth;
    if (m_updateDepth == 0 && m_flushAfterUpdate)
    {
        m_flushAfterUpdate = false;
        FlushDeletionQueue();
    }
}

void nScene::FlushDeletionQueueAfterUpdate()
{
    if (m_updateDepth > 0)
        m_flushAfterUpdate = true;
    else
        FlushDeletionQueue();
}

void nScene::UpdateFrame()
{
    Bv::TimeSource::GetTime(m_evaluateMark);
    FlushDeletionQueue();
    FlushActivationQueues();
    // A clock shared with the project or another scene is advanced by its
    // other holder, so every scene on it sees the same step.
    if (m_clock->GetRefCount() == 1)
        m_clock->Update();
    const float dt = float(m_clock->GetDeltaTicks()) / float(Bv::TimeSource::GetTickFrequency());

    ActiveLoop loop(*this);
    for (size_t i = 0; i < m_activeParts.size(); ++i)
    {
        if (i + kAhead < m_activeParts.size() && m_activeParts[i + kAhead])
            Prefetch(m_activeParts[i + kAhead], kPartLines);
        nItem* part = m_activeParts[i];
        if (!part)
            continue;
        part->Update();
        part->SetPreviousMatrix(part->PeekMatrix());
    }
    UpdateTriggers();
    if (m_physicWorld)
    {
        StepPhysics(dt);
        SyncPhysics();
    }

    Bv::TimeSource::GetTime(m_itemEvaluationMark);
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        if (i + kAhead < m_active.size() && m_active[i + kAhead])
        {
            // The command list's state, the flags, the player; the part's
            // flags, world and inverse.
            const nMItem* ahead = m_active[i + kAhead];
            Prefetch(ahead, 1);
            Prefetch(&ahead->m_flags, 1);
            Prefetch(&ahead->m_motionPlayer, 2);
            if (const nItem* part = m_activeParts[i + kAhead])
            {
                Prefetch(part, 1);
                Prefetch(&part->PeekMatrix(), 3);
            }
        }
        if (nMItem* item = m_active[i])
        {
            UpdateItem(item, dt);
        }
    }
    // Only objects that have had a skin have one to update: the others are
    // not visited. The skinned go in array order, as the item loops do.
    m_skinOrder.clear();
    for (nMItem* item : m_skinned)
    {
        if (item->m_activeIndex >= 0 && item->GetItemType() == nMItem::ItemTypeObject)
            m_skinOrder.push_back(item);
    }
    std::sort(m_skinOrder.begin(), m_skinOrder.end(),
              [](const nMItem* a, const nMItem* b) { return a->m_activeIndex < b->m_activeIndex; });
    for (nMItem* item : m_skinOrder)
    {
        if (item->m_activeIndex >= 0)
            item->UpdateSkin();
    }
    AddElapsed(m_itemEvaluationTotal, m_itemEvaluationMark);

    m_event->OnUpdate(this);
    m_event->RunItemEvents(this, [](void* context) {
        nScene& scene = *static_cast<nScene*>(context);
        for (size_t i = 0; i < scene.m_active.size(); ++i)
        {
            // Every item: the handler pointer, and the do-nothing handler
            // beside it. An item with a handler of its own: the handler reads
            // the item, then its event and scripted objects, each a miss of
            // its own, so those are fetched a few slots later, once the
            // pointer is in.
            if (i + kAhead < scene.m_active.size() && scene.m_active[i + kAhead])
                Prefetch(&scene.m_active[i + kAhead]->m_event, 1);
            if (i + kEventAhead < scene.m_active.size())
                if (const nMItem* next = scene.m_active[i + kEventAhead]; next && next->HasEventHandler())
                {
                    Prefetch(next, kItemLines);
                    __builtin_prefetch(next->GetEvent());
                    __builtin_prefetch(next->GetScriptedObject());
                }
            // Then what the event handler reads from those, step by step.
            constexpr size_t stages = size_t(nIItemEvent::kPrefetchStages);
            for (size_t stage = 0; stage < stages; ++stage)
                if (i + stages - stage < scene.m_active.size())
                    if (const nMItem* next = scene.m_active[i + stages - stage];
                        next && next->HasEventHandler())
                        next->GetEvent()->Prefetch(next, int(stage));
            if (nMItem* item = scene.m_active[i])
            {
                item->GetEvent()->OnUpdate(item);
            }
        }
    }, this);
    if (m_uiScene.Get())
        m_uiScene->Update();
    AddElapsed(m_evaluateTotal, m_evaluateMark);
}

void nScene::UpdateItem(nMItem* item, float dt)
{
    item->Update(dt);
    nItem* part = item->GetItem();
    if (!part)
        return;
    if (item->HasFlag(nMItem::ItemFlagBillboard))
    {
        nItem* parent = part->GetParent();
        nVector position = part->GetPosition();
        nVector scale = part->GetScale();
        if (parent)
        {
            parent->Update();
            position = nMatrix4::TransformPoint(parent->PeekMatrix(), nVector(position.x, position.y, position.z));
            const nVector& parentScale = parent->GetScale();
            scale = nVector(scale.x * parentScale.x, scale.y * parentScale.y, scale.z * parentScale.z);
        }
        nMatrix3 camera;
        if (m_currentCamera)
            camera = nMatrix3::FromMatrix4(m_currentCamera->GetMatrix());
        nMatrix3 rotation;
        nMatrix3::Multiply(rotation, camera, nMatrix3::RotationZ(part->GetRotation().z));
        part->SetTransformMatrix(nMatrix4::Compose(position, rotation, scale), false, true);
    }
    part->Update();
    part->UpdateInverseMatrix();
}
