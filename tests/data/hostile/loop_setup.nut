class HostileCase { function OnSetup(project) { while (true) {} } }
