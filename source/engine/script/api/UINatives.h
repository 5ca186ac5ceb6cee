/*
 * Declares the interface natives that the scene, sprite, window, widget and text files define and
 * bind. Each parameter type decides how its argument is read before the body runs: the Arg readers
 * fail the call on a null object, the OrNull readers let null through, a mislabelled reference
 * reads as null, WindowArg also refuses a sprite that is not a window, and HandlerWidgetArg
 * answers every failure with "Null widget". NativeResult returns let a native fail with a text
 * instead of a value.
 */
#pragma once

// The interface natives, one file per subject (scene, sprite, window,
// widget, text); UIBindings.cpp registers them in their one order.

#include "core/nMatrix3.h"
#include "script/ZedezivVM.h"
#include "script/api/Matrix3Class.h"
#include "resources/nPicture.h"
#include "scene/nScene.h"
#include "script/api/UIArgs.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace ui_natives {

// UI scenes
void UIRenderSetup(UISceneArg scene, nResourceFactories& factories);
// Also bound as UISetOffsetMatrix; both names store the matrix as the scene's global matrix.
void UISetGlobalMatrix(UISceneArg scene, const nMatrix3& matrix);
NativeResult<NativeObject> UIGetScriptInstance(UISceneArg scene);
NativeRef<objectTypeScene2d> SceneGetUI(nScene& scene);
void UISetInternalResolution(UISceneArg scene, int32_t width, int32_t height);
nVector UIGetInternalResolution(UISceneArg scene);
nMatrix3 UIGetScreenToUIMatrix(UISceneArg scene);
nMatrix3 UIGetUIToScreenMatrix(UISceneArg scene);
void UIFontSetParametersOffset(FontArg font, float sizeScale, float tracking, float leading);
void UIFontSetFallback(FontArg font, FontArg fallback);
nScriptRect UIFontComputeRect(nScriptRect rect, const char* text, FontArg font, NativeArg attributes);
// The eight paths follow nUIWindowSkin's piece order; SkinScene and SkinFactories answer any
// failure with "Invalid UI" or "Invalid resource factory.".
bool UISetSkin(SkinScene scene, SkinFactories factories, const char* top, const char* left, const char* right, const char* bottom, const char* topLeft, const char* topRight, const char* bottomLeft, const char* bottomRight, uint32_t background, uint32_t titleColor, int32_t titleTop, int32_t titleBottom, int32_t titleSize, NativeUnread);
NativePushed UICreateCursor(NativeCallContext& ctx, int32_t id);
void UISetCursorState(UISceneArg scene, nUICursor& cursor, float x, float y, bool down);
NativeRef<objectTypeWindow> UIGetWindowBelowCursor(UISceneArg);
// Also bound as UILockToSprite.
void UILock(UISceneArg scene, SpriteArg item);
void UIUnlock(UISceneArg scene);
void UISetCommandList(UISceneArg scene, const char* text);
bool UIIsCommandListDone(UISceneArg scene);
void UISetGlobalFadeEffect(UISceneArg scene, float alpha);
void UISetGlobalFadeColor(UISceneArg scene, int32_t red, int32_t green, int32_t blue);
void UIDeleteAllItems(UISceneArg scene);
// Sprites go back under the window reference kind, the same kind SpriteArg reads.
NativeResult<NativeRef<objectTypeWindow>> UIAddSprite(UISceneArg scene, int32_t id, nRenderTexture* texture, float x, float y, float w, float h);
NativeResult<NativeRef<objectTypeWindow>> UIAddNamedSprite(UISceneArg scene, const char* name, nRenderTexture* texture, float x, float y, float w, float h);
// Also bound as UIDeleteWindow, and UISpriteCentre as UIWindowCentre, since windows are read as
// sprites.
void UIDeleteSprite(UISceneArg scene, SpriteArg item);
void UISpriteCentre(UISceneArg scene, SpriteArg item);
NativeResult<NativeRef<objectTypeWindow>> UIAddNamedWindow(UISceneArg scene, const char* name, float x, float y, float w, float h);
NativeResult<NativeRef<objectTypeWindow>> UIAddNamedBitmapWindow(UISceneArg scene, const char* name, nPicture* picture, float x, float y, float w, float h);

// Sprites, and windows through their sprite part
float SpriteGetZOrder(SpriteArg item);
void SpriteSetZOrder(SpriteArg item, float z);
void SpriteSetUVOrigin(SpriteArg item, float u, float v);
NativeResult<void> SpriteSetTexture(SpriteArg item, nRenderTexture* texture);
void SpriteSetTextureMatrix(SpriteArg item, const nMatrix3& matrix);
void SpriteRenderSetup(SpriteArg item, nResourceFactories* factories);
nScriptRect SpriteGetRect(SpriteArg item);
nScriptRect SpriteGetScreenRect(SpriteArg item);
void SpriteSetCommandList(SpriteArg item, const char* text);
void SpriteResetCommandList(SpriteArg item);
// This native, SpriteShow and the position, size and pivot getters take SpriteOrNull, so a null
// sprite gets past the reader.
bool SpriteIsCommandListDone(SpriteOrNull item);
void SpriteShow(SpriteOrNull item, bool show);
bool SpriteIsShown(SpriteArg item);
NativeResult<const char*> SpriteGetName(SpriteArg item);
NativeRef<objectTypeWindow> SpriteGetParent(SpriteArg item);
// The parent is read with NativeRefOrNull, so a null parent gets past the reader.
void SpriteSetParent(SpriteArg item, NativeRefOrNull<objectTypeWindow> parent);
nVector SpriteGetPosition(SpriteOrNull item);
void SpriteSetPosition(SpriteArg item, float x, float y);
void SpriteSetRotation(SpriteArg item, float angle);
nVector SpriteGetSize(SpriteOrNull item);
void SpriteSetSize(SpriteArg item, float width, float height);
nVector SpriteGetPivot(SpriteOrNull item);
void SpriteSetPivot(SpriteArg item, float x, float y);
void SpriteSetScale(SpriteArg item, float x, float y);
float SpriteGetOpacity(SpriteArg item);
void SpriteSetOpacity(SpriteArg item, float opacity);
void SpriteSetFlip(SpriteArg item, bool horizontal, bool vertical);
uint32_t SpriteGetStyle(SpriteArg item);
void SpriteSetStyle(SpriteArg item, uint32_t style);
void SpriteAddStyle(SpriteArg item, uint32_t bits);
void SpriteRemoveStyle(SpriteArg item, uint32_t bits);
// ScriptHandleArg reads the handler, and the context below, as any value; NewHandle makes the
// handle the caller then owns.
void SpriteSetEventHandler(SpriteArg item, int32_t event, ScriptHandleArg handler);
void SpriteSetEventHandlerWithContext(SpriteArg item, int32_t event, ScriptHandleArg context, ScriptHandleArg handler);

// Windows
NativeResult<void> WindowSetTitle(WindowArg window, const char* text);
NativeResult<const char*> WindowGetTitle(WindowArg window);
// The window side is read as a sprite and the widget as any of the eight widget kinds.
void WindowSetBaseWidget(SpriteArg item, AnyWidgetArg widget);
NativeRef<objectTypeWidget> WindowGetChild(SpriteArg item, int32_t id);
nPicture* WindowGetBackgroundPicture(WindowArg window);
void WindowSetBackgroundPicture(WindowArg window, nPicture& picture);
void WindowSetBackgroundColor(WindowArg window, uint32_t color);
void WindowForceLayout(SpriteArg);
void WindowInvalidate(WindowArg window);
nRenderTexture* WindowGetCacheTexture(WindowArg window);

// Widgets
void UIDeleteWidget(NativeCallContext& ctx, UISceneArg scene, AnyWidgetArg widget);
NativeRef<objectTypeCanvasWidget> UIAddCanvasWidget(NativeCallContext& ctx, UISceneArg scene, int32_t id, int32_t width, int32_t height);
// The sizer, container and spacer builders take UISceneOrNull, so a null scene passes the reader;
// the canvas, bitmap and text builders require a scene.
NativeRef<objectTypeSizerWidget> UIAddHorizontalSizerWidget(NativeCallContext& ctx, UISceneOrNull scene, int32_t id);
NativeRef<objectTypeSizerWidget> UIAddVerticalSizerWidget(NativeCallContext& ctx, UISceneOrNull scene, int32_t id);
NativeRef<objectTypeContainerWidget> UIAddContainerWidget(NativeCallContext& ctx, UISceneOrNull scene, int32_t id);
NativeRef<objectTypeSpacerWidget> UIAddSpacerWidget(NativeCallContext& ctx, UISceneOrNull scene, int32_t id);
NativeRef<objectTypeBitmapWidget> UIAddBitmapWidget(NativeCallContext& ctx, UISceneArg scene, int32_t id);
NativeRef<objectTypeTextWidget> UIAddTextWidget(NativeCallContext& ctx, UISceneArg scene, int32_t id, const char* text, FontArg font);
nPicture* CanvasWidgetLock(CanvasArg canvas);
void CanvasWidgetUnlock(CanvasArg canvas);
void SizerSetDrawDelimiter(SizerOrNull, bool);
void SizerSetBorderSize(SizerOrNull sizer, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The holder is read as nullable and the added widget as any of the eight widget kinds.
NativePushed SizerAddWidget(NativeCallContext& ctx, SizerOrNull sizer, AnyWidgetArg widget);
NativePushed ContainerAddWidget(NativeCallContext& ctx, ContainerOrNull container, AnyWidgetArg widget, float x, float y, float width, float height);
NativeResult<void> ContainerWidgetSetPosition(ContainerArg container, AnyWidgetArg widget, float x, float y);
void BitmapSetPicture(BitmapArg bitmap, nPicture& picture);
NativeResult<NativeRef<objectTypeBitmapWidget>> WidgetToBitmap(NativeRef<objectTypeWidget> widget);
// HandlerWidgetArg makes any reading failure report "Null widget".
void WidgetSetEventHandler(HandlerWidgetArg widget, int32_t event, ScriptHandleArg handler);
void WidgetSetEventHandlerWithContext(HandlerWidgetArg widget, int32_t event, ScriptHandleArg context, ScriptHandleArg handler);
void WidgetSetSensitive(AnyWidgetArg widget, bool sensitive);
nScriptRect WidgetGetRect(AnyWidgetArg widget);
void WidgetSetHAlign(AnyWidgetArg widget, int32_t align);
void WidgetSetVAlign(AnyWidgetArg widget, int32_t align);
void WidgetSetHidden(AnyWidgetArg widget, bool hidden);
bool WidgetIsHidden(AnyWidgetArg widget);
void WidgetSetFormattingSize(AnyWidgetArg widget, float a, float b);
// AnyWidgetArg keeps the kind the widget came as, which AsItCame can give back; this native
// returns it under the plain widget kind.
NativeRef<objectTypeWidget> CastToWidget(AnyWidgetArg widget);

// Text and check widgets
NativeRef<objectTypeCheckWidget> UIAddCheckWidget(UISceneOrNull, int32_t, const char*, const char*, bool);
// All text setters except TextSetText and TextSetParameters read the widget as nullable.
void TextSetAlignment(TextOrNull text, int32_t alignment);
void TextSetFormat(TextOrNull text, int32_t format);
void TextSetSize(TextOrNull text, int32_t size);
void TextSetColor(TextOrNull text, int32_t red, int32_t green, int32_t blue, int32_t alpha);
void TextSetText(TextArg text, const char* value);
void TextSetParameters(TextArg text, NativeArg attributes);
void CheckWidgetSetLabel(CheckOrNull, const char*);
void CheckWidgetSetLabelFont(NativeRef<objectTypeCheckWidget>, FontArg);
void CheckWidgetSetLabelSize(CheckOrNull, int32_t);
void CheckWidgetSetState(CheckOrNull, bool);
bool CheckWidgetGetState(CheckOrNull);
NativeRef<objectTypeTextWidget> CheckWidgetGetText(CheckOrNull);
// Both read a nullable reference of the plain widget kind and can fail with a text through
// NativeResult.
NativeResult<NativeRef<objectTypeTextWidget>> WidgetToText(NativeRefOrNull<objectTypeWidget> widget);
NativeResult<NativeRef<objectTypeCheckWidget>> WidgetToCheck(NativeRefOrNull<objectTypeWidget> widget);

} // namespace ui_natives
