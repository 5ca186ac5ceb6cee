/*
 * Implements the UI scene natives: scene settings and matrices, font offsets and text measuring,
 * the window skin, cursors, the command list and fade, and creating, centring and deleting the
 * sprites and windows a scene holds. Each native gets its scene already read by UISceneArg or the
 * skin readers, so a wrong or null reference fails before the body runs. AddSprite and AddWindow
 * share the building of new items. kUISceneNatives binds each function to one or more script names
 * with a Squirrel typemask: "." first, then x for instances, n numbers, i integers, s strings, b
 * booleans and t tables.
 */
#include "script/api/UIBindings.h"

#include <cstdio>
#include <new>

#include "core/nMatrix3.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nPicture.h"
#include "scene/ace/nUIACEManager.h"
#include "scene/nIUIScene.h"
#include "scene/nScene.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/ZedezivVM.h"
#include "script/api/Matrix3Class.h"
#include "script/api/SceneRefusals.h"
#include "script/api/TextAttributes.h"
#include "script/api/UIArgs.h"
#include "script/base/nScriptUnit.h"
#include "script/nCObject.h"
#include "script/nSquirrelObject.h"
#include "ui/nTextLayout.h"
#include "ui/nUIWindowSkin.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace ui_natives {

namespace {

// About 1/255: a byte channel of 255 becomes 1.0 and 128 becomes about 0.502.
constexpr float kByteToUnit = 0.003921569f;

// Builds a sprite at (x, y) of size (w, h), prepares it for rendering with no factories, gives it
// the texture and adds it to the scene; it returns nullptr only when the allocation fails.
nUISprite* AddSprite(nUIScene& scene, const char* name, nRenderTexture* texture, float x, float y, float w, float h)
{
    const tVector2<float> position(x, y), size(w, h);
    nUISprite* sprite = new (std::nothrow) nUISprite(name, &position, &size);
    if (!sprite)
        return nullptr;
    // held holds the sprite for the rest of the function, across RenderSetup, SetTexture and
    // AddItem.
    nSharedPtr<nUISprite> held(sprite);
    sprite->RenderSetup(nullptr);
    sprite->SetTexture(texture);
    scene.AddItem(sprite);
    return sprite;
}

// The same pattern for windows, with the fixed class text "Window". The background is set only
// when a picture was given, and a failed allocation becomes the script error "Failed to allocate
// window.".
NativeResult<NativeRef<objectTypeWindow>> AddWindow(nUIScene& scene, const char* name, nPicture* background, float x,
                                                    float y, float w, float h)
{
    const tVector2<float> position(x, y), size(w, h);
    nUIWindow* window = new (std::nothrow) nUIWindow(name, &position, &size, "Window");
    if (!window)
        return NativeFail("Failed to allocate window.");
    nSharedPtr<nUIWindow> held(window);
    if (background)
        window->SetBackgroundPicture(background);
    scene.AddItem(window);
    return NativeRef<objectTypeWindow>{window};
}

void UIRenderSetup(UISceneArg scene, nResourceFactories& factories)
{
    scene->RenderSetup(&factories);
}

void UISetGlobalMatrix(UISceneArg scene, const nMatrix3& matrix)
{
    scene->globalMatrix = matrix;
}

NativeResult<NativeObject> UIGetScriptInstance(UISceneArg scene)
{
    // Only the first script unit is consulted. The three failures are no script system, an empty
    // unit list, and a first unit whose instance is not a Squirrel object.
    nScriptedObject* units = scene->GetScriptedObject();
    if (!units)
        return NativeFail(NativeTexts::kNoSceneScriptSystem);
    const nList<nScriptUnit*>::Node* head = units->GetScriptUnits().GetHead();
    if (!head)
        return NativeFail("No script unit");
    const nSquirrelObject* instance = dynamic_cast<const nSquirrelObject*>(head->value->GetInstance());
    if (!instance)
        return NativeFail(NativeTexts::kScriptUnitNotOpen);
    return NativeObject{instance->GetSquirrelObject()};
}

NativeRef<objectTypeScene2d> SceneGetUI(nScene& scene)
{
    // A scene without a UI scene gives back a null Scene2d reference rather than an error.
    nIUIScene* ui = scene.GetUIScene();
    return NativeRef<objectTypeScene2d>{ui ? ui->GetScriptObject() : nullptr};
}

void UISetInternalResolution(UISceneArg scene, int32_t width, int32_t height)
{
    scene->SetVirtualSize(float(width), float(height));
}

nVector UIGetInternalResolution(UISceneArg scene)
{
    const tVector2<float>& size = scene->GetVirtualSize();
    // The virtual width and height go out as x and y of a vector with z 0 and w 1.
    return nVector(size.u, size.v, 0.0f, 1.0f);
}

nMatrix3 UIGetScreenToUIMatrix(UISceneArg scene)
{
    return scene->GetScreenToUI();
}

nMatrix3 UIGetUIToScreenMatrix(UISceneArg scene)
{
    return scene->GetUIToScreen();
}

void UIFontSetParametersOffset(FontArg font, float sizeScale, float tracking, float leading)
{
    font->sizeScale = sizeScale;
    font->trackingOffset = tracking;
    font->leadingOffset = leading;
}

void UIFontSetFallback(FontArg font, FontArg fallback)
{
    // The fallback is read with FontArg too, so a null fallback fails the call with "Object is
    // null".
    font->fallback = fallback.object;
}

nScriptRect UIFontComputeRect(nScriptRect rect, const char* text, FontArg font, NativeArg attributes)
{
    nTextParameters params;
    ReadTextAttributes(attributes, params);
    // The font argument is set after the table is read, so no table entry replaces it.
    params.font = font.object;
    const nRect extent = LayoutText(params, text, nRect(rect.sx, rect.sy, rect.ex, rect.ey));
    // Only the laid-out size comes back, placed at the origin: an extent from (10, 20) to (110,
    // 50) returns {0, 0, 100, 30}.
    return nScriptRect{0, 0, extent.ex - extent.sx, extent.ey - extent.sy};
}

// The last string is required by the typemask and names nothing.
bool UISetSkin(SkinScene scene, SkinFactories factories, const char* top, const char* left, const char* right,
               const char* bottom, const char* topLeft, const char* topRight, const char* bottomLeft,
               const char* bottomRight, uint32_t background, uint32_t titleColor, int32_t titleTop,
               int32_t titleBottom, int32_t titleSize, NativeUnread)
{
    nSharedPtr<nUIWindowSkin> skin(new nUIWindowSkin());
    // The skin goes on the scene before its pieces are loaded, and the scene keeps it whatever the
    // loads give.
    scene.object->SetSkin(skin.Get());
    // The order must match nUIWindowSkin's piece indices: the four edges, then the four corners.
    const char* paths[nUIWindowSkin::PieceCount] = {top, left, right, bottom, topLeft, topRight, bottomLeft, bottomRight};
    nGraphicResourceFactory* graphic = factories.object->GetGraphicFactory();
    for (int piece = 0; piece < nUIWindowSkin::PieceCount; ++piece)
        skin->pieces[piece] = graphic ? graphic->LoadPicture(paths[piece]) : nullptr;
    skin->backgroundColor = background;
    skin->titleColor = titleColor;
    skin->titleTop = titleTop;
    skin->titleBottom = titleBottom;
    skin->titleSize = titleSize;
    return true;
}

// The script's managed reference holds the cursor's one count; a dispatch
// holds its own while it runs.
NativeResult<NativeOwned<objectTypeUICursor>> UICreateCursor(NativeCallContext& ctx, int32_t id)
{
    nUICursor* cursor = new (std::nothrow) nUICursor(id);
    if (!cursor)
        return NativeFail("Failed to create a new UI cursor");
    cursor->AddRef();
    // Ties the cursor to the VM that created it, as WatchFromScript does for widgets.
    cursor->SetScriptVM(ZedezivVM::FromSquirrel(ctx.GetVM()));
    return NativeOwned<objectTypeUICursor>{cursor};
}

void UISetCursorState(UISceneArg scene, nUICursor& cursor, float x, float y, bool down)
{
    // When RefusedOnDyingScene refuses the scene, the cursor's state is left as it was.
    if (RefusedOnDyingScene(scene.object, "UISetCursorState"))
        return;
    // The state is written into the cursor before the scene reads it in SetCursorState.
    cursor.current.x = x;
    cursor.current.y = y;
    cursor.current.down = down;
    scene->SetCursorState(&cursor);
}

NativeRef<objectTypeWindow> UIGetWindowBelowCursor(UISceneArg)
{
    return NativeRef<objectTypeWindow>{nullptr};
}

void UILock(UISceneArg scene, SpriteArg item)
{
    scene->SetLockedItem(item.object);
}

void UIUnlock(UISceneArg scene)
{
    // Unlocking passes nullptr through the same setter UILock uses.
    scene->SetLockedItem(nullptr);
}

// What the compiler rejects it reports itself; the scene is left finished.
void UISetCommandList(UISceneArg scene, const char* text)
{
    // The scene is compiled as an nACEUnit, the same base whose IsDone UIIsCommandListDone asks.
    GetUIACEManager()->Compile(static_cast<nACEUnit*>(scene.object), text);
}

bool UIIsCommandListDone(UISceneArg scene)
{
    // The qualified call runs nACEUnit's own IsDone, with no virtual dispatch to an override in a
    // derived class.
    return scene->nACEUnit::IsDone();
}

void UISetGlobalFadeEffect(UISceneArg scene, float alpha)
{
    scene->SetGlobalFadeAlpha(alpha);
}

void UISetGlobalFadeColor(UISceneArg scene, int32_t red, int32_t green, int32_t blue)
{
    // Each byte channel is scaled by kByteToUnit: (255, 128, 0) gives about (1.0, 0.502, 0.0);
    // alpha is not touched.
    scene->fadeColor.r = float(red) * kByteToUnit;
    scene->fadeColor.g = float(green) * kByteToUnit;
    scene->fadeColor.b = float(blue) * kByteToUnit;
}

void UIDeleteAllItems(UISceneArg scene)
{
    scene->DeleteAllItems();
}

NativeResult<NativeRef<objectTypeWindow>> UIAddSprite(UISceneArg scene, int32_t id, nRenderTexture* texture, float x,
                                                      float y, float w, float h)
{
    // 16 bytes hold any int32 in decimal: the longest, -2147483648, takes 11 characters plus the
    // terminator. For example, id 42 names the sprite "42".
    char name[16];
    std::snprintf(name, sizeof name, "%d", id);
    nUISprite* sprite = AddSprite(*scene, name, texture, x, y, w, h);
    if (!sprite)
        return NativeFail("Failed to allocate sprite.");
    return NativeRef<objectTypeWindow>{sprite};
}

NativeResult<NativeRef<objectTypeWindow>> UIAddNamedSprite(UISceneArg scene, const char* name, nRenderTexture* texture,
                                                           float x, float y, float w, float h)
{
    nUISprite* sprite = AddSprite(*scene, name, texture, x, y, w, h);
    if (!sprite)
        return NativeFail("Failed to allocate sprite.");
    return NativeRef<objectTypeWindow>{sprite};
}

void UIDeleteSprite(UISceneArg scene, SpriteArg item)
{
    scene->DeleteItem(item.object);
}

void UISpriteCentre(UISceneArg scene, SpriteArg item)
{
    const tVector2<float>& virtualSize = scene->GetVirtualSize();
    const tVector2<float>& size = item->GetSize();
    // Centres on the virtual size, offset by the pivot: a 200 by 100 sprite with pivot (0, 0) in a
    // 640 by 480 scene goes to (220, 190).
    const tVector2<float> pivot = item->pivot;
    item->position = tVector2<float>(pivot.u + (virtualSize.u - size.u) * 0.5f,
                                     pivot.v + (virtualSize.v - size.v) * 0.5f);
}

NativeResult<NativeRef<objectTypeWindow>> UIAddNamedWindow(UISceneArg scene, const char* name, float x, float y,
                                                           float w, float h)
{
    // Both window natives go through AddWindow; this one passes no background picture.
    return AddWindow(*scene, name, nullptr, x, y, w, h);
}

NativeResult<NativeRef<objectTypeWindow>> UIAddNamedBitmapWindow(UISceneArg scene, const char* name,
                                                                 nPicture* picture, float x, float y, float w, float h)
{
    return AddWindow(*scene, name, picture, x, y, w, h);
}

// UI scenes: settings, fonts, skin, cursor, sprites and windows they hold.
const NativeFunctionRow kUISceneNatives[] = {
    Native<UIRenderSetup>("UIRenderSetup", ".xx"),
    Native<UISetGlobalMatrix>("UISetGlobalMatrix", ".xx"),
    Native<UISetGlobalMatrix>("UISetOffsetMatrix", ".xx"),
    Native<UIGetScriptInstance>("UIGetScriptInstance", ".x"),
    Native<SceneGetUI>("SceneGetUI", ".x"),
    Native<UISetInternalResolution>("UISetInternalResolution", ".xnn"),
    Native<UIGetInternalResolution>("UIGetInternalResolution", ".x"),
    Native<UIGetScreenToUIMatrix>("UIGetScreenToUIMatrix", ".x"),
    Native<UIGetUIToScreenMatrix>("UIGetUIToScreenMatrix", ".x"),
    Native<UIFontSetParametersOffset>("UIFontSetParametersOffset", ".xnnn"),
    Native<UIFontSetFallback>("UIFontSetFallback", ".xx"),
    Native<UIFontComputeRect>("UIFontComputeRect", ".xsxt"),
    Native<UISetSkin>("UISetSkin", ".xxssssssssnnnnns"),
    Native<UICreateCursor>("UICreateCursor", ".i"),
    Native<UISetCursorState>("UISetCursorState", ".xxnnb"),
    Native<UIGetWindowBelowCursor>("UIGetWindowBelowCursor", ".x"),
    Native<UIGetWindowBelowCursor>("UIGetSpriteBelowCursor", ".x"),
    Native<UILock>("UILock", ".xx"),
    Native<UILock>("UILockToSprite", ".xx"),
    Native<UIUnlock>("UIUnlock", ".x"),
    Native<UISetCommandList>("UISetCommandList", ".xs"),
    Native<UIIsCommandListDone>("UIIsCommandListDone", ".x"),
    Native<UISetGlobalFadeEffect>("UISetGlobalFadeEffect", ".xn"),
    Native<UISetGlobalFadeColor>("UISetGlobalFadeColor", ".xnnn"),
    Native<UIDeleteAllItems>("UIDeleteAllItems", ".x"),
    Native<UIAddSprite>("UIAddSprite", ".xixnnnn"),
    Native<UIAddNamedSprite>("UIAddNamedSprite", ".xsxnnnn"),
    Native<UIDeleteSprite>("UIDeleteSprite", ".xx"),
    Native<UISpriteCentre>("UISpriteCentre", ".xx"),
    Native<UIAddNamedWindow>("UIAddNamedWindow", ".xsnnnn"),
    Native<UIAddNamedBitmapWindow>("UIAddNamedBitmapWindow", ".xsxnnnn"),
    Native<UIDeleteSprite>("UIDeleteWindow", ".xx"),
    Native<UISpriteCentre>("UIWindowCentre", ".xx"),
};

} // namespace

// Adds every row of kUISceneNatives, including the second names UISetOffsetMatrix,
// UIGetSpriteBelowCursor, UILockToSprite, UIDeleteWindow and UIWindowCentre, each sharing its
// function with another row.
void RegisterUISceneNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kUISceneNatives);
}

} // namespace ui_natives
