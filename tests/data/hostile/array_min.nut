class HostileCase { function OnSetup(project) { local a = array(-2147483648); } }
