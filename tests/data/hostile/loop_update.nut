class HostileCase
{
	function OnUpdate(project)
	{
		print("looping");
		while (true) {}
	}
}
