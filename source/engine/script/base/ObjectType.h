#pragma once

#include <cstddef>
#include <cstdint>

// The kind of engine object a native reference points at. The values are
// fixed: scripts see them as "objectType..." and "EngineType..." constants.
enum objectType : int32_t
{
    objectTypeUndefined = 0,
    objectTypeDeleted = 1,
    objectTypeEngine = 2,
    objectTypeScriptVM = 3,
    objectTypeResourceSet = 4,
    objectTypeProject = 5,
    objectTypeRenderer = 6,
    objectTypeRaytracer = 7,
    objectTypeMixer = 8,
    objectTypeScene3d = 9,
    objectTypeClock = 10,
    objectTypeFont = 11,
    objectTypeRasterFont = 12,
    objectTypeScene2d = 13,
    objectTypeUICursor = 14,
    objectTypeWindow = 15,
    objectTypeWidget = 16,
    objectTypeSizerWidget = 17,
    objectTypeContainerWidget = 18,
    objectTypeSpacerWidget = 19,
    objectTypeCanvasWidget = 20,
    objectTypeTextWidget = 21,
    objectTypeBitmapWidget = 22,
    objectTypeCheckWidget = 23,
    objectTypePicture = 24,
    objectTypeGroup = 25,
    objectTypeItem = 26,
    objectTypeCamera = 27,
    objectTypeObject = 28,
    objectTypeLight = 29,
    objectTypeInstance = 30,
    objectTypeEmitter = 31,
    objectTypeParticleModel = 32,
    objectTypeMotion = 33,
    objectTypeTrigger = 34,
    objectTypePath = 35,
    objectTypeSound = 36,
    objectTypeTexture = 37,
    objectTypeGeometry = 38,
    objectTypeGeometryTemplate = 39,
    objectTypeMaterial = 40,
    objectTypeColShape = 41,
    objectTypeConstraint = 42,
    objectTypeMetafile = 43,
    objectTypeMetatag = 44,
    objectTypeFileHandle = 45,
    objectTypeInputDevice = 46,
    objectTypeEditorPlugin = 47,
    objectTypeProjectScene = 48,
    objectTypeProjectLayer = 49,
    objectTypeAutomationSource = 50,
    objectTypeAutomationSourceGroup = 51,
    objectTypeResourceFactories = 52,
    objectTypePeer = 53,
    objectTypeCount = 54,
};

// How a script reference of each kind is kept from outliving its object.
// The reference records and the natives' typed readers both follow it.
enum class nReferenceDeath : uint8_t
{
    NoObject,     // Undefined and Deleted never carry an object
    Session,      // outlives every script VM of its session (renderer, mixer, project...)
    Counted,      // every reference holds one count of its nSharedObject
    SharedDeath,  // an nSharedObject that announces its death; references carry that address
    WatchedDeath, // an nWatchedObject that announces its death; references carry that base
    OwnerRemoval, // its owner invalidates it as it removes it (items by their scene,
                  // project scenes and layers by their project)
};

// What releasing a managed reference of a kind does.
enum class nManagedLifetime : uint8_t
{
    NotManaged, // a warning, the object stays alive
    Counted,    // the reference holds one count (nSharedObject)
    Deleted,    // the kind's deleter runs (its NativeKind declares it)
};

// Everything the runtime knows of one kind, in one row: its name, the
// "objectType..." word scripts test references against (null for the kinds
// scripts get none for), how a reference keeps from outliving the object and
// what releasing a managed one does.
struct nObjectKindRow
{
    objectType type;
    const char* name;
    const char* published;
    nReferenceDeath death;
    nManagedLifetime managed = nManagedLifetime::NotManaged;
};

namespace objectkinds {

using D = nReferenceDeath;
using M = nManagedLifetime;

inline constexpr nObjectKindRow kRows[] = {
    {objectTypeUndefined, "Undefined", "objectTypeUndefined", D::NoObject},
    {objectTypeDeleted, "Deleted", "objectTypeDeleted", D::NoObject},
    {objectTypeEngine, "Engine", "objectTypeEngine", D::Session},
    {objectTypeScriptVM, "ScriptVM", nullptr, D::Session},
    {objectTypeResourceSet, "ResourceSet", "objectTypeResourceCache", D::Session},
    {objectTypeProject, "Project", "objectTypeProject", D::Session},
    {objectTypeRenderer, "Renderer", "objectTypeRenderer", D::Session},
    {objectTypeRaytracer, "Raytracer", "objectTypeRaytracer", D::WatchedDeath, M::Deleted},
    {objectTypeMixer, "Mixer", "objectTypeMixer", D::Session},
    // Scenes and groups are shared with their owners: a script holding one
    // keeps it alive instead of deleting it under them.
    {objectTypeScene3d, "Scene3d", "objectTypeScene", D::SharedDeath, M::Counted},
    {objectTypeClock, "Clock", "objectTypeClock", D::Session},
    // UI fonts: a script keeps its font after the alias goes.
    {objectTypeFont, "Font", "objectTypeFont", D::Counted},
    {objectTypeRasterFont, "RasterFont", "objectTypeRasterFont", D::WatchedDeath, M::Deleted},
    {objectTypeScene2d, "Scene2d", "objectTypeUI", D::SharedDeath, M::Counted},
    {objectTypeUICursor, "UICursor", "objectTypeUICursor", D::SharedDeath, M::Deleted},
    {objectTypeWindow, "Window", "objectTypeWindow", D::SharedDeath},
    {objectTypeWidget, "Widget", "objectTypeWidget", D::SharedDeath},
    {objectTypeSizerWidget, "SizerWidget", "objectTypeSizerWidget", D::SharedDeath},
    {objectTypeContainerWidget, "ContainerWidget", "objectTypeContainerWidget", D::SharedDeath},
    {objectTypeSpacerWidget, "SpacerWidget", "objectTypeSpacerWidget", D::SharedDeath},
    {objectTypeCanvasWidget, "CanvasWidget", "objectTypeCanvasWidget", D::SharedDeath},
    {objectTypeTextWidget, "TextWidget", "objectTypeTextWidget", D::SharedDeath},
    {objectTypeBitmapWidget, "BitmapWidget", "objectTypeBitmapWidget", D::SharedDeath},
    {objectTypeCheckWidget, "CheckWidget", "objectTypeCheckWidget", D::SharedDeath},
    {objectTypePicture, "Picture", "objectTypePicture", D::Counted},
    {objectTypeGroup, "Group", "objectTypeGroup", D::SharedDeath, M::Counted},
    {objectTypeItem, "Item", "objectTypeItem", D::OwnerRemoval},
    {objectTypeCamera, "Camera", "objectTypeCamera", D::OwnerRemoval},
    {objectTypeObject, "Object", "objectTypeObject", D::OwnerRemoval},
    {objectTypeLight, "Light", "objectTypeLight", D::OwnerRemoval},
    {objectTypeInstance, "Instance", "objectTypeInstance", D::OwnerRemoval},
    {objectTypeEmitter, "Emitter", nullptr, D::OwnerRemoval},
    {objectTypeParticleModel, "ParticleModel", nullptr, D::Counted},
    // Motions die with their player; a script keeping one keeps it readable.
    {objectTypeMotion, "Motion", "objectTypeMotion", D::SharedDeath, M::Counted},
    {objectTypeTrigger, "Trigger", "objectTypeTrigger", D::OwnerRemoval},
    {objectTypePath, "Path", "objectTypePath", D::WatchedDeath},
    {objectTypeSound, "Sound", "objectTypeSound", D::Counted},
    {objectTypeTexture, "Texture", "objectTypeTexture", D::Counted},
    {objectTypeGeometry, "Geometry", "objectTypeGeometry", D::Counted},
    {objectTypeGeometryTemplate, "GeometryTemplate", nullptr, D::WatchedDeath},
    {objectTypeMaterial, "Material", "objectTypeMaterial", D::Counted},
    {objectTypeColShape, "ColShape", "objectTypeColShape", D::WatchedDeath},
    {objectTypeConstraint, "Constraint", "objectTypeConstraint", D::OwnerRemoval},
    {objectTypeMetafile, "Metafile", "objectTypeMetafile", D::WatchedDeath, M::Deleted},
    {objectTypeMetatag, "Metatag", "objectTypeMetatag", D::WatchedDeath},
    {objectTypeFileHandle, "FileHandle", nullptr, D::WatchedDeath},
    {objectTypeInputDevice, "InputDevice", "objectTypeHidDevice", D::Counted},
    {objectTypeEditorPlugin, "EditorPlugin", "objectTypeEditorPlugin", D::Session},
    {objectTypeProjectScene, "ProjectScene", "objectTypeProjectScene", D::OwnerRemoval},
    {objectTypeProjectLayer, "ProjectLayer", "objectTypeProjectLayer", D::OwnerRemoval},
    {objectTypeAutomationSource, "AutomationSource", "objectTypeAnimationSource", D::Counted},
    // A new source group's one owner is the script: the players hold the
    // sources themselves, so releasing it stops nothing.
    {objectTypeAutomationSourceGroup, "AutomationSourceGroup", "objectTypeAnimationSourceGroup", D::SharedDeath,
     M::Counted},
    {objectTypeResourceFactories, "ResourceFactories", nullptr, D::Session},
    {objectTypePeer, "Peer", nullptr, D::Session},
};

consteval bool RowsFollowTheValues()
{
    if (sizeof(kRows) / sizeof(kRows[0]) != size_t(objectTypeCount))
        return false;
    for (int32_t i = 0; i < objectTypeCount; ++i)
    {
        if (kRows[i].type != i || !kRows[i].name || !kRows[i].name[0])
            return false;
    }
    return true;
}
static_assert(RowsFollowTheValues(), "one row per objectType value, in value order");

// A managed reference released by count holds an nSharedObject; one deleted
// by the VM points at an object that announces its death, so no other
// reference is left dangling by the deletion.
consteval bool ManagedRulesFitTheDeathRules()
{
    for (const nObjectKindRow& row : kRows)
    {
        if (row.managed == M::Counted && row.death != D::SharedDeath && row.death != D::Counted)
            return false;
        if (row.managed == M::Deleted && row.death != D::SharedDeath && row.death != D::WatchedDeath)
            return false;
    }
    return true;
}
static_assert(ManagedRulesFitTheDeathRules(), "a managed rule needs a death rule that can carry it");

consteval bool SameText(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

// Published words are "objectType" and the name, but for the kinds scripts
// know by older names: a word slipped onto another row fails here.
consteval bool PublishedWordsFollowTheNames()
{
    constexpr const char* kRenamed[][2] = {
        {"ResourceSet", "ResourceCache"},         {"Scene3d", "Scene"},
        {"Scene2d", "UI"},                        {"InputDevice", "HidDevice"},
        {"AutomationSource", "AnimationSource"}, {"AutomationSourceGroup", "AnimationSourceGroup"},
    };
    for (const nObjectKindRow& row : kRows)
    {
        if (!row.published)
            continue;
        const char* word = row.published;
        for (const char* prefix = "objectType"; *prefix; ++prefix, ++word)
        {
            if (*word != *prefix)
                return false;
        }
        const char* expected = row.name;
        for (const auto& renamed : kRenamed)
        {
            if (SameText(row.name, renamed[0]))
                expected = renamed[1];
        }
        if (!SameText(word, expected))
            return false;
    }
    return true;
}
static_assert(PublishedWordsFollowTheNames(), "each published word sits on its kind's row");

consteval int32_t CountPublished()
{
    int32_t count = 0;
    for (const nObjectKindRow& row : kRows)
        count += row.published ? 1 : 0;
    return count;
}

} // namespace objectkinds

// Scripts get one "objectType..." constant for all kinds but seven.
inline constexpr int32_t kPublishedObjectTypeCount = objectkinds::CountPublished();
static_assert(kPublishedObjectTypeCount == 47);

// The kind's row; Undefined's for a value outside the table.
constexpr const nObjectKindRow& ObjectKindRow(int32_t type)
{
    return objectkinds::kRows[type >= 0 && type < objectTypeCount ? type : objectTypeUndefined];
}

// "Undefined" ... "Peer"; "Undefined" for a value outside the table.
constexpr const char* ObjectTypeName(int32_t type)
{
    return ObjectKindRow(type).name;
}

constexpr nReferenceDeath ReferenceDeath(int32_t type)
{
    return ObjectKindRow(type).death;
}

// The rule for a kind when its reference is managed.
constexpr nManagedLifetime GetManagedLifetime(int32_t type)
{
    return ObjectKindRow(type).managed;
}
