// Turns its item by a fixed angle about each axis every update, so a frame
// depends on the number of updates only, never on the clock.
class Turn
{
	x = 0.0;
	y = 0.0;
	z = 0.0;

	function OnUpdate(item)
	{
		RotateItem(item, Vector(x, y, z));
	}
}
