// Script classes the engine fills in for scripts: bounds and rectangles.

// An axis-aligned box. Each instance gets its own corner tables, so setting
// one box's corner never changes another's.
class MinMax
{
	min = null;
	max = null;

	constructor()
	{
		min = { x = 0.0, y = 0.0, z = 0.0 };
		max = { x = 0.0, y = 0.0, z = 0.0 };
	}
}

// A rectangle from its start (sx, sy) to its end (ex, ey). The engine makes
// instances without calling a constructor, so the defaults live in the class.
class Rect
{
	sx = 0.0;
	sy = 0.0;
	ex = 0.0;
	ey = 0.0;
}
