// The scene's side of the physics: bodies made, placed, switched and
// released with their items, and the world's callback around each sub-step.
#include <cmath>
#include <vector>

#include "core/Log.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicWorld.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"

// What the world calls during Step; bound to one scene.
class nScenePhysicsCallback : public nIPhysicWorld
{
public:
    explicit nScenePhysicsCallback(nScene* scene) : m_scene(scene) {}
    void OnStep(float step, bool before) override { m_scene->OnPhysicStep(step, before); }

private:
    nScene* m_scene; // not owned: the scene owns this callback
};

bool nScene::SetPhysicWorld(nPhysicWorld* world)
{
    DeleteContent(false);
    if (world != m_physicWorld)
    {
        if (m_physicWorld)
            m_physicWorld->tickListener = nullptr;
        m_physicWorld = world;
    }
    if (!world)
        return true;
    if (!world->Open())
        return false;
    if (!m_physicsCallback.Get())
        m_physicsCallback = new nScenePhysicsCallback(this);
    world->tickListener = m_physicsCallback.Get();
    return true;
}

bool nScene::SetPhysicFrequency(float frequency)
{
    if (!m_physicWorld)
        return false;
    // Zero, negative or unbounded rates would give a step the world
    // cannot take.
    if (!std::isfinite(frequency) || frequency <= 0.0f || !std::isfinite(1.0f / frequency))
    {
        Bv::Log::Warning() << "Invalid physics frequency " << frequency << ".\n";
        return false;
    }
    m_physicWorld->fixedStep = 1.0f / frequency;
    return true;
}

void nScene::BindBody(nMItem* item)
{
    if (!m_physicWorld || !item->GetItem())
        return;
    nPhysicItem* body = m_physicWorld->CreateItem();
    if (nPhysicItem* old = item->GetPhysicItem(); old && old->owner == item)
        old->owner = nullptr;
    item->SetPhysicItem(body);
    if (body)
        body->owner = item;
}

void nScene::ReleaseBody(nMItem* item)
{
    // A constraint may keep the body alive: it must not name a dead owner
    // in the contacts of later steps.
    if (nPhysicItem* body = item->GetPhysicItem(); body && body->owner == item)
        body->owner = nullptr;
    item->SetPhysicItem(nullptr);
}

void nScene::SetBodyActive(nMItem* item, bool active)
{
    if (nPhysicItem* body = item->GetPhysicItem())
        body->SetActive(active);
}

void nScene::StepPhysics(float dt)
{
    if (!m_physicWorld)
        return;
    m_inPhysicsStep = true;
    m_physicWorld->Step(dt);
    m_inPhysicsStep = false;
    // Requests made by handlers during the step, now that no body is in use.
    if (m_deleteContentAfterStep)
    {
        m_deleteContentAfterStep = false;
        const bool keepScripts = m_keepScriptsAfterStep;
        m_keepScriptsAfterStep = true;
        m_flushAfterStep = false;
        DeleteContent(keepScripts);
    }
    if (m_flushAfterStep)
    {
        m_flushAfterStep = false;
        FlushDeletionQueue();
    }
}

void nScene::SyncPhysics()
{
    ActiveLoop loop(*this);
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        nMItem* item = m_active[i];
        if (!item || !item->GetPhysicItem())
            continue;
        nPhysicItem* body = item->GetPhysicItem();
        nItem* part = item->GetItem();
        switch (item->GetPhysicDesc().mode)
        {
        case nPhysicMode::Static:
        case nPhysicMode::Kinematic:
            if (part)
                body->SetMotionStateMatrix(part->GetMatrix());
            break;
        case nPhysicMode::Dynamic:
        case nPhysicMode::Character:
        case nPhysicMode::Vehicle:
        {
            nMatrix4 matrix;
            body->GetMotionStateMatrix(matrix);
            body->SetMotionStateMatrix(matrix);
            if (part)
                part->SetMatrix(matrix);
            break;
        }
        default:
            break;
        }
    }
}

void nScene::OnPhysicStep(float /*step*/, bool before)
{
    if (before)
    {
        SyncPhysics();
        m_event->OnPhysicStep(this, true);
        ActiveLoop loop(*this);
        for (size_t i = 0; i < m_active.size(); ++i)
        {
            nMItem* item = m_active[i];
            if (!item)
                continue;
            const bool hasBody = item->GetPhysicItem() && item->GetPhysicDesc().mode != nPhysicMode::None;
            if (item->GetItemType() != nMItem::ItemTypeInstance && !hasBody)
                continue;
            item->GetEvent()->OnPhysicStep(item, true);
        }
        return;
    }
    if (!m_physicWorld)
        return;
    const uint32_t count = m_physicWorld->GetContactCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        nPhysicContact contact;
        if (!m_physicWorld->GetContact(i, contact) || !contact.itemA || !contact.itemB)
            continue;
        // Owners are cleared when their items leave: a contact of a body
        // whose item is gone names nobody and is skipped.
        nMItem* a = static_cast<nMItem*>(contact.itemA->owner);
        nMItem* b = static_cast<nMItem*>(contact.itemB->owner);
        if (!a || !b)
            continue;
        nSharedPtr<nMItem> holdA(a);
        nSharedPtr<nMItem> holdB(b);
        a->GetEvent()->OnCollision(a, b, &contact);
        // A handler may have deleted b (or a) at once.
        if (a->m_scene == this && b->m_scene == this)
            b->GetEvent()->OnCollision(b, a, &contact);
    }
}
