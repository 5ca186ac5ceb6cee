// The demo scene's script.
class DemoScene
{
	function OnSetup(scene)
	{
		print("Demo scene set up.");
	}

	function OnReset(scene)
	{
		print("Demo scene reset.");
	}
}
