// A project that counts its frames and ends its session at the third; the
// remote debugger test stops in OnUpdate and steps through it.
class SteppedProject
{
	frames = 0;

	function OnUpdate(project)
	{
		frames += 1;
		local doubled = Twice(frames);
		if (frames == 3)
			ProjectEnd(project);
	}
}

function Twice(n)
{
	return n * 2;
}
