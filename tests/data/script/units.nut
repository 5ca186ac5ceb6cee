// Script classes for unit and event tests: each call is noted in "calls".
if (!("calls" in getroottable()))
    calls <- [];

class Recorder
{
    tag = "?";
    scale = 0.0;
    enabled = false;

    function Note(text) { calls.push(tag + "." + text); }
    function OnSetup(owner) { Note("OnSetup " + owner.type()); }
    function OnSetupDone(owner) { Note("OnSetupDone"); }
    function OnDelete(owner) { Note("OnDelete"); }
    function OnReset(owner) { Note("OnReset"); }
    function OnRender(owner) { Note("OnRender"); }
    function OnRenderUser(owner) { Note("OnRenderUser"); }
    function OnUpdate(owner) { Note("OnUpdate " + owner.type()); if ("hook" in getroottable() && hook != null) hook(this); }
    function OnPhysicStep(owner, flag) { Note("OnPhysicStep " + flag); }
    function OnActivate(owner, state) { Note("OnActivate " + state); }
    function OnItemEnter(owner, item) { Note("OnItemEnter " + ObjectIsSame(item, g_other)); }
    function OnEnterTrigger(owner, trigger) { Note("OnEnterTrigger " + ObjectIsSame(trigger, g_other)); }
    function OnTrigger(owner, trigger) { Note("OnTrigger " + trigger.type()); }
    function OnCollisionEx(owner, other, contact, flag)
    {
        Note("OnCollisionEx " + contact.count + " " + contact.p.len() + " " + contact.n.len() + " " +
             contact.p[0].x + " " + contact.n[contact.count - 1].z + " " + flag + " " + ObjectIsSame(other, g_other));
    }
    function OnCollision(owner, other) { Note("OnCollision " + ObjectIsSame(other, g_other)); }
}

// No methods at all: events skip it.
class Quiet
{
    tag = "quiet";
}

class Broken
{
    constructor() { throw "cannot build"; }
}

class Failing extends Recorder
{
    function OnUpdate(owner) { Note("fails"); throw "update failed"; }
}

// Recurses without end from its update: the guard must stop it.
class Diver extends Recorder
{
    function Dive(n) { return 1 + Dive(n + 1); }
    function OnUpdate(owner) { Note("dives"); Dive(0); }
}
