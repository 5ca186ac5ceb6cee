// The demo project's script: greets, counts its frames, ends the session
// once it has played them and says goodbye.
class DemoProject
{
	frames = 0;
	seen = 0;

	function OnSetup(project)
	{
		print("Demo project set up on " + g_platform + ", playing " + frames + " frames.");
	}

	function OnUpdate(project)
	{
		seen += 1;
		if (seen == frames)
		{
			print("Demo project played " + seen + " frames.");
			ProjectEnd(project);
		}
	}

	function OnClose(project)
	{
		print("Demo project closing after " + seen + " frame(s).");
	}
}
