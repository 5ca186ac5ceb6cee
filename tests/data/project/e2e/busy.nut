// Instantiates its own file while being set up, and during its update
// instantiates another scene and unloads its own layer: all refused.
class BusyScene
{
	asked = false;

	function OnSetup(scene)
	{
		print("own file from set-up is null: " + ProjectInstantiateScene(g_project, "busy.nms").isNull());
	}

	function OnUpdate(scene)
	{
		if (asked)
			return;
		asked = true;
		print("instantiate in update is null: " + ProjectInstantiateScene(g_project, "other.nms").isNull());
		ProjectUnloadScene(g_project, ::busy);
		print("own layer still active: " + ProjectSceneIsActive(g_project, ::busy));
	}
}
