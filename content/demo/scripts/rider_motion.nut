// Starts its item's "bob" motion on the first frame, then says twice a
// second, four times, how high the item rides above its parent.
class RiderMotion
{
	started = false;
	clock = 0.0;
	reports = 0;

	function OnUpdate(item)
	{
		if (!started)
		{
			started = true;
			local source = ItemSetMotion(item, "bob", 0.0);
			print("Rider motion " + (source.isNull() ? "missing" : "started"));
			return;
		}
		clock += g_dt_frame;
		if (reports >= 4 || clock < 0.5 * (reports + 1))
			return;
		reports += 1;
		print(format("Rider height %.3f", ItemGetPosition(item).y));
	}
}
