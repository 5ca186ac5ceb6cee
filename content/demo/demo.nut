// The demo project's script: stacks the world under its interface layer
// and loops a tone on a channel of its own.
class DemoProject
{
	world = "";
	overlay = "";
	music = "";
	channel = -1;

	function OnSetup(project)
	{
		print("Demo project set up on " + g_platform + ".");
		// Settings kept as an NML document, read back by tag path.
		local settings = MetafileNew();
		MetafileLoadFromString(settings, "<Version=1.0><Demo=<Greeting=\"hello\"><Runs=1>>");
		print("Demo settings say " + MetatagGetValue(MetafileGetTag(settings, "Demo:Greeting;")) + " on "
			+ SystemGetPlatform() + " (" + PlatformGetDeviceName() + ").");
		local scene = ProjectInstantiateScene(project, world);
		local ui = ProjectInstantiateScene(project, overlay);
		// A larger z is drawn first: the world goes under the interface.
		ProjectAddLayer(project, scene, 1.0);
		ProjectAddLayer(project, ui, 0.0);
		channel = MixerChannelLock(g_mixer);
		if (channel < 0)
		{
			print("No channel free for the music.");
			return;
		}
		MixerChannelSetLoopMode(g_mixer, channel, LoopRepeat);
		if (!MixerChannelStartStream(g_mixer, channel, music))
			print("The music did not start.");
	}

	function OnClose(project)
	{
		if (channel >= 0)
		{
			MixerChannelStop(g_mixer, channel);
			MixerChannelUnlock(g_mixer, channel);
		}
		print("Demo project closing.");
	}
}
