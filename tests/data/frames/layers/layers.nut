// Puts scenes on layers in a fixed order: the red, green and blue 3D scenes,
// then the interface layers a, b and c, each at the z order the command line
// defines ("-Df z_red 1", "-Df z_ui_a 0" ...; a scene without one stays off
// the stack), and ends the session after a few frames.
class Layers
{
	frames = 4;
	seen = 0;

	function OnSetup(project)
	{
		foreach (name in ["red", "green", "blue", "ui_a", "ui_b", "ui_c"])
		{
			local z = "z_" + name;
			if (z in getroottable())
				ProjectAddLayer(project, ProjectInstantiateScene(project, name + ".nms"), getroottable()[z]);
		}
	}

	function OnUpdate(project)
	{
		seen += 1;
		if (seen == frames)
			ProjectEnd(project);
	}
}
