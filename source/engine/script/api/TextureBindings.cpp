#include "script/api/TextureBindings.h"

#include "core/nSharedPtr.h"
#include "resources/nPicture.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/TexturePixelCharges.h"
#include "script/base/ObjectType.h"
#include "ui/nRGBA8Copy.h"
#include "video/nRenderData.h"

namespace {

constexpr uint32_t kRepeat = 1;
constexpr uint32_t kClamp = 2;
// 8-bit RGBA pixels, not a render target.
constexpr int32_t kUploadFormat = 0;
constexpr uint32_t kUploadFlags = 2;

// Streams are not fed to textures: both only check their texture.
void TextureSetStreamState(nRenderTexture&, int32_t)
{
}

void TextureRewindStream(nRenderTexture&)
{
}

void TextureSetWrapping(nRenderTexture& texture, bool repeatU, bool repeatV)
{
    texture.SetWrapping(repeatU ? kRepeat : kClamp, repeatV ? kRepeat : kClamp);
}

uint32_t TextureGetWidth(nRenderTexture& texture)
{
    return texture.GetWidth();
}

uint32_t TextureGetHeight(nRenderTexture& texture)
{
    return texture.GetHeight();
}

// The upload reads four bytes a pixel in RGBA order: a picture of another
// layout (24-bit and grey files) goes up as an RGBA8 copy, or not at all.
// Pixels past the script's memory ceiling are a failed upload.
bool TextureUpdate(NativeCallContext& ctx, nRenderTexture& texture, nPicture& picture)
{
    const nSharedPtr<nPicture> source = MakeRGBA8Copy(picture);
    if (!source.IsValid() || !ChargeTexturePixels(ctx.GetVM(), texture, source->GetWidth(), source->GetHeight()))
        return false;
    return texture.Upload(source->GetBuffer(), source->GetWidth(), source->GetHeight(), kUploadFormat, 0,
                          kUploadFlags);
}

void TextureRelease(nRenderTexture& texture)
{
    texture.Free();
    RefundTexturePixels(texture);
}

const NativeFunctionRow kTexture[] = {
    Native<TextureSetStreamState>("TextureSetStreamState", ".xi"),
    Native<TextureRewindStream>("TextureRewindStream", ".x"),
    Native<TextureSetWrapping>("TextureSetWrapping", ".xbb"),
    Native<TextureGetWidth>("TextureGetWidth", ".x"),
    Native<TextureGetHeight>("TextureGetHeight", ".x"),
    Native<TextureUpdate>("TextureUpdate", ".xx"),
    Native<TextureRelease>("TextureRelease", ".x"),
};

const NativeNullReferenceRow kTextureNulls[] = {
    {"NullTexture", objectTypeTexture},
};

} // namespace

void RegisterTextureBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kTexture);
    RegisterNullReferences(vm, kTextureNulls);
}
