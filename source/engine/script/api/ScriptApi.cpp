/*
 * Assembles the description of the whole script API: the classes that must be declared first, the
 * vector and UV classes, then every native family in registration order. Some families carry the
 * hook records of the object kinds they bring, so a kind's deleter and describer arrive with the
 * natives that produce it. A compile-time check walks every object kind and stops the build if a
 * kind whose managed lifetime is Deleted is carried by no family. WholeScriptApi only points at
 * these static tables, so the value it returns stays valid for the program's whole run.
 */
#include "script/api/ScriptApi.h"

#include "script/EngineKinds.h"
#include "script/api/ApiKinds.h"
#include "script/api/AnimationSourceBindings.h"
#include "script/api/CameraBindings.h"
#include "script/api/GroupBindings.h"
#include "script/api/ConstraintBindings.h"
#include "script/api/EmitterBindings.h"
#include "script/api/InstanceTriggerBindings.h"
#include "script/api/GeometryBindings.h"
#include "script/api/GeometryTemplateClass.h"
#include "script/api/HttpBindings.h"
#include "script/api/InputBindings.h"
#include "script/api/ItemBindings.h"
#include "script/api/LightBindings.h"
#include "script/api/MaterialBindings.h"
#include "script/api/MathBindings.h"
#include "script/api/MetafileBindings.h"
#include "script/api/MixerBindings.h"
#include "script/api/MotionBindings.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/api/ObjectBindings.h"
#include "script/api/PictureBindings.h"
#include "script/api/PlatformBindings.h"
#include "script/api/ProjectBindings.h"
#include "script/api/RendererBindings.h"
#include "script/api/ResourceFactoryBindings.h"
#include "script/api/RaytracerBindings.h"
#include "script/api/SceneBindings.h"
#include "script/api/ServiceNatives.h"
#include "script/api/ShapeBindings.h"
#include "script/api/TextureBindings.h"
#include "script/api/UIBindings.h"
#include "script/api/SystemBindings.h"
#include "script/api/UVClass.h"
#include "script/api/VectorClass.h"

namespace {

// The kinds whose hooks (deleters, describers) come with a family.
constexpr nKindHooks kRendererKinds[] = {KindHooksOf<objectTypeRasterFont>()};
// One table per family that brings kinds; families with nothing to bring leave their kinds list
// empty, as most rows of kFamilies do.
constexpr nKindHooks kMixerKinds[] = {KindHooksOf<objectTypeSound>()};
constexpr nKindHooks kUIKinds[] = {KindHooksOf<objectTypeUICursor>()};
constexpr nKindHooks kMetafileKinds[] = {KindHooksOf<objectTypeMetafile>()};
constexpr nKindHooks kRaytracerKinds[] = {KindHooksOf<objectTypeRaytracer>()};

// Declared before the value classes.
constexpr nScriptFamily kClasses[] = {
    {DeclareGeometryTemplateClass},
    {DeclareMatrix3Class},
    {DeclareMatrix4Class},
};

// Every family, in registration order: what scripts cannot call is missing
// here and nowhere else.
constexpr nScriptFamily kFamilies[] = {
    {RegisterClockReset},
    {RegisterMathBindings},
    {RegisterAnimationSourceBindings},
    {RegisterSystemBindings},
    {RegisterRendererBindings, kRendererKinds},
    {RegisterMixerBindings, kMixerKinds},
    {RegisterSceneBindings},
    {RegisterInstanceBindings},
    {RegisterGroupBindings},
    {RegisterCameraBindings},
    {RegisterObjectBindings},
    {RegisterMaterialBindings},
    {RegisterLightBindings},
    {RegisterItemBindings},
    {RegisterMotionBindings},
    {RegisterShapeBindings},
    {RegisterConstraintBindings},
    {RegisterPictureBindings},
    {RegisterTextureBindings},
    {RegisterSoundDuration},
    {RegisterGeometryBindings},
    {RegisterFileInputBindings},
    {RegisterUIBindings, kUIKinds},
    {RegisterMetafileBindings, kMetafileKinds},
    {RegisterResourceFactoryBindings},
    {RegisterRaytracerBindings, kRaytracerKinds},
    {RegisterProjectBindings},
    {RegisterTriggerBindings},
    {RegisterEmitterBindings},
    {RegisterDigests},
    {RegisterHttpBindings},
    {RegisterPlatformBindings},
};

// Every kind the VM deletes comes with some family, or its managed
// references would only warn (KindHooksOf makes sure such a kind brings its
// Delete).
consteval bool EveryDeletedKindHasItsFamily()
{
    // Runs only at compile time over every kind from 0 to objectTypeCount - 1, so the check costs
    // nothing when the engine runs.
    for (int32_t type = 0; type < objectTypeCount; ++type)
    {
        // Only kinds the VM deletes need a family; kinds with any other lifetime are skipped.
        if (GetManagedLifetime(type) != nManagedLifetime::Deleted)
            continue;
        bool found = false;
        for (const nScriptFamily& family : kFamilies)
        {
            // Once found is true it stays true, so the remaining families cannot undo a match.
            for (const nKindHooks& hooks : family.kinds)
                found = found || hooks.type == type;
        }
        // A single Deleted kind found in no family makes the whole check false.
        if (!found)
            return false;
    }
    return true;
}
// Adding a Deleted kind without listing its hooks in some family's kinds stops compilation here
// with this message.
static_assert(EveryDeletedKindHasItsFamily(), "each kind the VM deletes is brought by a family");

} // namespace

nScriptApi WholeScriptApi()
{
    // The fields go in this order: pre-declared classes, vector class, UV class, families.
    return nScriptApi{kClasses, &g_vectorScriptClass, &g_uvScriptClass, kFamilies};
}
