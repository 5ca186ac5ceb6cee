class HostileCase { function OnSetup(project) { local a = []; a.resize(-1); } }
