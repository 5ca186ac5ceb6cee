// The reference constructor called on a reference that already holds one.
class HostileCase { function OnSetup(project) { local p = NewPicture(4, 4); CObject.constructor.call(p); p = null; } }
