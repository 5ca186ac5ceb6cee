// Unloads a 2D scene whose own "OnDelete" then pushes a cursor to it.
class HostileCase
{
	function OnSetup(project)
	{
		ProjectUnloadScene(project, ProjectInstantiateScene(project, "dying_interface.nms"));
		print("interface unloaded");
	}
}

class DyingInterface
{
	function OnDelete(scene)
	{
		UISetCursorState(scene, UICreateCursor(1), 10.0, 10.0, true);
		print("interface deleted");
	}
}
