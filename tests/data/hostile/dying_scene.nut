// Unloads a 3D scene whose own "OnDelete" then draws its interface.
class HostileCase
{
	function OnSetup(project)
	{
		ProjectUnloadScene(project, ProjectInstantiateScene(project, "dying_scene.nms"));
		print("scene unloaded");
	}
}

class DyingScene
{
	function OnDelete(scene)
	{
		SceneRenderUI(scene, g_render);
		print("scene deleted");
	}
}
