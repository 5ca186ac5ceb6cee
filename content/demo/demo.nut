// The demo project's script: stacks the world under its interface layer
// and loops a tone on a channel of its own. Given "g_demo_frame" (a file
// path), it saves the 60th frame there as a TGA picture.
class DemoProject
{
	world = "";
	overlay = "";
	music = "";
	channel = -1;
	frameLayer = null;
	frameCalls = 0;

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
		// Far fog in the sky's colour, and the world's clock at normal speed.
		local world3d = ProjectSceneGetInstance(scene);
		SceneSetFog(world3d, true, Vector(0.16, 0.2, 0.3, 1.0), 30.0, 80.0);
		SceneSetClockScale(world3d, 1.0);
		print(format("Fog from %.1f to %.1f, clock scale %.3f", SceneGetFogNear(world3d), SceneGetFogFar(world3d),
		             SceneGetClockScale(world3d)));
		if ("g_demo_frame" in getroottable())
		{
			// Drawn last: its callback sees every other layer drawn.
			local last = ProjectInstantiateScene(project, "ui/frame.nms");
			frameLayer = ProjectAddLayer(project, last, -1.0);
		}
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

	function OnRenderScene(project, scene, layer)
	{
		if (frameLayer == null || !ObjectIsSame(layer, frameLayer) || ++frameCalls != 60)
			return;
		local frame = NewPicture(1, 1);
		RendererGrabDisplayToPicture(g_render, frame);
		try
		{
			PictureSaveTGA(frame, g_demo_frame);
			print("Frame saved to '" + g_demo_frame + "'.");
		}
		catch (error)
		{
			print("The frame could not be saved: " + error);
		}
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
