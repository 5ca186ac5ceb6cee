// A script that never ends but spends its time inside a native.
class HostileCase { function OnSetup(project) { while (true) SystemSleep(50); } }
