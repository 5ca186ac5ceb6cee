// Turns its item about the vertical axis; with "report" set, says its
// angle once a second.
class Spinner
{
	speed = 1.0;    // radians per second
	report = false;
	elapsed = 1.0; // the first frame reports too

	function OnUpdate(item)
	{
		RotateItem(item, Vector(0.0, speed * g_dt_frame, 0.0));
		if (!report)
			return;
		elapsed += g_dt_frame;
		if (elapsed < 1.0)
			return;
		elapsed -= 1.0;
		print(format("Cube angle %.3f", ItemGetRotation(item).y));
	}
}
