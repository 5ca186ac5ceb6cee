class HostileCase
{
	function OnSetup(project)
	{
		local s = "x";
		for (local i = 0; i < 40; ++i)
			s += s;
	}
}
