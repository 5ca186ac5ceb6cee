// A scene unit that calls back into its own scene from inside its update
// and its emptying, with what it calls set by the test; it notes when its
// interface has been drawn.
if (!("calls" in getroottable()))
    calls <- [];
onUpdate <- null;
onDelete <- null;

class Busy
{
    function OnUpdate(owner) { calls.push("update"); if (onUpdate != null) onUpdate(owner); }
    function OnDelete(owner) { calls.push("delete"); if (onDelete != null) onDelete(owner); }
    function OnRenderUIDone(owner) { calls.push("interface drawn"); }
}
