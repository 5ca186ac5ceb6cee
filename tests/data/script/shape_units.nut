// A unit that hands its physics events to root-table closures, so a test
// can call natives from inside the physics step.
class StepToucher
{
    function OnPhysicStep(owner, flag)
    {
        if ("onStep" in getroottable() && onStep != null)
            onStep(owner);
    }
    function OnCollision(owner, other)
    {
        if ("onCollide" in getroottable() && onCollide != null)
            onCollide(owner, other);
    }
}
