// Streams from a missing file, a folder and an empty name.
class HostileCase
{
	function OnSetup(project)
	{
		print("fast " + MixerStreamStartFast(g_mixer, "absent.ogg"));
		print("start " + MixerStreamStart(g_mixer, "folder.ogg"));
		print("channel " + MixerChannelStartStream(g_mixer, 0, ""));
		ProjectEnd(project);
	}
}
