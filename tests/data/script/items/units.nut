// Script units for the item natives: each event is noted in "events".
if (!("events" in getroottable()))
    events <- [];

class Talker
{
    constructor() { events.push("Talker made"); }
    function OnReset(owner) { events.push("Talker.OnReset " + ItemGetName(owner)); }
}

class Listener
{
    function OnReset(owner) { events.push("Listener.OnReset"); }
}

// Empties the scene of the item it is told about, at once.
class Remover
{
    function OnReset(owner) { events.push("Remover.OnReset"); SceneDeleteContent(g_scene); }
}

class RemoverOnSetup
{
    constructor() { events.push("RemoverOnSetup made"); SceneDeleteContent(g_scene); }
}

// Sets its own unit up again from its constructor, before it has an
// instance: the runtime's nesting bound ends it.
class Again
{
    constructor() { events.push("Again"); ItemSetupScript(g_target); }
}
