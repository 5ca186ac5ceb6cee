/*
 * Script-callable natives for UI sprites, each taking the item as its first argument and either
 * reading or writing one of its fields (z order, position, pivot, scale, opacity, style, flags, UV
 * origin, texture matrix) or forwarding to one of its methods (texture, render set-up, parent,
 * size, visibility, command list, event handlers). Natives taking SpriteOrNull test item.object
 * and answer with a default for a missing item, while those taking SpriteArg use it directly. One
 * table registers every function under a Sprite name and most of them also under a Window name,
 * and RegisterUISpriteNatives hands that table to the VM. SpriteSetTexture needs SpriteRenderSetup
 * to have run on the item first.
 */
#include "script/api/UIBindings.h"

#include <algorithm>
#include <cmath>

#include "core/nMatrix3.h"
#include "resources/nPicture.h"
#include "scene/ace/nUIACEManager.h"
#include "scene/nScene.h"
#include "script/NativeBinding.h"
#include "script/NativeFunction.h"
#include "script/ZedezivVM.h"
#include "script/api/Matrix3Class.h"
#include "script/api/UIArgs.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace ui_natives {

namespace {

// Returned by the position, size and pivot getters in place of a pair when the item is missing.
const nVector kNoVector(-1.0f, -1.0f, -1.0f, 1.0f);

nVector PairVector(const tVector2<float>& pair)
{
    // The pair goes into x and y; z is -1 and w is 1, as in kNoVector, so only x and y carry data.
    return nVector(pair.u, pair.v, -1.0f, 1.0f);
}

// A position component added to a pixel coordinate: truncated toward zero
// and saturated, the sum kept in 32 bits.
int32_t Offset(int32_t pixel, float position)
{
    // A NaN position moves nothing, and trunc keeps the sign, so pixel 10 with position 2.7 gives
    // 12 and with -2.7 gives 8. The sum is formed in double, so it cannot overflow before the
    // clamp.
    const double moved = double(pixel) + (std::isnan(position) ? 0.0 : std::trunc(double(position)));
    // Saturates rather than wrapping: pixel INT32_MAX with position 5 stays INT32_MAX, and an
    // infinite position clamps to a bound.
    return int32_t(std::clamp(moved, double(INT32_MIN), double(INT32_MAX)));
}

float SpriteGetZOrder(SpriteArg item)
{
    return item->zOrder;
}

void SpriteSetZOrder(SpriteArg item, float z)
{
    item->zOrder = z;
}

void SpriteSetUVOrigin(SpriteArg item, float u, float v)
{
    item->uvOrigin = tVector2<float>(u, v);
}

// A window's texture is the one its own picture is uploaded into: swapping
// it would have the next upload overwrite a texture others share.
NativeResult<void> SpriteSetTexture(SpriteArg item, nRenderTexture* texture)
{
    // The window test comes first, so a window gets this message whether or not it has been set
    // up.
    if (item->GetItemType() == nUIItem::ItemWindow)
        return NativeFail("Cannot change the texture of a window.");
    if (!item->IsSetUp())
        return NativeFail("Sprite not setup, please call SpriteRenderSetup() before changing its texture.");
    item->SetTexture(texture);
    return {};
}

void SpriteSetTextureMatrix(SpriteArg item, const nMatrix3& matrix)
{
    item->uvMatrix = matrix;
}

void SpriteRenderSetup(SpriteArg item, nResourceFactories* factories)
{
    item->RenderSetup(factories);
}

nScriptRect SpriteGetRect(SpriteArg item)
{
    const nRect r = item->GetClientRect();
    // The client rectangle as stored, without the position that SpriteGetScreenRect adds.
    return nScriptRect{r.sx, r.sy, r.ex, r.ey};
}

// The client rectangle moved by the item's own position only.
nScriptRect SpriteGetScreenRect(SpriteArg item)
{
    const nRect r = item->GetClientRect();
    const tVector2<float> p = item->position;
    // Start and end corners move by the same amount, so width and height are kept unless a sum
    // saturates.
    return nScriptRect{Offset(r.sx, p.u), Offset(r.sy, p.v), Offset(r.ex, p.u), Offset(r.ey, p.v)};
}

void SpriteSetCommandList(SpriteArg item, const char* text)
{
    // The static_cast relies on the sprite type deriving from nACEUnit; the shared manager
    // compiles the text for that unit.
    GetUIACEManager()->Compile(static_cast<nACEUnit*>(item.object), text);
}

void SpriteResetCommandList(SpriteArg item)
{
    // The qualified call runs nACEUnit's own Clear, bypassing any override or same-named Clear of
    // the sprite type.
    item->nACEUnit::Clear();
}

bool SpriteIsCommandListDone(SpriteOrNull item)
{
    // A missing item counts as done; otherwise the unit's own IsDone answers.
    return !item.object || item->nACEUnit::IsDone();
}

void SpriteShow(SpriteOrNull item, bool show)
{
    // A missing item is ignored rather than reported.
    if (item.object)
        item->SetVisible(show);
}

bool SpriteIsShown(SpriteArg item)
{
    // Only the direct parent is asked, and whether its answer covers further ancestors rests on
    // its IsShown. Without a parent, the item's own visibility decides.
    if (item->GetParent() && !item->GetParent()->IsShown())
        return false;
    return item->IsVisibleSelf();
}

NativeResult<const char*> SpriteGetName(SpriteArg item)
{
    if (item->GetItemType() != nUIItem::ItemWindow)
        return NativeFail("Sprite is not a window");
    // A window whose name holds no text gives the empty string rather than null.
    return item->GetName().GetText() ? item->GetName().GetText() : "";
}

NativeRef<objectTypeWindow> SpriteGetParent(SpriteArg item)
{
    // A parentless item yields a reference holding null.
    return NativeRef<objectTypeWindow>{item->GetParent()};
}

// A parent that would make a loop or too deep a chain is refused with one
// log line.
void SpriteSetParent(SpriteArg item, NativeRefOrNull<objectTypeWindow> parent)
{
    item->SetParent(parent.object);
}

nVector SpriteGetPosition(SpriteOrNull item)
{
    // Position (12, 34) comes back as (12, 34, -1, 1); a missing item gives kNoVector.
    return item.object ? PairVector(item->position) : kNoVector;
}

void SpriteSetPosition(SpriteArg item, float x, float y)
{
    item->position = tVector2<float>(x, y);
}

void SpriteSetRotation(SpriteArg item, float angle)
{
    item->angle = angle;
}

nVector SpriteGetSize(SpriteOrNull item)
{
    // Size is read through GetSize, while position and pivot are read straight from fields.
    return item.object ? PairVector(item->GetSize()) : kNoVector;
}

void SpriteSetSize(SpriteArg item, float width, float height)
{
    // Size goes through SetSize, unlike position, pivot and scale, which are stored straight into
    // fields.
    item->SetSize(width, height);
}

nVector SpriteGetPivot(SpriteOrNull item)
{
    return item.object ? PairVector(item->pivot) : kNoVector;
}

void SpriteSetPivot(SpriteArg item, float x, float y)
{
    item->pivot = tVector2<float>(x, y);
}

void SpriteSetScale(SpriteArg item, float x, float y)
{
    item->scale = tVector2<float>(x, y);
}

float SpriteGetOpacity(SpriteArg item)
{
    return item->opacity;
}

void SpriteSetOpacity(SpriteArg item, float opacity)
{
    item->opacity = opacity;
}

void SpriteSetFlip(SpriteArg item, bool horizontal, bool vertical)
{
    // Both flip bits are cleared first and the other flags are kept, so flags holding FlagFlipU,
    // set with (false, true), end with only FlagFlipV of the two.
    uint32_t flags = item->flags & ~uint32_t(nUISprite::FlagFlipU | nUISprite::FlagFlipV);
    if (horizontal)
        flags |= nUISprite::FlagFlipU;
    if (vertical)
        flags |= nUISprite::FlagFlipV;
    item->flags = flags;
}

uint32_t SpriteGetStyle(SpriteArg item)
{
    return item->style;
}

void SpriteSetStyle(SpriteArg item, uint32_t style)
{
    item->style = style;
}

// Bits are OR-ed in: style 0b0101 with bits 0b0010 becomes 0b0111, and SpriteRemoveStyle with
// 0b0100 would then leave 0b0011.
void SpriteAddStyle(SpriteArg item, uint32_t bits)
{
    item->style |= bits;
}

void SpriteRemoveStyle(SpriteArg item, uint32_t bits)
{
    item->style &= ~bits;
}

void SpriteSetEventHandler(SpriteArg item, int32_t event, ScriptHandleArg handler)
{
    // The handler is registered with a null context, where the WithContext variant passes one.
    item->handlers.SetEventHandler(event, handler.NewHandle(), nullptr);
}

void SpriteSetEventHandlerWithContext(SpriteArg item, int32_t event, ScriptHandleArg context,
                                      ScriptHandleArg handler)
{
    // Both values get new handles; the script passes the context before the handler.
    item->handlers.SetEventHandler(event, handler.NewHandle(), context.NewHandle());
}

// Sprites, and windows through their sprite part: the window names are
// second rows on the same functions.
const NativeFunctionRow kUISpriteNatives[] = {
    Native<SpriteGetZOrder>("SpriteGetZOrder", ".x"),
    Native<SpriteSetZOrder>("SpriteSetZOrder", ".xn"),
    Native<SpriteSetUVOrigin>("SpriteSetUVOrigin", ".xnn"),
    Native<SpriteSetTexture>("SpriteSetTexture", ".xx"),
    Native<SpriteSetTextureMatrix>("SpriteSetTextureMatrix", ".xx"),
    Native<SpriteRenderSetup>("SpriteRenderSetup", ".xx"),
    Native<SpriteGetRect>("SpriteGetRect", ".x"),
    Native<SpriteGetScreenRect>("SpriteGetScreenRect", ".x"),
    Native<SpriteSetCommandList>("SpriteSetCommandList", ".xs"),
    Native<SpriteResetCommandList>("SpriteResetCommandList", ".x"),
    Native<SpriteIsCommandListDone>("SpriteIsCommandListDone", ".x"),
    Native<SpriteShow>("SpriteShow", ".xb"),
    Native<SpriteIsShown>("SpriteIsShown", ".x"),
    Native<SpriteGetName>("SpriteGetName", ".x"),
    Native<SpriteGetParent>("SpriteGetParent", ".x"),
    Native<SpriteSetParent>("SpriteSetParent", ".xx"),
    Native<SpriteGetPosition>("SpriteGetPosition", ".x"),
    Native<SpriteSetPosition>("SpriteSetPosition", ".xnn"),
    Native<SpriteSetRotation>("SpriteSetRotation", ".xn"),
    Native<SpriteGetSize>("SpriteGetSize", ".x"),
    Native<SpriteSetSize>("SpriteSetSize", ".xnn"),
    Native<SpriteGetPivot>("SpriteGetPivot", ".x"),
    Native<SpriteSetPivot>("SpriteSetPivot", ".xnn"),
    Native<SpriteSetScale>("SpriteSetScale", ".xnn"),
    Native<SpriteGetOpacity>("SpriteGetOpacity", ".x"),
    Native<SpriteSetOpacity>("SpriteSetOpacity", ".xn"),
    Native<SpriteSetFlip>("SpriteSetFlip", ".xbb"),
    Native<SpriteGetStyle>("SpriteGetStyle", ".x"),
    Native<SpriteSetStyle>("SpriteSetStyle", ".xn"),
    Native<SpriteAddStyle>("SpriteAddStyle", ".xn"),
    Native<SpriteRemoveStyle>("SpriteRemoveStyle", ".xn"),
    Native<SpriteSetEventHandler>("SpriteSetEventHandler", ".xnc"),
    Native<SpriteSetEventHandlerWithContext>("SpriteSetEventHandlerWithContext", ".xn.c"),
    Native<SpriteGetZOrder>("WindowGetZOrder", ".x"),
    Native<SpriteSetZOrder>("WindowSetZOrder", ".xn"),
    Native<SpriteGetRect>("WindowGetRect", ".x"),
    Native<SpriteGetScreenRect>("WindowGetScreenRect", ".x"),
    Native<SpriteSetCommandList>("WindowSetCommandList", ".xs"),
    Native<SpriteResetCommandList>("WindowResetCommandList", ".x"),
    Native<SpriteIsCommandListDone>("WindowIsCommandListDone", ".x"),
    Native<SpriteShow>("WindowShow", ".xb"),
    Native<SpriteIsShown>("WindowIsShown", ".x"),
    Native<SpriteGetName>("WindowGetName", ".x"),
    Native<SpriteGetParent>("WindowGetParent", ".x"),
    Native<SpriteSetParent>("WindowSetParent", ".xx"),
    Native<SpriteGetPosition>("WindowGetPosition", ".x"),
    Native<SpriteSetPosition>("WindowSetPosition", ".xnn"),
    Native<SpriteSetRotation>("WindowSetRotation", ".xn"),
    Native<SpriteGetSize>("WindowGetSize", ".x"),
    Native<SpriteSetSize>("WindowSetSize", ".xnn"),
    Native<SpriteGetPivot>("WindowGetPivot", ".x"),
    Native<SpriteSetPivot>("WindowSetPivot", ".xnn"),
    Native<SpriteSetScale>("WindowSetScale", ".xnn"),
    Native<SpriteGetOpacity>("WindowGetOpacity", ".x"),
    Native<SpriteSetOpacity>("WindowSetOpacity", ".xn"),
    Native<SpriteSetFlip>("WindowSetFlip", ".xbb"),
    Native<SpriteGetStyle>("WindowGetStyle", ".x"),
    Native<SpriteSetStyle>("WindowSetStyle", ".xn"),
    Native<SpriteAddStyle>("WindowAddStyle", ".xn"),
    Native<SpriteRemoveStyle>("WindowRemoveStyle", ".xn"),
    Native<SpriteSetEventHandler>("WindowSetEventHandler", ".xnc"),
    Native<SpriteSetEventHandlerWithContext>("WindowSetEventHandlerWithContext", ".xn.c"),
    Native<SpriteRenderSetup>("WindowRenderSetup", ".xx"),
};

} // namespace

void RegisterUISpriteNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kUISpriteNatives);
}

} // namespace ui_natives
