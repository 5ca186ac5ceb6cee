#pragma once

class nIItemEvent;
class nISceneEvent;
class nIUIFontCache;
class nIUIScene;
class nMItem;
class nScene;
class nScriptedObject;
class nScriptVM;

// Where a scene gets the parts that live in libraries above it: the script
// runtime's scene and item events, and the user interface's 2D scene. Each
// maker answers null until its subsystem installs one; the scene then keeps
// do-nothing events and no 2D scene.
class nSceneSubsystems
{
public:
    virtual ~nSceneSubsystems() = default;

    // The scene's script hooks (the scene owns the result).
    virtual nISceneEvent* NewSceneEvent(nScene*, nScriptVM*) { return nullptr; }
    // An item's script events (the item owns the result).
    virtual nIItemEvent* NewItemEvent(nMItem*, nScriptVM*) { return nullptr; }
    // The script units of the scene and of an item (the owner deletes them).
    virtual nScriptedObject* NewSceneScriptedObject(nScene*, nScriptVM*) { return nullptr; }
    virtual nScriptedObject* NewItemScriptedObject(nMItem*, nScriptVM*) { return nullptr; }
    // The 2D scene attached to a new scene, or a free-standing one when the
    // scene is null (the caller owns it).
    virtual nIUIScene* NewUIScene(nScene*, nScriptVM*) { return nullptr; }
    // A project's interface font cache (the project owns it).
    virtual nIUIFontCache* NewUIFontCache() { return nullptr; }

    // The process-wide makers; never null. Install does not take ownership;
    // null puts the empty set back.
    static nSceneSubsystems* Get();
    static void Install(nSceneSubsystems* subsystems);
};
