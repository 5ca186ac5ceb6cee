// Script units of the UI scene tests: each logs the events it receives
// under its tag.
class SceneEvents
{
    tag = "";
    function OnSetup(scene) { ::log.append(tag + " Setup " + ObjectIsValid(scene)); }
    function OnReset(scene) { ::log.append(tag + " Reset"); }
    function OnUpdate(scene) { ::log.append(tag + " Update"); }
    function OnDelete(scene) { ::log.append(tag + " Delete"); }
}

// No per-frame method: updates pass it by.
class QuietEvents
{
    tag = "";
    function OnSetup(scene) { ::log.append(tag + " Setup " + ObjectIsValid(scene)); }
    function OnDelete(scene) { ::log.append(tag + " Delete"); }
}
