// Fills a new scene by script, then casts rays in an instantiated one with
// physics, and ends on the third frame.
class SceneNatives
{
	frame = 0;
	world = null;
	spare = null;

	function OnSetup(project)
	{
		spare = ProjectNewScene(project);
		local eye = SceneAddCamera(spare, "Eye");
		SceneSetCurrentCamera(spare, eye);
		print("current camera set: " + !SceneGetCurrentCamera(spare).isNull());
		SceneAddLight(spare, "A");
		SceneAddLight(spare, "B");
		print("items " + SceneGetItemList(spare).len());
		SceneDeleteLight(spare, "A");
		SceneFlushDeletionQueue(spare);
		print("items after delete " + SceneGetItemList(spare).len());
		SceneSetFog(spare, false, Vector(1.0, 0.0, 0.0, 1.0), 5.0, 9.0);
		print("fog " + SceneGetFogNear(spare) + " " + SceneGetFogFar(spare));
		SceneSetClockScale(spare, 0.005);
		print("clock scale " + SceneGetClockScale(spare));
		print("physics frequency " + SceneGetPhysicFrequency(spare));
		try
		{
			SceneCollisionRaytrace(spare, Vector(), Vector(0.0, -1.0, 0.0), -1, 0, 0.0);
		}
		catch (e)
		{
			print("ray: " + e);
		}
		world = ProjectSceneGetInstance(ProjectInstantiateScene(project, "raybox.nms"));
	}

	function OnUpdate(project)
	{
		frame += 1;
		if (frame == 2)
		{
			local hit = SceneCollisionRaytrace(world, Vector(3.0, 10.0, 0.0), Vector(0.0, -1.0, 0.0), -1, 0, 100.0);
			local ground = SceneFindItem(world, "Ground");
			print("world ray meets " + (ObjectIsSame(hit.item, ground) ? "Ground" : "something else") + " at " + hit.d);
			local trigger = SceneRaytraceTriggerList(world, Vector(0.0, 1.0, 0.0), Vector(0.0, 0.0, 1.0), 0.0);
			print("trigger at the origin: " + ObjectIsSame(trigger, SceneFindItem(world, "Catch")));
			print("physics frequency " + SceneGetPhysicFrequency(world));
		}
		if (frame == 3)
			ProjectEnd(project);
	}

	function OnClose(project)
	{
		print("scenes closing");
	}
}
