// Each refusal prints what came back; the project ends itself after a few
// frames.
class Refusals
{
	frame = 0;

	function OnSetup(project)
	{
		print("outside is null: " + ProjectInstantiateScene(project, "../outside.nms").isNull());
		::busy <- ProjectInstantiateScene(project, "busy.nms");
		ProjectAddLayer(project, ::busy, 1.0);
		print("busy scene loaded: " + !::busy.isNull());
	}

	function OnUpdate(project)
	{
		frame += 1;
		if (frame == 3)
			ProjectEnd(project);
	}

	function OnClose(project)
	{
		print("refusals closing after " + frame);
	}
}
