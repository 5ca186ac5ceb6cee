// The reference constructor called on a Vector: its payload must survive.
class HostileCase { function OnSetup(project) { local v = Vector(1.0, 2.0, 3.0); CObject.constructor.call(v); v.x = 12345.0; v = null; } }
