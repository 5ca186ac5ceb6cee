// Asks for the end on frame 3: that frame still renders, no fourth runs.
class EndsItself
{
	frame = 0;

	function OnUpdate(project)
	{
		frame += 1;
		print("update " + frame);
		if (frame == 3)
			ProjectEnd(project);
	}

	function OnRender(project)
	{
		print("render " + frame);
	}

	function OnClose(project)
	{
		print("closing after " + frame);
	}
}
