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
    // False only when OnRenderUser would do nothing for the item as it now
    // stands: a scene whose items all answer false skips their walk.
    virtual bool HasRenderUser(nMItem*) { return true; }
    virtual void OnCollision(nMItem*, nMItem* /*other*/, const nPhysicContact* /*contact*/) {}
    virtual ~nIItemEvent() = default;
};
