// One long native call (as a scene loading on a slow machine would be) that
// the quit comes due in: the session closes normally once it returns.
class HostileCase { function OnSetup(project) { SystemSleep(2500); print("slept"); } }
