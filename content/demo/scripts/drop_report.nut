// Says how high its item is on its first frame and once a second after:
// the box falls, then rests on the floor.
class DropReport
{
	elapsed = 1.0; // the first frame reports too

	function OnUpdate(item)
	{
		elapsed += g_dt_frame;
		if (elapsed < 1.0)
			return;
		elapsed -= 1.0;
		print(format("Box height %.3f", ItemGetWorldPosition(item).y));
	}
}
