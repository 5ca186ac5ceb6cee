// Puts the red, green and blue scenes on layers in that order, at the z
// orders the command line defines ("-Df z_red 1" ...; a colour without one
// stays off the stack), and ends the session after a few frames.
class Layers
{
	frames = 4;
	seen = 0;

	function OnSetup(project)
	{
		foreach (colour in ["red", "green", "blue"])
		{
			local z = "z_" + colour;
			if (z in getroottable())
				ProjectAddLayer(project, ProjectInstantiateScene(project, colour + ".nms"), getroottable()[z]);
		}
	}

	function OnUpdate(project)
	{
		seen += 1;
		if (seen == frames)
			ProjectEnd(project);
	}
}
