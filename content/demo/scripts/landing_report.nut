// A trigger on the floor under the falling box: says when something comes
// in, and how high it is then.
class LandingReport
{
	function OnItemEnter(trigger, item)
	{
		print(format("Landing entered at height %.3f", ItemGetWorldPosition(item).y));
	}
}
