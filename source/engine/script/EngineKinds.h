/*
 * Binds each script object type constant to the C++ class its references point at. Every
 * NativeKind specialization pairs a constant with a class and a second class that differs by
 * group. The second class is nSharedObject or nWatchedObject for most kinds, and the class itself
 * for the renderer, scene items, project scenes and layers. NativeDefaultKind maps the other way,
 * from a class to one constant, for natives whose signature names only the class. Raster fonts and
 * metafiles alone also declare a Delete, which EngineKinds.cpp defines with their full classes
 * included.
 */
#pragma once

#include "script/NativeKind.h"

// The kinds whose classes the script runtime sees (core, platform,
// resources, video, physics, scene). Kinds of the libraries beside it are
// declared with their natives.

namespace Bv {
// Forward declarations are all this header needs; only EngineKinds.cpp, which frees objects,
// includes full definitions.
class Clock;
namespace IO {
class Handle;
}
} // namespace Bv
class nAutomationSource;
class nAutomationSourceGroup;
class nCurve;
class nGeometryTemplate;
class nGroup;
class nInputDevice;
class nMItem;
class nMetaFile;
class nMetaTag;
class nMotion;
class nParticleModel;
class nPhysicShape;
class nPicture;
class nProject;
class nProjectSceneInstance;
class nRasterFont;
class nRenderGeometry;
class nRenderMaterial;
class nRenderTexture;
class nRenderer;
class nResourceFactories;
class nScene;
struct nProjectLayer;

// Session objects: they outlive every script VM of the session.
template <> struct NativeKind<objectTypeProject> : NativeKindOf<nProject, nSharedObject> {};
// The renderer's second class is nRenderer itself, where the other session objects use
// nSharedObject.
template <> struct NativeKind<objectTypeRenderer> : NativeKindOf<nRenderer, nRenderer> {};
template <> struct NativeKind<objectTypeClock> : NativeKindOf<Bv::Clock, nSharedObject> {};
template <> struct NativeKind<objectTypeResourceFactories> : NativeKindOf<nResourceFactories, nSharedObject> {};

// Counted: each reference holds its object.
template <> struct NativeKind<objectTypePicture> : NativeKindOf<nPicture, nSharedObject> {};
template <> struct NativeKind<objectTypeParticleModel> : NativeKindOf<nParticleModel, nSharedObject> {};
// Geometry and materials are the renderer's: what objects draw and scripts edit.
template <> struct NativeKind<objectTypeGeometry> : NativeKindOf<nRenderGeometry, nSharedObject> {};
template <> struct NativeKind<objectTypeMaterial> : NativeKindOf<nRenderMaterial, nSharedObject> {};
// The geometry note covers only the two lines after it; input devices, automation sources and
// textures are still counted.
template <> struct NativeKind<objectTypeInputDevice> : NativeKindOf<nInputDevice, nSharedObject> {};
template <> struct NativeKind<objectTypeAutomationSource> : NativeKindOf<nAutomationSource, nSharedObject> {};
template <> struct NativeKind<objectTypeTexture> : NativeKindOf<nRenderTexture, nSharedObject> {};

// Announce their death.
template <> struct NativeKind<objectTypeScene3d> : NativeKindOf<nScene, nSharedObject> {};
template <> struct NativeKind<objectTypeGroup> : NativeKindOf<nGroup, nSharedObject> {};
template <> struct NativeKind<objectTypeMotion> : NativeKindOf<nMotion, nSharedObject> {};
// Automation source groups announce their death, while single automation sources above are
// counted.
template <> struct NativeKind<objectTypeAutomationSourceGroup> : NativeKindOf<nAutomationSourceGroup, nSharedObject> {};
// Managed raster fonts and metafiles are the script's to delete.
template <> struct NativeKind<objectTypeRasterFont> : NativeKindOf<nRasterFont, nWatchedObject>
{
    // Besides metafiles, the only watched kind with a deleter; a raster font is freed with plain
    // delete.
    static void Delete(void* stand);
};
// Watched like fonts and metafiles, but with no Delete of its own.
template <> struct NativeKind<objectTypeGeometryTemplate> : NativeKindOf<nGeometryTemplate, nWatchedObject> {};
// Paths are nCurve objects, watched rather than counted.
template <> struct NativeKind<objectTypePath> : NativeKindOf<nCurve, nWatchedObject> {};
template <> struct NativeKind<objectTypeColShape> : NativeKindOf<nPhysicShape, nWatchedObject> {};
template <> struct NativeKind<objectTypeMetafile> : NativeKindOf<nMetaFile, nWatchedObject>
{
    // Freed through nMetaFile::Delete, not plain delete.
    static void Delete(void* stand);
};
template <> struct NativeKind<objectTypeMetatag> : NativeKindOf<nMetaTag, nWatchedObject> {};
template <> struct NativeKind<objectTypeFileHandle> : NativeKindOf<Bv::IO::Handle, nWatchedObject> {};

// Invalidated by their owner as it removes them: scene members by their
// scene, project scenes and layers by their project.
template <> struct NativeKind<objectTypeItem> : NativeKindOf<nMItem, nMItem> {};
// Every item kind, from camera to constraint, names nMItem as both classes, so only the type
// constant tells them apart.
template <> struct NativeKind<objectTypeCamera> : NativeKindOf<nMItem, nMItem> {};
template <> struct NativeKind<objectTypeObject> : NativeKindOf<nMItem, nMItem> {};
template <> struct NativeKind<objectTypeLight> : NativeKindOf<nMItem, nMItem> {};
template <> struct NativeKind<objectTypeInstance> : NativeKindOf<nMItem, nMItem> {};
template <> struct NativeKind<objectTypeEmitter> : NativeKindOf<nMItem, nMItem> {};
template <> struct NativeKind<objectTypeTrigger> : NativeKindOf<nMItem, nMItem> {};
template <> struct NativeKind<objectTypeConstraint> : NativeKindOf<nMItem, nMItem> {};
// Project scenes and layers, like items, name their own class twice.
template <> struct NativeKind<objectTypeProjectScene> : NativeKindOf<nProjectSceneInstance, nProjectSceneInstance> {};
template <> struct NativeKind<objectTypeProjectLayer> : NativeKindOf<nProjectLayer, nProjectLayer> {};

// A bare class as a parameter or result.
template <> struct NativeDefaultKind<nProject> { static constexpr int32_t kType = objectTypeProject; };
template <> struct NativeDefaultKind<nRenderer> { static constexpr int32_t kType = objectTypeRenderer; };
template <> struct NativeDefaultKind<Bv::Clock> { static constexpr int32_t kType = objectTypeClock; };
template <> struct NativeDefaultKind<nResourceFactories> { static constexpr int32_t kType = objectTypeResourceFactories; };
template <> struct NativeDefaultKind<nPicture> { static constexpr int32_t kType = objectTypePicture; };
template <> struct NativeDefaultKind<nParticleModel> { static constexpr int32_t kType = objectTypeParticleModel; };
template <> struct NativeDefaultKind<nRenderGeometry> { static constexpr int32_t kType = objectTypeGeometry; };
template <> struct NativeDefaultKind<nRenderMaterial> { static constexpr int32_t kType = objectTypeMaterial; };
template <> struct NativeDefaultKind<nInputDevice> { static constexpr int32_t kType = objectTypeInputDevice; };
template <> struct NativeDefaultKind<nAutomationSource> { static constexpr int32_t kType = objectTypeAutomationSource; };
template <> struct NativeDefaultKind<nRenderTexture> { static constexpr int32_t kType = objectTypeTexture; };
// nMItem can map to one constant only, so a native taking or returning a bare nMItem sees
// objectTypeItem, never camera, light or another item kind.
template <> struct NativeDefaultKind<nMItem> { static constexpr int32_t kType = objectTypeItem; };
template <> struct NativeDefaultKind<nScene> { static constexpr int32_t kType = objectTypeScene3d; };
template <> struct NativeDefaultKind<nGroup> { static constexpr int32_t kType = objectTypeGroup; };
template <> struct NativeDefaultKind<nMotion> { static constexpr int32_t kType = objectTypeMotion; };
template <> struct NativeDefaultKind<nAutomationSourceGroup> { static constexpr int32_t kType = objectTypeAutomationSourceGroup; };
template <> struct NativeDefaultKind<nRasterFont> { static constexpr int32_t kType = objectTypeRasterFont; };
template <> struct NativeDefaultKind<nGeometryTemplate> { static constexpr int32_t kType = objectTypeGeometryTemplate; };
// Defaults follow the kinds above even where the names differ: nCurve gives objectTypePath, and
// nPhysicShape gives objectTypeColShape.
template <> struct NativeDefaultKind<nCurve> { static constexpr int32_t kType = objectTypePath; };
template <> struct NativeDefaultKind<nPhysicShape> { static constexpr int32_t kType = objectTypeColShape; };
template <> struct NativeDefaultKind<nMetaFile> { static constexpr int32_t kType = objectTypeMetafile; };
template <> struct NativeDefaultKind<nMetaTag> { static constexpr int32_t kType = objectTypeMetatag; };
template <> struct NativeDefaultKind<Bv::IO::Handle> { static constexpr int32_t kType = objectTypeFileHandle; };
// Project scenes and layers keep their own constants, since they do not share nMItem.
template <> struct NativeDefaultKind<nProjectSceneInstance> { static constexpr int32_t kType = objectTypeProjectScene; };
template <> struct NativeDefaultKind<nProjectLayer> { static constexpr int32_t kType = objectTypeProjectLayer; };
