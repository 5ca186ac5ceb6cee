#pragma once

#include <squirrel.h>

// The families of natives, in the order the registration runs them. Each
// family's library installs its registrar; a family not built registers
// nothing.
enum class ScriptBindingFamily : int
{
    GeometryTemplateClass,
    Matrix3Class,
    Matrix4Class,
    ClockReset,
    Math,
    AnimationSource,
    System,
    Renderer,
    Mixer,
    Scene,
    InstanceItemList,
    Group,
    Camera,
    Object,
    Material,
    Light,
    Item,
    Motion,
    Shape,
    Constraint,
    Picture,
    Texture,
    SoundDuration,
    Geometry,
    FileInput,
    UI,
    Metafile,
    ResourceFactory,
    Raytracer,
    Project,
    TriggerQueries,
    Emitter,
    Digests,
    Http,
    Platform,
    Count,
};

using ScriptBindingRegistrar = void (*)(HSQUIRRELVM vm);
// Null removes the family's registrar.
void InstallScriptBindingFamily(ScriptBindingFamily family, ScriptBindingRegistrar registrar);

// The "objectType..." constants scripts test reference types against.
void RegisterObjectTypeConstants(HSQUIRRELVM vm);
// The whole script API into the root table: core natives, the clock
// frequency, the "EngineType..." constants, the native classes, then every
// family in order. Running it again replaces each slot with an equal one.
void RegisterEngineBindings(HSQUIRRELVM vm);
