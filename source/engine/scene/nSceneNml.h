#pragma once

#include <cstdint>

class nGroup;
class nMetaTag;
class nScene;

// How a scene file is taken: 0 at run time (project, scripts, instances), 2
// for the editor's tool mode; 1 gives no default camera (and sets up without
// physics), 3 never keeps tool-only items.
enum nSceneLoadMode : int32_t
{
    SceneLoadRuntime = 0,
    SceneLoadNoDefaultCamera = 1,
    SceneLoadTool = 2,
    SceneLoadNoToolItems = 3,
};

// What a load takes, by section and by item kind.
enum nSceneLoadFlag : uint32_t
{
    SceneLoadCamera = 0x1,
    SceneLoadLight = 0x2,
    SceneLoadObject = 0x4,
    SceneLoadTrigger = 0x8,
    SceneLoadInstance = 0x10,
    SceneLoadGroup = 0x20,
    SceneLoadMotion = 0x40,
    SceneLoadSettings = 0x80,
    SceneLoadGlobals = 0x100,
    SceneLoadCollision = 0x200,
    SceneLoadPhysic = 0x400,
    SceneLoadPath = 0x800,
    SceneLoadToolItems = 0x1000,
    SceneLoadScripts = 0x2000,
    SceneLoadEmitter = 0x4000,
    SceneLoadTerrain = 0x8000,
    SceneLoadConstraint = 0x10000,
    SceneLoadAll = 0xFFFFFFFFu,
};

// Reads a "Scene" tag into scene, adding to what it holds. scene and tag
// must be given (asserted): a caller finds the tag before it asks. result may
// be null; when it points to null a new group collects the loaded items.
// False only for a tag of another name, which is logged; every caller checks
// it, as nothing of the tag was read then.
[[nodiscard]] bool LoadSceneFromNml(uint32_t mask, nSceneLoadMode mode, nScene* scene, const nMetaTag* tag, nGroup** result);

// A new "Scene" tag (the caller's), or null. What set-up instances brought
// in is left out: the instances bring it again when the file is loaded.
nMetaTag* SaveSceneToNml(const nScene* scene);

class nRenderResourceFactory;

// Loads the geometry the file's objects name into the factory's cache, so
// the scene opens without waiting; false only when the file is not NML.
bool PreloadSceneResources(const char* path, nRenderResourceFactory* factory);
