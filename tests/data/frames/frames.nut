// Stacks the turning scene under its interface layer and ends the session
// once its frames are played: a test's run lasts as long as the frames it
// needs, however slow the machine.
class TurningProject
{
	frames = 12;
	seen = 0;

	function OnSetup(project)
	{
		// A larger z is drawn first: the scene goes under the interface.
		ProjectAddLayer(project, ProjectInstantiateScene(project, "turning.nms"), 1.0);
		ProjectAddLayer(project, ProjectInstantiateScene(project, "badge.nms"), 0.0);
	}

	function OnUpdate(project)
	{
		seen += 1;
		if (seen == frames)
			ProjectEnd(project);
	}
}
