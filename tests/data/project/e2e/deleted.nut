// Empties the scene on frame 2 and reads the item it kept on frame 3: the
// read raises, and the session closes on the exception.
class DeletedItem
{
	frame = 0;
	scene = null;

	function OnSetup(project)
	{
		scene = ProjectInstantiateScene(project, "keeper.nms");
	}

	function OnUpdate(project)
	{
		frame += 1;
		if (frame == 2)
		{
			SceneDeleteContent(ProjectSceneGetInstance(scene));
			print("content deleted");
		}
		else if (frame == 3)
		{
			print("kept item type " + ::kept.type());
			ItemGetPosition(::kept);
			print("read a deleted item");
		}
	}
}
