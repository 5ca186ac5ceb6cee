/*
 * A scene test builds its own items, events and a world from these fakes, all appending to the
 * same Journal so that a test can compare the order of calls. RecordingEvent writes one line per
 * notification and then runs the hook keyed by that same line. FakeItem installs such an event
 * over its own hooks map, and FakeTrigger's volume turns inside and outside calls into events on
 * both the item and the trigger. FakeWorld hands out FakeBody objects, and on each Step it calls
 * its tick listener around every sub-step while it moves the falling bodies.
 */
#pragma once
// Fakes of the scene suite: kinds of managed items, events and listeners that
// write what happens into one shared journal, a VM that records
// invalidations, and a physics world that steps bodies by a script.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../support/NullScriptVM.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicWorld.h"
#include "scene/nGroup.h"
#include "scene/nISceneEvent.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/nTrigger.h"
#include "video/nRenderable.h"

namespace scenetest {

// What happened, in order, one line per event.
using Journal = std::vector<std::string>;

// Gives "null" for a missing item and "" for an unnamed one, otherwise the name's text, so a line
// for an unnamed item ends with a bare space, as in "OnSetup ".
inline std::string NameOf(const nMItem* item)
{
    return item ? std::string(item->GetName().IsEmpty() ? "" : item->GetName().GetText()) : std::string("null");
}

// Has empty bounds and draws nothing; Submit reports 0 for every call.
class FakeRenderable : public nRenderable
{
public:
    void GetBounds(nMinMax&) override {}
    int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack&, bool, bool) override { return 0; }
};

// Records every notification; a hook per event name lets a test act inside
// one (deleting, flushing, (de)activating, adding).
class RecordingEvent : public nIItemEvent
{
public:
    // The journal is held by reference and must outlive the event. The hooks map may be null,
    // which is how FakeTrigger turns hooks off.
    RecordingEvent(Journal& journal, std::map<std::string, std::function<void(nMItem*)>>* hooks)
        : m_journal(journal), m_hooks(hooks)
    {
    }
    void OnSetup(nMItem* i) override { Note("OnSetup", i); }
    void OnSetupDone(nMItem* i) override { Note("OnSetupDone", i); }
    void OnReset(nMItem* i) override { Note("OnReset", i); }
    // Writes the flag into the line, so a hook for an activation is keyed "OnActivate 1 door" and
    // one for a deactivation "OnActivate 0 door".
    void OnActivate(nMItem* i, bool active) override { Note(active ? "OnActivate 1" : "OnActivate 0", i); }
    void OnPhysicStep(nMItem* i, bool) override { Note("OnPhysicStep", i); }
    void OnItemEnter(nMItem* i, nMItem* o) override { Note("OnItemEnter " + NameOf(o), i); }
    void OnItemExit(nMItem* i, nMItem* o) override { Note("OnItemExit " + NameOf(o), i); }
    void OnEnterTrigger(nMItem* i, nMItem* t) override { Note("OnEnterTrigger " + NameOf(t), i); }
    void OnTrigger(nMItem* i, nMItem* t) override { Note("OnTrigger " + NameOf(t), i); }
    void OnExitTrigger(nMItem* i, nMItem* t) override { Note("OnExitTrigger " + NameOf(t), i); }
    void OnUpdate(nMItem* i) override { Note("OnUpdate", i); }
    void OnDelete(nMItem* i) override { Note("OnDelete", i); }
    void OnCollision(nMItem* i, nMItem* o, const nPhysicContact*) override { Note("OnCollision " + NameOf(o), i); }

private:
    // Pushes the line before running its hook, so any lines the hook causes come after it in the
    // journal. The lookup key is that exact line, event name plus item name, and a hook on
    // "OnDelete crate" fires only for the item named crate.
    void Note(const std::string& what, nMItem* item)
    {
        m_journal.push_back(what + " " + NameOf(item));
        if (!m_hooks)
            return;
        auto hook = m_hooks->find(what + " " + NameOf(item));
        // A key mapped to an empty std::function is skipped rather than called.
        if (hook != m_hooks->end() && hook->second)
            hook->second(item);
    }

    Journal& m_journal;
    std::map<std::string, std::function<void(nMItem*)>>* m_hooks;
};

// A managed item of any type with a plain item part (none for constraints).
class FakeItem : public nMItem
{
public:
    // Only objects and emitters get a renderable. The part's owner is set to this item, which is
    // what ClearSkinBone and the trigger volume read back through GetOwner. Without a journal no
    // event is installed and UpdateSkin and ClearSkinBone write nothing.
    FakeItem(ItemType type, const char* name, Journal* journal = nullptr)
    {
        SetItemType(type);
        SetName(name);
        m_part.SetOwner(this);
        if (type == ItemTypeObject || type == ItemTypeEmitter)
            m_renderable = new FakeRenderable;
        if (journal)
            SetEvent(new RecordingEvent(*journal, &hooks));
        m_journal = journal;
    }
    // If a test points alive at a flag, the flag turns false here, so the test can tell whether
    // the scene deleted this item.
    ~FakeItem() override
    {
        delete m_renderable;
        if (alive)
            *alive = false;
    }
    // Constraints expose no item part, so any code that asks for one gets null.
    nItem* GetItem() override { return GetItemType() == ItemTypeConstraint ? nullptr : &m_part; }
    nRenderable* GetRenderable() override { return m_renderable; }
    nGroup* GetInstancedGroup() override { return instanced.Get(); }
    void UpdateSkin() override
    {
        if (m_journal)
            m_journal->push_back("UpdateSkin " + NameOf(this));
    }
    // Every fake object counts as skinned, so a leaving bone is offered to
    // each of them.
    bool IsSkinned() const override { return GetItemType() == ItemTypeObject; }
    void ClearSkinBone(nItem* bone) override
    {
        // A bone without an owning item is skipped, since its line would have no name to show.
        if (m_journal && bone->GetOwner())
            m_journal->push_back("ClearSkinBone " + NameOf(this) + " " + NameOf(bone->GetOwner()));
    }
    // Copies bounds into out even when hasBounds is false; the caller must rely only on the return
    // value.
    bool GetGeometryBounds(nMinMax& out) override
    {
        out = bounds;
        return hasBounds;
    }
    // The copy form: just the name and position, enough to see a copy read.
    nMetaTag* ToMetaTag() override;
    bool FromMetaTag(const nMetaTag* tag) override;

    std::map<std::string, std::function<void(nMItem*)>> hooks;
    nSharedPtr<nGroup> instanced;
    bool* alive = nullptr;
    bool hasBounds = false;
    nMinMax bounds;

private:
    nItem m_part;
    nRenderable* m_renderable = nullptr;
    Journal* m_journal = nullptr;
};

// A trigger kind: its volume raises the events on both items, as the
// managed trigger's proxy does.
class FakeTrigger : public nMItem
{
public:
    // m_volume is constructed from a reference to this trigger before the body runs. Its event has
    // no hooks map, so a test cannot act inside a trigger's own events.
    FakeTrigger(const char* name, Journal* journal = nullptr) : m_volume(*this)
    {
        SetItemType(ItemTypeTrigger);
        SetName(name);
        m_volume.SetOwner(this);
        if (journal)
            SetEvent(new RecordingEvent(*journal, nullptr));
    }
    nItem* GetItem() override { return &m_volume; }
    nTrigger* GetTrigger() override { return &m_volume; }

private:
    class Volume : public nTrigger
    {
    public:
        explicit Volume(FakeTrigger& owner) : m_owner(owner) {}
        // On entry the item gets OnTrigger, then the base class records the entry, then the item
        // gets OnEnterTrigger and the trigger OnItemEnter, in that journal order. The item's owner
        // must have an event installed, because GetEvent is used unchecked.
        void ItemInside(nItem* item) override
        {
            nMItem* m = item->GetOwner();
            m->GetEvent()->OnTrigger(m, &m_owner);
            nTrigger::ItemInside(item);
            m->GetEvent()->OnEnterTrigger(m, &m_owner);
            m_owner.GetEvent()->OnItemEnter(&m_owner, m);
        }
        // Both exit events are raised while the item still counts as inside, and only then does
        // the base class remove it.
        void ItemOutside(nItem* item) override
        {
            nMItem* m = item->GetOwner();
            m->GetEvent()->OnExitTrigger(m, &m_owner);
            m_owner.GetEvent()->OnItemExit(&m_owner, m);
            nTrigger::ItemOutside(item);
        }

    private:
        FakeTrigger& m_owner;
    };

    Volume m_volume;
};

class RecordingSceneEvent : public nISceneEvent
{
public:
    explicit RecordingSceneEvent(Journal& journal) : m_journal(journal) {}
    void OnDelete(nScene*) override { Note("Scene OnDelete"); }
    void OnUpdate(nScene*) override { Note("Scene OnUpdate"); }
    void OnPhysicStep(nScene*, bool) override { Note("Scene OnPhysicStep"); }

    std::map<std::string, std::function<void()>> hooks;

private:
    // Unlike RecordingEvent, hooks here are keyed by the bare line, such as "Scene OnUpdate", with
    // no item name.
    void Note(const std::string& what)
    {
        m_journal.push_back(what);
        auto hook = hooks.find(what);
        if (hook != hooks.end() && hook->second)
            hook->second();
    }
    Journal& m_journal;
};

// Registers itself for its lifetime and writes "msg N name".
class RecordingListener : public nSceneListener
{
public:
    explicit RecordingListener(Journal& journal) : m_journal(journal) { nScene::GetBroadcaster().AddListener(this); }
    ~RecordingListener() override { nScene::GetBroadcaster().RemoveListener(this); }
    // The message is written as its integer value, and non-null data is read as an nMItem, giving
    // a line such as "msg 3 crate"; null data ends the line after the number.
    void OnSceneMessage(nSceneMessage message, nScene*, void* data) override
    {
        m_journal.push_back("msg " + std::to_string(int(message)) +
                            (data ? " " + NameOf(static_cast<nMItem*>(data)) : std::string()));
    }

private:
    Journal& m_journal;
};

class RecordingVM : public zztest::NullScriptVM
{
public:
    explicit RecordingVM(Journal& journal) : m_journal(journal) {}
    // count is checked before names[object] is read, so an unregistered object is written as
    // "Invalidate ?" and never added to the map.
    int32_t InvalidateObject(const void* object) override
    {
        m_journal.push_back(names.count(object) ? "Invalidate " + names[object] : "Invalidate ?");
        return 0;
    }
    std::map<const void*, std::string> names;

private:
    Journal& m_journal;
};

// A body that remembers its matrix and activity; the world moves it.
class FakeBody : public nPhysicItem
{
public:
    void SetCollisionGroup(int32_t) override {}
    void SetCollisionMask(int32_t) override {}
    void SetLinearFactor(const nVector&) override {}
    void SetAngularFactor(const nVector&) override {}
    void SetScale(const nVector&) override {}
    nVector GetScale() override { return nVector(1, 1, 1); }
    void SetGravity(const nVector&) override {}
    nVector GetGravity() override { return nVector(); }
    void ApplyImpulse(const nVector&, const nVector*) override {}
    void ApplyForce(const nVector&, const nVector*) override {}
    void ApplyTorque(const nVector&) override {}
    void SetAngularVelocity(const nVector&) override {}
    nVector GetAngularVelocity() override { return nVector(); }
    void SetLinearVelocity(const nVector& v) override { velocity = v; }
    nVector GetLinearVelocity() override { return velocity; }
    nVector GetLocalPointVelocity(const nVector&) override { return nVector(); }
    nVector GetWorldPointVelocity(const nVector&) override { return nVector(); }
    void SetLinearDamping(float) override {}
    float GetLinearDamping() override { return 1.0f; }
    void SetAngularDamping(float) override {}
    float GetAngularDamping() override { return 1.0f; }
    nVector GetCenterOfMass() override { return nVector(); }
    void VehicleSetForce(float, uint32_t) override {}
    void VehicleSetBrake(float, uint32_t) override {}
    void VehicleSetSteering(float, uint32_t) override {}
    void VehicleSetFriction(float, uint32_t) override {}
    nMatrix4 VehicleGetWheelMatrix(uint32_t) override { return nMatrix4(); }
    void CharacterSetRotationMatrix(const nMatrix4&) override {}
    void CharacterSetVelocity(const nVector&) override {}
    void GetMotionStateMatrix(nMatrix4& out) override { out = matrix; }
    void SetMotionStateMatrix(const nMatrix4& m) override { matrix = m; }
    // Copies the stored matrix into out and returns out's address, not the body's own matrix.
    nMatrix4* GetTransform(nMatrix4& out) override
    {
        out = matrix;
        return &out;
    }
    void SetTransform(const nMatrix4& m) override { matrix = m; }
    void Sleep(bool) override {}
    bool IsSleeping() override { return false; }
    void SetActive(bool a) override { active = a; }
    bool IsActive() override { return active; }
    // Clears only the velocity; the matrix and the active flag stay as they were.
    void Reset() override { velocity = nVector(); }
    // Marks the body as created and always reports success.
    bool Create(const nPhysicItemDesc&, nPhysicWorld*) override { return created = true; }
    void Destroy() override {}
    int32_t GetCollisionGroup() override { return 1; }
    int32_t GetCollisionMask() override { return 1; }

    nMatrix4 matrix;
    nVector velocity;
    bool active = true;
    bool created = false;
};

// Steps in fixed sub-steps, calling its listener around each; dynamic bodies
// fall by their velocity, and the contacts are the test's.
class FakeWorld : public nPhysicWorld
{
public:
    explicit FakeWorld(Journal* journal = nullptr) : m_journal(journal) {}
    nPhysicItem* CreateItem() override
    {
        FakeBody* body = new FakeBody;
        bodies.push_back(body);
        return body;
    }
    nPhysicConstraint* CreateConstraint() override { return nullptr; }
    void ClearShapeCache() override {}
    // A test sets openOk to false to make the world fail to open.
    bool Open() override { return openOk; }
    void Close() override {}
    bool RayCast(const nVector&, const nVector&, nPhysicRayHit&, uint16_t, int32_t, float) override { return false; }
    uint32_t GetContactCount() override { return uint32_t(contacts.size()); }
    // An index past the end returns false and leaves out unchanged.
    bool GetContact(uint32_t index, nPhysicContact& out) override
    {
        if (index >= contacts.size())
            return false;
        out = contacts[index];
        return true;
    }
    // dt is ignored, and every call runs exactly substeps sub-steps. With substeps 2 and fall 0.5,
    // one Step makes four OnStep calls, each using fixedStep with true before the move and false
    // after it. It also lowers entry 7 of each falling body's matrix by 1.0 in all.
    void Step(float dt) override
    {
        if (m_journal)
            m_journal->push_back("Step");
        for (int i = 0; i < substeps; ++i)
        {
            if (tickListener)
                tickListener->OnStep(fixedStep, true);
            for (FakeBody* body : falling)
                body->matrix.m[7] -= fall;
            if (tickListener)
                tickListener->OnStep(fixedStep, false);
        }
        (void)dt;
    }

    // Only bodies that a test also adds to falling are moved by Step.
    std::vector<FakeBody*> bodies; // not owned: their items hold them
    std::vector<FakeBody*> falling;
    std::vector<nPhysicContact> contacts;
    float fall = 0.0f;
    int substeps = 2;
    bool openOk = true;

private:
    Journal* m_journal;
};

} // namespace scenetest
