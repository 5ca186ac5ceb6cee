class HostileCase { function OnSetup(project) { local a = array(-1); } }
