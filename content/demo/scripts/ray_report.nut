// Casts a ray straight down from its item on the first frame and says what
// it meets and how far below.
class RayReport
{
	done = false;

	function OnUpdate(item)
	{
		if (done)
			return;
		done = true;
		local hit = SceneCollisionRaytrace(g_scene, ItemGetWorldPosition(item), Vector(0.0, -1.0, 0.0), -1, 0, 10.0);
		if (!hit.hit)
		{
			print("Ray down from the cube meets nothing");
			return;
		}
		local name = ObjectIsSame(hit.item, SceneFindItem(g_scene, "Floor")) ? "Floor" : "another item";
		print(format("Ray down from the cube meets %s at %.3f", name, hit.d));
	}
}
