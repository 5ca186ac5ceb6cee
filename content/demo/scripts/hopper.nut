// Lifts its item with an upward impulse every three seconds, twice, and
// says how high above its resting place it got: the peak is read when the
// item starts back down, so a slow frame rate (the physics then steps less
// per second than the clock) cannot end the watch before the top.
class Hopper
{
	clock = 0.0;
	hops = 0;
	rest = 0.0;
	peak = -1.0; // below zero: not watching a hop

	function OnUpdate(item)
	{
		clock += g_dt_frame;
		local height = ItemGetWorldPosition(item).y;
		if (peak >= 0.0)
		{
			if (height - rest >= peak)
			{
				peak = height - rest;
				return;
			}
			print(format("Box rose %.3f", peak));
			peak = -1.0;
			clock = 0.0;
			return;
		}
		if (hops >= 2 || clock < 3.0)
			return;
		hops += 1;
		rest = height;
		peak = 0.0;
		// A velocity change of 4 m/s upwards, at the centre of mass.
		ItemApplyLinearImpulse(item, Vector(0.0, 4.0, 0.0));
		print("Box impulse " + hops);
	}
}
