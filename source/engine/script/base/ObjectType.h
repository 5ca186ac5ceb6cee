#pragma once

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

// "Undefined" ... "Peer"; "Undefined" for a value outside the table.
const char* ObjectTypeName(int32_t type);

// How a script reference of each kind is kept from outliving its object.
// Declared once here; the reference records and the natives' typed readers
// both follow it.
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

constexpr nReferenceDeath ReferenceDeath(int32_t type)
{
    switch (type)
    {
    case objectTypeEngine:
    case objectTypeScriptVM:
    case objectTypeResourceSet:
    case objectTypeProject:
    case objectTypeRenderer:
    case objectTypeMixer:
    case objectTypeClock:
    case objectTypeResourceFactories:
    case objectTypeEditorPlugin:
    case objectTypePeer:
        return nReferenceDeath::Session;
    case objectTypePicture:
    case objectTypeParticleModel:
    case objectTypeSound:
    // UI fonts: a script keeps its font after the alias goes.
    case objectTypeFont:
    case objectTypeTexture:
    case objectTypeGeometry:
    case objectTypeMaterial:
    case objectTypeInputDevice:
    case objectTypeAutomationSource:
        return nReferenceDeath::Counted;
    case objectTypeScene3d:
    case objectTypeScene2d:
    case objectTypeUICursor:
    case objectTypeWindow:
    case objectTypeWidget:
    case objectTypeSizerWidget:
    case objectTypeContainerWidget:
    case objectTypeSpacerWidget:
    case objectTypeCanvasWidget:
    case objectTypeTextWidget:
    case objectTypeBitmapWidget:
    case objectTypeCheckWidget:
    case objectTypeGroup:
    case objectTypeMotion:
    case objectTypeAutomationSourceGroup:
        return nReferenceDeath::SharedDeath;
    case objectTypeRaytracer:
    case objectTypeRasterFont:
    case objectTypeGeometryTemplate:
    case objectTypePath:
    case objectTypeColShape:
    case objectTypeMetafile:
    case objectTypeMetatag:
    case objectTypeFileHandle:
        return nReferenceDeath::WatchedDeath;
    case objectTypeItem:
    case objectTypeCamera:
    case objectTypeObject:
    case objectTypeLight:
    case objectTypeInstance:
    case objectTypeEmitter:
    case objectTypeTrigger:
    case objectTypeConstraint:
    case objectTypeProjectScene:
    case objectTypeProjectLayer:
        return nReferenceDeath::OwnerRemoval;
    default:
        return nReferenceDeath::NoObject;
    }
}
