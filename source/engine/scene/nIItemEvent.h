#pragma once

class nMItem;
struct nPhysicContact;

// How the scene, the triggers and the physics notify an item. Every
// notification of this base does nothing; the script runtime installs one
// that calls the item's scripts.
class nIItemEvent
{
public:
    virtual void OnSetup(nMItem*) {}
    virtual void OnSetupDone(nMItem*) {}
    virtual void OnReset(nMItem*) {}
    virtual void OnActivate(nMItem*, bool /*active*/) {}
    virtual void OnPhysicStep(nMItem*, bool /*before*/) {}
    // A trigger's notifications: another item entered or left it.
    virtual void OnItemEnter(nMItem*, nMItem* /*entered*/) {}
    virtual void OnItemExit(nMItem*, nMItem* /*left*/) {}
    // An item's notifications about the triggers it meets.
    virtual void OnEnterTrigger(nMItem*, nMItem* /*trigger*/) {}
    virtual void OnTrigger(nMItem*, nMItem* /*trigger*/) {}
    virtual void OnExitTrigger(nMItem*, nMItem* /*trigger*/) {}
    virtual void OnUpdate(nMItem*) {}
    virtual void OnDelete(nMItem*) {}
    virtual void OnRenderDone(nMItem*) {}
    virtual void OnRenderUser(nMItem*) {}
    // Asks for the memory the item's next notification will read, ahead of a
    // walk over many items reaching it, in kPrefetchStages steps: stage s
    // comes kPrefetchStages - s items before the item. Each stage reads only
    // what the stage before asked for.
    static constexpr int kPrefetchStages = 3;
    virtual void Prefetch(const nMItem*, int /*stage*/) {}
    // False only when OnRenderUser would do nothing for the item as it now
    // stands: a scene whose items all answer false skips their walk.
    virtual bool HasRenderUser(nMItem*) { return true; }
    virtual void OnCollision(nMItem*, nMItem* /*other*/, const nPhysicContact* /*contact*/) {}
    virtual ~nIItemEvent() = default;
};
