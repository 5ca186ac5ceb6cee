/*
 * Exposes a scene's background, ambient light, fog, time of day, clock and physics settings to
 * scripts as natives that read or write the nScene directly. Colors cross to scripts as
 * four-component vectors, with r, g, b and a mapped to x, y, z and w and no scaling in either
 * direction. The clock natives go through the scene's clock and the gravity setter and frequency
 * getter through its physics world; each does nothing, or returns a fixed fallback, when the scene
 * has none. Four natives accept their arguments and change nothing, one of them only writing a log
 * line. RegisterSceneSettingsNatives adds every row of kSceneSettings in one call.
 */
#include "script/api/SceneSettingsBindings.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/nColor.h"
#include "core/nVector.h"
#include "physics/nPhysicWorld.h"
#include "scene/nScene.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"

namespace {

nVector FromColor(const nColor& c)
{
    return nVector(c.r, c.g, c.b, c.a);
}

nColor ToColor(const nVector& v)
{
    return nColor(v.x, v.y, v.z, v.w);
}

nVector SceneGetBackgroundColor(nScene& scene)
{
    return FromColor(scene.backgroundColor);
}

void SceneSetBackgroundColor(nScene& scene, const nVector& color)
{
    scene.backgroundColor = ToColor(color);
}

nVector SceneGetAmbientColor(nScene& scene)
{
    return FromColor(scene.ambientColor);
}

void SceneSetAmbientColor(nScene& scene, const nVector& color)
{
    scene.ambientColor = ToColor(color);
}

float SceneGetAmbientIntensity(nScene& scene)
{
    return scene.ambientIntensity;
}

void SceneSetAmbientIntensity(nScene& scene, float intensity)
{
    scene.ambientIntensity = intensity;
}

// Fog has no switch of its own: off is a far distance of 0.
void SceneSetFog(nScene& scene, bool enable, const nVector& color, float nearDistance, float farDistance)
{
    scene.fogColor = ToColor(color);
    // With enable false both distances become 0 whatever was passed, so SceneSetFog(s, false, c,
    // 10, 50) leaves the fog near and far at 0 while the color c is still stored and
    // SceneGetFogColor returns it.
    scene.fogNear = enable ? nearDistance : 0.0f;
    scene.fogFar = enable ? farDistance : 0.0f;
}

nVector SceneGetFogColor(nScene& scene)
{
    return FromColor(scene.fogColor);
}

float SceneGetFogNear(nScene& scene)
{
    return scene.fogNear;
}

float SceneGetFogFar(nScene& scene)
{
    return scene.fogFar;
}

float SceneGetTimeOfDay(nScene& scene)
{
    return scene.timeOfDay;
}

void SceneSetTimeOfDay(nScene& scene, float time)
{
    scene.timeOfDay = time;
}

void SceneResetClock(nScene& scene)
{
    // A scene without a clock skips the reset silently; the two setters below behave the same way.
    if (Bv::Clock* clock = scene.GetClock())
        clock->Reset();
}

void SceneSetClockScale(nScene& scene, float scale)
{
    if (Bv::Clock* clock = scene.GetClock())
        clock->SetScale(scale);
}

float SceneGetClockScale(nScene& scene)
{
    Bv::Clock* clock = scene.GetClock();
    // With no clock the scale reads 1.0 rather than failing.
    return clock ? clock->GetScale() : 1.0f;
}

void SceneSetFixedDeltaFrame(nScene& scene, float seconds)
{
    if (Bv::Clock* clock = scene.GetClock())
        clock->SetFixedStep(seconds);
}

float SceneGetPhysicFrequency(nScene& scene)
{
    nPhysicWorld* world = scene.GetPhysicWorld();
    // The frequency is the reciprocal of the world's fixed step, so a step of 0.02 seconds reads
    // as 50; a scene with no physics world reads 0.
    return world ? 1.0f / world->fixedStep : 0.0f;
}

void SceneSetPhysicFrequency(nScene& scene, float frequency)
{
    // The setter hands the value to the scene itself rather than to the world the getter reads, so
    // it is passed on even where the getter would report 0.
    scene.SetPhysicFrequency(frequency);
}

// Bodies take the world's gravity as they are made: those already there
// keep theirs.
void SceneSetGravity(nScene& scene, const nVector& gravity)
{
    // Without a world the call does nothing; the script's w component is dropped and replaced by
    // 1.
    if (nPhysicWorld* world = scene.GetPhysicWorld())
        world->gravity = nVector(gravity.x, gravity.y, gravity.z, 1.0f);
}

// The arguments are accepted so the script signature still checks, and are never read; the only
// effect is the log line.
void ScenePhysicAllocateCollisionNode(NativeUnread, NativeUnread, NativeUnread)
{
    Bv::Log::Out() << "ScenePhysicAllocateCollisionNode is obsolete.\n";
}

// Like the two below, it takes its arguments and changes no scene or physics state.
void ScenePhysicEnableDeactivation(NativeUnread, NativeUnread) {}

void SceneSetPhysicContactSolverIteration(NativeUnread, NativeUnread) {}

void SceneSetPhysicConstraintSolverIteration(NativeUnread, NativeUnread) {}

// Each row binds a function to its script name and an argument mask; the leading '.' stands for
// the call's environment, the next letter for the scene reference, then one letter per parameter
// in order.
const NativeFunctionRow kSceneSettings[] = {
    Native<SceneGetBackgroundColor>("SceneGetBackgroundColor", ".x"),
    Native<SceneSetBackgroundColor>("SceneSetBackgroundColor", ".xx"),
    Native<SceneGetAmbientColor>("SceneGetAmbientColor", ".x"),
    Native<SceneSetAmbientColor>("SceneSetAmbientColor", ".xx"),
    Native<SceneGetAmbientIntensity>("SceneGetAmbientIntensity", ".x"),
    Native<SceneSetAmbientIntensity>("SceneSetAmbientIntensity", ".xn"),
    Native<SceneSetFog>("SceneSetFog", ".xbxnn"),
    Native<SceneGetFogColor>("SceneGetFogColor", ".x"),
    Native<SceneGetFogNear>("SceneGetFogNear", ".x"),
    Native<SceneGetFogFar>("SceneGetFogFar", ".x"),
    Native<SceneGetTimeOfDay>("SceneGetTimeOfDay", ".x"),
    Native<SceneSetTimeOfDay>("SceneSetTimeOfDay", ".xn"),
    Native<SceneResetClock>("SceneResetClock", ".x"),
    Native<SceneSetClockScale>("SceneSetClockScale", ".xn"),
    Native<SceneGetClockScale>("SceneGetClockScale", ".x"),
    Native<SceneSetFixedDeltaFrame>("SceneSetFixedDeltaFrame", ".xn"),
    Native<SceneGetPhysicFrequency>("SceneGetPhysicFrequency", ".x"),
    Native<SceneSetPhysicFrequency>("SceneSetPhysicFrequency", ".xn"),
    Native<SceneSetGravity>("SceneSetGravity", ".xx"),
    Native<ScenePhysicAllocateCollisionNode>("ScenePhysicAllocateCollisionNode", ".xii"),
    Native<ScenePhysicEnableDeactivation>("ScenePhysicEnableDeactivation", ".xb"),
    Native<SceneSetPhysicContactSolverIteration>("SceneSetPhysicContactSolverIteration", ".xi"),
    Native<SceneSetPhysicConstraintSolverIteration>("SceneSetPhysicConstraintSolverIteration", ".xi"),
};

} // namespace

void RegisterSceneSettingsNatives(HSQUIRRELVM vm)
{
    // Nothing here depends on other families; the placement among the scene natives comes from the
    // caller.
    RegisterNatives(vm, kSceneSettings);
}
