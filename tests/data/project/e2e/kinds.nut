// Reaches each item kind through the scene and item natives, changes it
// through its own family and prints what the engine reads back.
class KindNatives
{
	frame = 0;
	world = null;
	motion = null;

	function OnSetup(project)
	{
		local spare = ProjectNewScene(project);
		local camera = SceneAddCamera(spare, "Eye");
		CameraSetFov(camera, 0.9);
		print(format("camera fov %.2f", CameraGetFov(camera)));
		local light = SceneAddLight(spare, "Lamp");
		LightSetRange(light, 12.5);
		print(format("light range %.1f", LightGetRange(light)));

		world = ProjectSceneGetInstance(ProjectInstantiateScene(project, "kinds.nms"));
		local ground = SceneFindItem(world, "Ground");
		local object = ItemCastToObject(ground);
		print("object of ground: " + ObjectIsSame(ObjectGetItem(object), ground));
		local shape = ItemGetShapeFromIndex(ground, 0);
		print(format("ground shape mass %.1f", ShapeGetMass(shape)));
		local emitter = ItemCastToEmitter(SceneFindItem(world, "Sparks"));
		EmitterSetBirthRateScale(emitter, 2.0);
		print("emitter found: " + !emitter.isNull());
		local crate = SceneFindItem(world, "Crate");
		motion = ItemGetMotionFromIndex(crate, 0);
		print("motion " + MotionGetName(motion));
		local source = ItemSetMotion(crate, "rise", 0.0);
		print("source relative: " + AnimationSourceIsRelative(source));
		local pin = SceneAddPointConstraint(world, "Pin", crate, ground, Vector(), Vector());
		print("constraint found: " + ObjectIsSame(SceneFindConstraint(world, "Pin"), pin));
	}

	function OnUpdate(project)
	{
		frame += 1;
		if (frame == 2)
		{
			// The motion outlives its item while the script holds it.
			SceneDeleteItem(world, SceneFindItem(world, "Crate"));
			SceneFlushDeletionQueue(world);
			print("motion after its item: " + MotionGetName(motion));
		}
		if (frame == 3)
			ProjectEnd(project);
	}
}
