// Ends the session once its frames are played: a test's run lasts as long
// as the frames it needs, however slow the machine.
class PlayFrames
{
	frames = 12;
	seen = 0;

	function OnUpdate(scene)
	{
		seen += 1;
		if (seen == frames)
			SceneEnd(scene);
	}
}
