// Records every callback the project raises, with what it saw.
class RecordingProject
{
	label = "";

	constructor()
	{
		calls.append("construct platform=" + ("g_platform" in getroottable()) + " include=" + included_a);
	}

	function OnSetup(project) { calls.append("OnSetup " + label); }
	function OnUpdate(project) { calls.append("OnUpdate"); }
	function OnRender(project) { calls.append("OnRender"); }
	function OnRenderScene(project, scene, layer)
	{
		calls.append("OnRenderScene");
		if ("onRenderScene" in getroottable())
			::onRenderScene();
	}
	function OnUnloadScene(project, instance)
	{
		calls.append("OnUnloadScene");
		if ("onUnloadScene" in getroottable())
			::onUnloadScene();
	}
	function OnActivateScene(project, instance)
	{
		calls.append("OnActivateScene");
		if ("onActivateScene" in getroottable())
			::onActivateScene();
	}
	function OnClose(project) { calls.append("OnClose"); }
}
