/*
 * Exposes camera operations to Squirrel scripts. Each native takes a SceneCamera, an ItemPart
 * typed with the not-a-camera text, and forwards to the nCamera for lens, clipping, frustum
 * culling and screen conversion. Depth-of-field values are not camera fields: they go through the
 * camera's registry as keys. The screen conversions read the renderer's current viewport on every
 * call. Registration adds the native table and then the Visibility constants, which are the
 * nFrustum results that both cull natives return.
 */
#include "script/api/CameraBindings.h"

#include "core/nFrustum.h"
#include "core/nMinMax.h"
#include "resources/nRect.h"
#include "core/nRegistry.h"
#include "core/nVariant.h"
#include "scene/nCamera.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ItemPart.h"
#include "script/base/ObjectType.h"
#include "video/nRenderData.h"
#include "video/nRenderer.h"

namespace {

// The text SceneCamera carries for arguments whose item is not a camera.
constexpr const char* kItemIsNoCamera = "Item is not a camera.";
// Registry keys written by SetDofKey for focal distance and f-stop.
constexpr const char* kFocalDistanceKey = "PostProcess:Dof:FDist";
constexpr const char* kFStopKey = "PostProcess:Dof:FStop";

using SceneCamera = ItemPart<objectTypeCamera, nCamera, kItemIsNoCamera>;

// Wraps the four floats so they can be returned by value, and handed on as the float pointer the
// camera's conversions take.
struct Viewport
{
    float rectangle[4];
};

// The renderer's current viewport as (x0, y0, x1, y1).
Viewport ViewportOf(nRenderer& renderer)
{
    nRectF rect;
    renderer.GetViewport(&rect);
    return Viewport{{rect.sx, rect.sy, rect.ex, rect.ey}};
}

nMItem* CameraGetItem(SceneCamera camera)
{
    // Gives the owning scene item, not the camera part.
    return camera.owner;
}

// Stored as given: zero or negative gives the viewport's ratio back.
void CameraSetAspectRatio(SceneCamera camera, float ratio)
{
    camera->SetAspect(ratio);
}

float CameraGetAspectRatio(SceneCamera camera)
{
    return camera->GetAspect();
}

void CameraSetAspectRatioRefAxis(SceneCamera camera, bool onYAxis)
{
    camera->SetFitToYAxis(onYAxis);
}

// Against the frustum the camera last had as the renderer's view: a camera
// never applied keeps its zero planes, inside which everything lies.
int32_t CameraCullObject(SceneCamera camera, NativeRef<objectTypeObject> object)
{
    // Only object-type items can be meshes, and the dynamic_cast yields null for any other item
    // class, so lights or groups fall through to null here.
    nObject* mesh =
        object->GetItemType() == nMItem::ItemTypeObject ? dynamic_cast<nObject*>(object->GetItem()) : nullptr;
    const nRenderGeometry* geometry = mesh ? mesh->GetGeometry() : nullptr;
    // No mesh or no geometry classifies as Outside: a light item, for example, culls as
    // VisibilityOutside.
    if (!geometry)
        return nFrustum::Outside;
    const nMatrix4& world = mesh->GetMatrix();
    // The geometry's local bounds go through the object's world matrix, so the box is tested where
    // the mesh sits.
    return camera->GetFrustum().ClassifyMinMax(nMinMax(geometry->boundsMin, geometry->boundsMax), &world);
}

int32_t CameraCullPosition(SceneCamera camera, const nVector& v)
{
    // A w of 1 marks the value as a position, so the frustum treats it as a point.
    const nVector point(v.x, v.y, v.z, 1.0f);
    return camera->GetFrustum().ClassifyPoints(&point, 1, 0.0f);
}

float CameraGetFov(SceneCamera camera)
{
    return camera->GetFieldOfView();
}

void CameraSetFov(SceneCamera camera, float fov)
{
    camera->SetFieldOfView(fov);
}

// One key, one batch: listeners of the camera's registry apply it at once.
void SetDofKey(SceneCamera camera, const char* key, float value)
{
    nRegistry* registry = camera->GetRegistry();
    const nVariant variant(value);
    registry->SetKey(key, &variant);
    // Ending the batch after each single key lets listeners react to every call without waiting
    // for a second key.
    registry->SendBatchComplete();
}

void CameraSetFocalDistance(SceneCamera camera, float distance)
{
    SetDofKey(camera, kFocalDistanceKey, distance);
}

void CameraSetFStop(SceneCamera camera, float fstop)
{
    SetDofKey(camera, kFStopKey, fstop);
}

// Stored unchanged; the lens keeps its computations finite whatever the
// order or sign.
void CameraSetClipping(SceneCamera camera, float nearDistance, float farDistance)
{
    camera->SetNearDistance(nearDistance);
    camera->SetFarDistance(farDistance);
}

// Always the perspective conversion with the viewport's ratio: the camera's
// own aspect and its orthographic flag play no part, as scripts expect.
nVector CameraWorldToScreen(SceneCamera camera, nRenderer& renderer, const nVector& v)
{
    const Viewport viewport = ViewportOf(renderer);
    nVector screen;
    // On failure scripts get (-1, -1, -1, -1), a value they can test for.
    if (!camera->WorldToScreen(viewport.rectangle, nVector(v.x, v.y, v.z, 1.0f), screen, true))
        return nVector(-1.0f, -1.0f, -1.0f, -1.0f);
    return screen;
}

nVector CameraScreenToWorldPlane(SceneCamera camera, nRenderer& renderer, float x, float y, float depth)
{
    const Viewport viewport = ViewportOf(renderer);
    return camera->ScreenToWorld(viewport.rectangle, x, y, depth);
}

nVector CameraScreenToWorld(SceneCamera camera, nRenderer& renderer, float x, float y)
{
    // Passes a fixed depth of 1.0 to the plane version.
    return CameraScreenToWorldPlane(camera, renderer, x, y, 1.0f);
}

// Script names and their Squirrel type masks, where the leading '.' is the receiver slot, 'x' an
// instance, 'n' a number and 'b' a bool.
const NativeFunctionRow kCamera[] = {
    Native<CameraGetItem>("CameraGetItem", ".x"),
    Native<CameraSetAspectRatio>("CameraSetAspectRatio", ".xn"),
    Native<CameraGetAspectRatio>("CameraGetAspectRatio", ".x"),
    Native<CameraSetAspectRatioRefAxis>("CameraSetAspectRatioRefAxis", ".xb"),
    Native<CameraCullObject>("CameraCullObject", ".xx"),
    Native<CameraCullPosition>("CameraCullPosition", ".xx"),
    Native<CameraGetFov>("CameraGetFov", ".x"),
    Native<CameraSetFov>("CameraSetFov", ".xn"),
    Native<CameraSetFocalDistance>("CameraSetFocalDistance", ".xn"),
    Native<CameraSetFStop>("CameraSetFStop", ".xn"),
    Native<CameraSetClipping>("CameraSetClipping", ".xnn"),
    Native<CameraWorldToScreen>("CameraWorldToScreen", ".xxx"),
    Native<CameraScreenToWorld>("CameraScreenToWorld", ".xxnn"),
    Native<CameraScreenToWorldPlane>("CameraScreenToWorldPlane", ".xxnnn"),
};

// Script names for the classification values that CameraCullObject and CameraCullPosition return.
const NativeConstantRow kCameraConstants[] = {
    IntegerConstant("VisibilityOutside", nFrustum::Outside),
    IntegerConstant("VisibilityClipped", nFrustum::Intersecting),
    IntegerConstant("VisibilityInside", nFrustum::Inside),
};

} // namespace

void RegisterCameraBindings(HSQUIRRELVM vm)
{
    // Natives first, then the constants, into the same VM.
    RegisterNatives(vm, kCamera);
    RegisterConstants(vm, kCameraConstants);
}
