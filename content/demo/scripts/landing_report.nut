// A trigger on the floor under the falling box: says when something first
// comes in, and how high it is then. The trigger hears of its items every
// frame they stay inside; only the first time is told.
class LandingReport
{
	entered = false;

	function OnItemEnter(trigger, item)
	{
		if (entered)
			return;
		entered = true;
		print(format("Landing entered at height %.3f", ItemGetWorldPosition(item).y));
	}
}
