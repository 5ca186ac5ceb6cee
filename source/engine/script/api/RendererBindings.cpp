/*
 * Binds the renderer to scripts: registry keys, texture uploads from pictures, matrices, viewport
 * and clipping, queue rendering, immediate crosses, lines and triangles, raster font text,
 * statistics and display grabs. Most natives forward to nRenderer. The helpers at the top turn
 * script vectors into points with w of 1 or into colours, and turn output fractions into pixel
 * rectangles. The two natives that render or empty the queue refuse while a list is being drawn.
 * Texture uploads and grabs are charged against the script's memory ceiling before any pixels
 * move.
 */
#include "script/api/RendererBindings.h"

#include <cmath>
#include <string>

#include "core/Log.h"
#include "core/nColor.h"
#include "core/nMatrix4.h"
#include "core/nMetaTag.h"
#include "core/nRegistry.h"
#include "core/nSharedPtr.h"
#include "core/nVariant.h"
#include "resources/nPicture.h"
#include "resources/nRect.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/TexturePixelCharges.h"
#include "script/api/Matrix4Class.h"
#include "script/base/ObjectType.h"
#include "video/nDebugDraw.h"
#include "video/nIViewItem.h"
#include "video/nRasterFont.h"
#include "video/nRenderData.h"
#include "video/nRenderer.h"
#include "video/nResourceFactories.h"

namespace {

// Reported when a registry value's script type is not integer, bool, float or string.
constexpr const char* kBindingArgument = "Binding internal error (argument)";
// Logged, as a warning, by every control-word and system-word native.
constexpr const char* kObsolete = "Obsolete function, please use the renderer registry.\n";

// Vectors and UVs of the immediate triangles: another class keeps the VM's
// own "invalid type tag", as the triangle natives always reported it.
struct TaggedVector
{
    nVector value;
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "Vector", NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, TaggedVector& out)
    {
        // The VM stack slot is arg + 1; a missing argument fails without touching the VM.
        return ctx.HasArg(arg) && GetVectorArg(ctx.GetVM(), SQInteger(arg) + 1, out.value);
    }
};

struct TaggedUV
{
    tVector2<float> value;
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "UV", NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, TaggedUV& out)
    {
        return ctx.HasArg(arg) && GetUVArg(ctx.GetVM(), SQInteger(arg) + 1, out.value);
    }
};

// Forces w to 1 so the vector is taken as a position; the caller's vector is untouched since it
// arrives by value.
nVector Point(nVector v)
{
    v.w = 1.0f;
    return v;
}

// Alpha is fixed at 1 and the vector's w is dropped.
nColor Opaque(const nVector& v)
{
    return nColor(v.x, v.y, v.z, 1.0f);
}

// Keeps w as alpha, so a script can pass translucent colours.
nColor ColorOf(const nVector& v)
{
    return nColor(v.x, v.y, v.z, v.w);
}

// Callbacks run inside RenderList (the scene's user drawing): rendering or
// emptying the queue there would recurse without end or pull the queue from
// under the walk.
bool RefusedWhileDrawing(nRenderer& r, const char* native)
{
    // Outside a list draw nothing is logged and the caller goes on.
    if (!r.IsDrawingList())
        return false;
    Bv::Log::Error() << "Cannot call '" << native << "' while the renderer is drawing.\n";
    return true;
}

// ---------------------------------------------------------------------------
// Registry.

// The registry strips ";" from the keys it stores; a lookup does the same.
std::string RegistryPath(const char* key)
{
    // For example "a;b;c" gives "abc"; an empty key gives an empty path.
    std::string path;
    for (const char* c = key; *c; ++c)
    {
        if (*c != ';')
            path += *c;
    }
    return path;
}

NativeResult<void> RendererRegistrySetKey(NativeCallContext& ctx, nRenderer& r, const char* key, NativeArg value)
{
    nVariant variant;
    HSQUIRRELVM vm = ctx.GetVM();
    // Only the four scalar script types map onto a variant; tables, arrays, null and instances
    // fall to the default.
    switch (value.GetType())
    {
    case OT_INTEGER: {
        SQInteger i = 0;
        sq_getinteger(vm, value.index, &i);
        // Script integers are 64-bit; ScriptIntegerToI32 narrows the value before the int variant
        // stores it.
        variant.SetInt(int(ScriptIntegerToI32(i)));
        break;
    }
    case OT_BOOL: {
        SQBool b = SQFalse;
        sq_getbool(vm, value.index, &b);
        variant.SetBool(b != SQFalse);
        break;
    }
    case OT_FLOAT: {
        SQFloat f = 0.0f;
        sq_getfloat(vm, value.index, &f);
        variant.SetFloat(f);
        break;
    }
    case OT_STRING: {
        const SQChar* text = nullptr;
        sq_getstring(vm, value.index, &text);
        variant.SetString(text);
        break;
    }
    default:
        // Refused before anything is stored, so the setting in force stays.
        return NativeFail(kBindingArgument);
    }
    nRegistry& registry = r.GetRegistry();
    registry.SetKey(key, &variant);
    // One key is a batch of its own: the renderer applies it now, or after
    // the list it is drawing.
    registry.SendBatchComplete();
    return {};
}

NativeResult<NativePushed> RendererRegistryGetKey(NativeCallContext& ctx, nRenderer& r, const char* key)
{
    // A missing tag fails the call; otherwise the stored variant's type decides which script value
    // is pushed.
    const nMetaTag* tag = r.GetRegistry().GetTag(RegistryPath(key).c_str());
    if (!tag)
        return NativeFail("Registry key does not exists");
    const nVariant& value = tag->GetValue();
    HSQUIRRELVM vm = ctx.GetVM();
    switch (value.GetType())
    {
    case nVariant::TypeFloat: {
        float f = 0.0f;
        value.GetFloat(f);
        sq_pushfloat(vm, f);
        break;
    }
    case nVariant::TypeBool: {
        bool b = false;
        value.GetBool(b);
        sq_pushbool(vm, b ? SQTrue : SQFalse);
        break;
    }
    case nVariant::TypeInt: {
        int i = 0;
        value.GetInt(i);
        sq_pushinteger(vm, SQInteger(i));
        break;
    }
    case nVariant::TypeString: {
        const char* text = nullptr;
        value.GetString(text);
        // A null string is pushed as "", so a string key always answers with a string.
        sq_pushstring(vm, text ? text : "", -1);
        break;
    }
    default:
        return NativeFail("Cannot return this key variant");
    }
    // Exactly one value is left on the stack as the result.
    return NativePushed{1};
}

// The texture gets RGBA bytes whatever the picture holds (a JPEG loads as
// 24-bit, a TGA as BGRA, a raytraced frame as floats): a converted copy
// goes up when the layout differs.
void RendererTextureUpdate(NativeCallContext& ctx, nRenderTexture& texture, nPicture& picture)
{
    // A picture with no pixels leaves the texture as it was, with no error.
    if (!picture.HasPixels())
        return;
    const nPicture* source = &picture;
    nSharedPtr<nPicture> copy;
    if (picture.GetFormat() != nPictureFormat::RGBA8)
    {
        // The script's picture keeps its own format; only the clone is converted, and a failed
        // clone or conversion leaves the texture untouched.
        copy = nPicture::Clone(picture);
        if (!copy.Get() || !copy->Convert(nPictureFormat::RGBA8))
            return;
        // A layout without alpha (24-bit) is opaque, not transparent.
        if (!picture.GetFormat().isFloat && picture.GetFormat().alphaMask == 0)
        {
            uint8_t* bytes = copy->GetBuffer();
            // In RGBA8 every fourth byte from index 3 is alpha; a 2x1 picture has 8 bytes and sets
            // indices 3 and 7.
            for (uint64_t i = 3; i < copy->GetByteSize(); i += 4)
                bytes[i] = 255;
        }
        source = copy.Get();
    }
    const uint32_t width = source->GetWidth();
    const uint32_t height = source->GetHeight();
    // Past the script's memory ceiling the texture stays as it was, as for
    // a picture that cannot be converted.
    if (!ChargeTexturePixels(ctx.GetVM(), texture, width, height))
        return;
    // Same size updates the existing texture in place; any change of size uploads it anew at the
    // picture's size.
    if (texture.GetWidth() == width && texture.GetHeight() == height)
        texture.UpdateRect(source->GetBuffer(), width, height, 0, 0, 0);
    else
        texture.Upload(source->GetBuffer(), width, height, 0, 0, 2);
}

// ---------------------------------------------------------------------------
// Matrices and the view.

float RendererGetGlobalAspectRatio(nRenderer& r)
{
    return r.GetAspectRatio();
}

float RendererSetGlobalAspectRatio(nRenderer& r, float ratio)
{
    // Returns the ratio in force before the change so a script can restore it.
    const float previous = r.GetAspectRatio();
    r.SetAspectRatio(ratio);
    return previous;
}

NativeResult<void> RendererSetViewItemAndApplyView(nRenderer& r, NativeRef<objectTypeItem> item)
{
    nIViewItem* view = nullptr;
    // Only camera items are tried; a camera whose part is not a view item fails the same way.
    if (item->GetItemType() == nMItem::ItemTypeCamera)
        view = dynamic_cast<nIViewItem*>(item->GetItem());
    if (!view)
        return NativeFail("Item is not a camera");
    r.SetViewItem(view);
    // The view is applied straight after it is set, so the matrices it yields are in force for the
    // next draw.
    r.ApplyView();
    return {};
}

void RendererSetWorldMatrix(nRenderer& r, const nMatrix4& m)
{
    // The second argument is null here; the identity variants pass the identity matrix as both.
    r.SetWorldMatrix(m, nullptr);
}

void RendererSetIdentityWorldMatrix(nRenderer& r)
{
    r.SetWorldMatrix(nMatrix4::IdentityMatrix, &nMatrix4::IdentityMatrix);
}

NativeResult<nMatrix4> RendererGetViewMatrix(nRenderer& r)
{
    nIViewItem* view = r.GetViewItem();
    if (!view)
        return NativeFail("No view item.");
    // The view matrices are brought up to date first, so the script gets the camera's current
    // world matrix.
    view->UpdateViewMatrices();
    return view->GetWorldMatrix();
}

void RendererSetViewMatrix(nRenderer& r, const nMatrix4& m)
{
    r.SetViewMatrix(m, nullptr);
}

void RendererSetIdentityViewMatrix(nRenderer& r)
{
    r.SetViewMatrix(nMatrix4::IdentityMatrix, &nMatrix4::IdentityMatrix);
}

void RendererSetProjectionMatrix(nRenderer& r, const nMatrix4& m)
{
    r.SetProjectionMatrix(m);
}

void RendererSetIdentityProjectionMatrix(nRenderer& r)
{
    r.SetProjectionMatrix(nMatrix4::IdentityMatrix);
}

void RendererSetAllMatricesToIdentity(nRenderer& r)
{
    // View, world, then projection; each is reset to identity as in the single-matrix natives.
    r.SetViewMatrix(nMatrix4::IdentityMatrix, &nMatrix4::IdentityMatrix);
    r.SetWorldMatrix(nMatrix4::IdentityMatrix, &nMatrix4::IdentityMatrix);
    r.SetProjectionMatrix(nMatrix4::IdentityMatrix);
}

// Fractions of the output in pixels; false for a fraction that is not
// finite, which the back end would turn into an undefined integer.
bool OutputRectangle(nRenderer& r, float sx, float sy, float ex, float ey, nRectF& out)
{
    // All four must be finite; a NaN or infinity makes the clipping and viewport setters do
    // nothing.
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(ex) || !std::isfinite(ey))
        return false;
    uint32_t width = 0;
    uint32_t height = 0;
    r.GetOutputSize(width, height);
    // An output of 1280x720 with fractions 0.25, 0.5, 0.75, 1 gives (320, 360, 960, 720).
    out = nRectF{sx * float(width), sy * float(height), ex * float(width), ey * float(height)};
    return true;
}

void RendererSetClipping(nRenderer& r, float sx, float sy, float ex, float ey)
{
    nRectF rectangle;
    if (OutputRectangle(r, sx, sy, ex, ey, rectangle))
        r.SetClipping(&rectangle);
}

void RendererSetViewport(nRenderer& r, float sx, float sy, float ex, float ey)
{
    nRectF rectangle;
    if (OutputRectangle(r, sx, sy, ex, ey, rectangle))
        r.SetViewport(rectangle);
}

nVector RendererGetViewport(nRenderer& r)
{
    uint32_t width = 0;
    uint32_t height = 0;
    r.GetOutputSize(width, height);
    // Always the full output from the origin, not any rectangle passed to RendererSetViewport.
    return nVector(0.0f, 0.0f, float(width), float(height));
}

void RendererSetClippingPlane(nRenderer& r, const nVector& a, const nVector& b)
{
    // Both vectors are taken as points, whatever w the script gave.
    r.SetClippingPlane(Point(a), Point(b));
}

void RendererClearClippingPlane(nRenderer& r)
{
    r.ClearClippingPlane();
}

void RendererClearFrame(nRenderer& r, float red, float green, float blue)
{
    // Colour alpha is 1 and depth is cleared to 0, both buffers in one call.
    r.ClearFrame(red, green, blue, 1.0f, 0.0f, nRenderer::ClearColor | nRenderer::ClearDepth);
}

// The renderer holds the texture it draws into (a count of its own), so a
// script dropping its last reference does not free the target.
void RendererSetOutputTexture(nRenderer& r, NativeRefOrNull<objectTypeTexture> texture)
{
    // A null reference passes nullptr on to the renderer.
    r.SetOutputTexture(texture.object);
}

void RendererRenderQueue(nRenderer& r)
{
    if (RefusedWhileDrawing(r, "RendererRenderQueue"))
        return;
    // Drawing is bracketed by BeginDrawList and EndDrawList, so the queue is drawn as one list.
    r.BeginDrawList();
    r.RenderList();
    r.EndDrawList();
}

void RendererRenderQueueReset(nRenderer& r)
{
    if (RefusedWhileDrawing(r, "RendererRenderQueueReset"))
        return;
    // Refused while drawing for the same reason as rendering the queue.
    r.ResetQueue();
}

// ---------------------------------------------------------------------------
// Immediate drawing.

void RendererDrawCross(nRenderer& r, const nVector& position)
{
    // The cross is drawn at size 1; a null colour leaves the colour to DebugDrawCross.
    DebugDrawCross(Point(position), &r, 1.0f, nullptr);
}

void RendererDrawCrossColored(nRenderer& r, const nVector& position, const nVector& color)
{
    const nColor c = Opaque(color);
    DebugDrawCross(Point(position), &r, 1.0f, &c);
}

void RendererDrawLine(nRenderer& r, const nVector& from, const nVector& to)
{
    // Without a colour the line uses DebugDrawLine's own; the coloured form forces alpha to 1.
    DebugDrawLine(Point(from), Point(to), &r, nullptr, 0, 0);
}

void RendererDrawLineColored(nRenderer& r, const nVector& from, const nVector& to, const nVector& color)
{
    const nColor c = Opaque(color);
    DebugDrawLine(Point(from), Point(to), &r, &c, 0, 0);
}

void RendererDrawTriangle(nRenderer& r, TaggedVector p0, TaggedVector p1, TaggedVector p2, TaggedVector c0,
                          TaggedVector c1, TaggedVector c2, int32_t blend, uint32_t flags)
{
    const nVector positions[3] = {p0.value, p1.value, p2.value};
    const nColor colors[3] = {ColorOf(c0.value), ColorOf(c1.value), ColorOf(c2.value)};
    // Positions are taken as world coordinates: the world matrix is reset to identity first and
    // stays so after the call.
    r.SetWorldMatrix(nMatrix4::IdentityMatrix, &nMatrix4::IdentityMatrix);
    // One triangle, with no normals, UVs or texture; blend and flags come straight from the
    // script, as with the Material constants below.
    r.DrawTriangles(1, positions, nullptr, colors, nullptr, nullptr, blend, flags, nullptr);
}

void RendererDrawTriangleTextured(nRenderer& r, TaggedVector p0, TaggedVector p1, TaggedVector p2,
                                  nRenderTexture& texture, TaggedUV uv0, TaggedUV uv1, TaggedUV uv2, TaggedVector c0,
                                  TaggedVector c1, TaggedVector c2, int32_t blend, uint32_t flags)
{
    const nVector positions[3] = {p0.value, p1.value, p2.value};
    const nColor colors[3] = {ColorOf(c0.value), ColorOf(c1.value), ColorOf(c2.value)};
    const tVector2<float> uvs[3] = {uv0.value, uv1.value, uv2.value};
    // Same as the plain triangle, with the world matrix reset to identity before drawing.
    r.SetWorldMatrix(nMatrix4::IdentityMatrix, &nMatrix4::IdentityMatrix);
    r.DrawTriangles(1, positions, nullptr, colors, uvs, &texture, blend, flags, nullptr);
}

// ---------------------------------------------------------------------------
// Raster fonts.

// The script owns the font: its last reference deletes it.
NativeResult<NativeOwned<objectTypeRasterFont>> LoadRasterFont(nResourceFactories& factories,
                                                               const char* description, const char* page)
{
    nRasterFont* font = new nRasterFont;
    // On a failed load the font is deleted here before the error, so nothing reaches the script.
    if (!font->Load(factories.GetRendererFactory(), description, page))
    {
        delete font;
        return NativeFail("Failed to create raster font.");
    }
    return NativeOwned<objectTypeRasterFont>{font};
}

// Positions are fractions of the output; the pen the renderer advances is
// a copy.
void RendererWrite(nRenderer& r, nRasterFont& font, const char* text, float x, float y, float size, bool relative,
                   int32_t alignment, const nVector& color)
{
    // relative becomes 1 or 0 in the placement's first field.
    const nTextPlacement placement{uint8_t(relative ? 1 : 0), 1};
    const nColor c = ColorOf(color);
    r.Write(&font, text, &x, &y, &placement, size, &c, alignment);
}

float RasterFontGetLineHeight(nRasterFont& font)
{
    // Read straight from the font's field as loaded.
    return font.lineHeight;
}

float RasterFontGetBaseline(nRasterFont& font)
{
    return font.baseLine;
}

// ---------------------------------------------------------------------------
// Obsolete control words, statistics and grabs.

void RendererSetControlFlag(nRenderer&, NativeUnread, NativeUnread)
{
    // The two arguments are accepted but never read; the call only logs.
    Bv::Log::Warning() << kObsolete;
}

bool RendererGetControlFlag(nRenderer&, NativeUnread)
{
    Bv::Log::Warning() << kObsolete;
    // Always answers false after the warning.
    return false;
}

void RendererSetSystemWord(nRenderer&, NativeUnread, NativeUnread)
{
    Bv::Log::Warning() << kObsolete;
}

bool RendererGetSystemWord(nRenderer&, NativeUnread)
{
    Bv::Log::Warning() << kObsolete;
    return false;
}

NativePushed RendererGetStatistics(NativeCallContext& ctx, nRenderer& r)
{
    // Taken once, so the three counts in the table come from the same moment.
    const nRendererStatistics statistics = r.GetStatistics();
    HSQUIRRELVM vm = ctx.GetVM();
    sq_newtable(vm);
    const struct
    {
        const char* name;
        uint32_t value;
    } slots[] = {
        {"renderable_drawn", statistics.renderablesDrawn},
        {"list_drawn", statistics.listsDrawn},
        {"triangle_drawn", statistics.trianglesDrawn},
    };
    for (const auto& slot : slots)
    {
        sq_pushstring(vm, slot.name, -1);
        sq_pushinteger(vm, SQInteger(slot.value));
        // The table sits at -3, under the key and value just pushed; each pair becomes one slot in
        // it.
        sq_newslot(vm, -3, SQFalse);
    }
    // The new table is the one value left as the result.
    return NativePushed{1};
}

void RendererResetStatistics(nRenderer& r)
{
    // Counts start again from zero only as far as ResetStatistics makes them.
    r.ResetStatistics();
}

void RendererGrabDisplayToPicture(nRenderer& r, nPicture& picture)
{
    // The picture is filled in place; no memory charge is taken here, unlike the texture grab.
    r.GrabDisplayToPicture(picture);
}

// The grab keeps the texture's size; past the script's memory ceiling it is
// not made.
void RendererGrabDisplayToTexture(NativeCallContext& ctx, nRenderer& r, nRenderTexture& texture)
{
    // Charged at the texture's own size, since the grab keeps that size.
    if (!ChargeTexturePixels(ctx.GetVM(), texture, texture.GetWidth(), texture.GetHeight()))
        return;
    r.GrabDisplayToTexture(&texture);
}

// ControlFlag/ControlWord are alias pairs bound to one function each; all four control natives
// only warn.
const NativeFunctionRow kRenderer[] = {
    Native<RendererRegistrySetKey>("RendererRegistrySetKey", ".xs."),
    Native<RendererRegistryGetKey>("RendererRegistryGetKey", ".xs"),
    Native<RendererTextureUpdate>("RendererTextureUpdate", ".xx"),
    Native<RendererGetGlobalAspectRatio>("RendererGetGlobalAspectRatio", ".x"),
    Native<RendererSetGlobalAspectRatio>("RendererSetGlobalAspectRatio", ".xn"),
    Native<RendererSetViewItemAndApplyView>("RendererSetViewItemAndApplyView", ".xx"),
    Native<RendererSetWorldMatrix>("RendererSetWorldMatrix", ".xx"),
    Native<RendererSetIdentityWorldMatrix>("RendererSetIdentityWorldMatrix", ".x"),
    Native<RendererGetViewMatrix>("RendererGetViewMatrix", ".x"),
    Native<RendererSetViewMatrix>("RendererSetViewMatrix", ".xx"),
    Native<RendererSetIdentityViewMatrix>("RendererSetIdentityViewMatrix", ".x"),
    Native<RendererSetProjectionMatrix>("RendererSetProjectionMatrix", ".xx"),
    Native<RendererSetIdentityProjectionMatrix>("RendererSetIdentityProjectionMatrix", ".x"),
    Native<RendererSetAllMatricesToIdentity>("RendererSetAllMatricesToIdentity", ".x"),
    Native<RendererSetClipping>("RendererSetClipping", ".xnnnn"),
    Native<RendererSetViewport>("RendererSetViewport", ".xnnnn"),
    Native<RendererGetViewport>("RendererGetViewport", ".x"),
    Native<RendererSetClippingPlane>("RendererSetClippingPlane", ".xxx"),
    Native<RendererClearClippingPlane>("RendererClearClippingPlane", ".x"),
    Native<RendererClearFrame>("RendererClearFrame", ".xnnn"),
    Native<RendererSetOutputTexture>("RendererSetOutputTexture", ".xx"),
    Native<RendererRenderQueue>("RendererRenderQueue", ".x"),
    Native<RendererRenderQueueReset>("RendererRenderQueueReset", ".x"),
    Native<RendererDrawCross>("RendererDrawCross", ".xx"),
    Native<RendererDrawTriangle>("RendererDrawTriangle", ".xxxxxxxii"),
    Native<RendererDrawTriangleTextured>("RendererDrawTriangleTextured", ".xxxxxxxxxxxii"),
    Native<RendererDrawLine>("RendererDrawLine", ".xxx"),
    Native<RendererDrawCrossColored>("RendererDrawCrossColored", ".xxx"),
    Native<RendererDrawLineColored>("RendererDrawLineColored", ".xxxx"),
    Native<LoadRasterFont>("LoadRasterFont", ".xss"),
    Native<RendererWrite>("RendererWrite", ".xxsnnnbix"),
    Native<RasterFontGetLineHeight>("RasterFontGetLineHeight", ".x"),
    Native<RasterFontGetBaseline>("RasterFontGetBaseline", ".x"),
    Native<RendererSetControlFlag>("RendererSetControlFlag", ".xib"),
    Native<RendererSetControlFlag>("RendererSetControlWord", ".xib"),
    Native<RendererGetControlFlag>("RendererGetControlFlag", ".xi"),
    Native<RendererGetControlFlag>("RendererGetControlWord", ".xi"),
    Native<RendererSetSystemWord>("RendererSetSystemWord", ".xib"),
    Native<RendererGetSystemWord>("RendererGetSystemWord", ".xi"),
    Native<RendererGetStatistics>("RendererGetStatistics", ".x"),
    Native<RendererResetStatistics>("RendererResetStatistics", ".x"),
    Native<RendererGrabDisplayToPicture>("RendererGrabDisplayToPicture", ".xx"),
    Native<RendererGrabDisplayToTexture>("RendererGrabDisplayToTexture", ".xx"),
};

// All Render* constants are 0, and MaterialRenderDefault equals MaterialRenderNone.
const NativeConstantRow kRendererConstants[] = {
    IntegerConstant("MaterialBlendNone", 0),
    IntegerConstant("MaterialBlendAdd", 2),
    IntegerConstant("MaterialBlendAlpha", 1),
    IntegerConstant("MaterialRenderNone", 0),
    IntegerConstant("MaterialRenderDoubleSided", 16),
    IntegerConstant("MaterialRenderNoZWrite", 512),
    IntegerConstant("MaterialRenderNoZTest", 1024),
    IntegerConstant("MaterialRenderDefault", 0),
    IntegerConstant("RenderVSync", 0),
    IntegerConstant("RenderMotionBlur", 0),
    IntegerConstant("RenderShadowMapping", 0),
    IntegerConstant("RenderBloom", 0),
    IntegerConstant("RenderDepthOfField", 0),
    IntegerConstant("WriterAlignLeft", 0),
    IntegerConstant("WriterAlignRight", 2),
    IntegerConstant("WriterAlignMiddle", 1),
};

} // namespace

// Natives first, then the material, render and writer constants, into the same VM.
void RegisterRendererBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kRenderer);
    RegisterConstants(vm, kRendererConstants);
}
