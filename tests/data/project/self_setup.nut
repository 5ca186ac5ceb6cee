// Asks the project for its own scene from its set-up.
class SelfSetup
{
	function OnSetup(scene)
	{
		::inner <- ProjectInstantiateScene(g_project, "@project/self_setup.nms").isNull();
	}
}
