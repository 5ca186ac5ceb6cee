#include "script/api/PictureBindings.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "resources/PictureCodec.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "resources/nRect.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/ScriptMemory.h"
#include "script/nSquirrelVM.h"
#include "script/api/ApiKinds.h"
#include "script/api/TextAttributes.h"
#include "script/base/ObjectType.h"
#include "ui/nTextFont.h"
#include "ui/nTextLayout.h"
#include "ui/nTextParameters.h"

namespace {

constexpr const char* kConvolutionFailed = "Convolution filter failed.";
constexpr int64_t kMaxKernelEntries = 1024;

using NewPictureRef = NativeShared<objectTypePicture>;

// A picture a script made. Each picture is capped, their sum was not: a
// few large ones took gigabytes past the script's memory ceiling. Its pixel
// stores count against the ceiling of the VM whose native made it, charged
// as they are allocated (a store that would pass it is refused, so the
// creating native fails with its line) and given back as they are freed.
// Once that VM closes, stores made later are charged to nobody: the picture
// holds its account's handle, not the slot another VM may take.
class ChargedPicture : public nPicture
{
public:
    explicit ChargedPicture(NativeCallContext& ctx)
        : m_account(ScriptMemory::HandleOf(nSquirrelVM::MemoryAccountOf(ctx.GetVM())))
    {
    }
    // The base destructor would free the pixels through its own FreeBuffer,
    // past this one's refund.
    ~ChargedPicture() override { Free(); }

    uint8_t* AllocBuffer(uint32_t size) override
    {
        ScriptMemory::Receipt receipt;
        if (!ScriptMemory::TryCharge(m_account, size, receipt))
            return nullptr;
        uint8_t* block = nPicture::AllocBuffer(size);
        if (!block)
            ScriptMemory::Refund(receipt);
        else if (receipt.bytes != 0)
            m_receipts.emplace_back(block, receipt);
        return block;
    }

    void FreeBuffer(uint8_t* block) override
    {
        for (size_t i = 0; i < m_receipts.size(); ++i)
        {
            if (m_receipts[i].first == block)
            {
                ScriptMemory::Refund(m_receipts[i].second);
                m_receipts.erase(m_receipts.begin() + std::ptrdiff_t(i));
                break;
            }
        }
        nPicture::FreeBuffer(block);
    }

private:
    ScriptMemory::Handle m_account;
    // A picture holds one store, two while it is rebuilt (resize, convert).
    std::vector<std::pair<const uint8_t*, ScriptMemory::Receipt>> m_receipts;
};

// A picture the script comes to own alone: its reference holds the count.
NewPictureRef Owned(nPicture* picture)
{
    if (picture)
        picture->AddRef();
    return NewPictureRef{picture, false};
}

// Sides a 32-bit picture can have: at least one pixel each, within the
// picture's byte limit (a negative side read as a huge one is refused too).
bool FitsPicture(int32_t width, int32_t height)
{
    return width >= 1 && height >= 1 && nPicture::FitsMaxBytes(uint64_t(width), uint64_t(height), 4);
}

nRect RectOf(nScriptRect r)
{
    return nRect(r.sx, r.sy, r.ex, r.ey);
}

NativeResult<NewPictureRef> NewPicture(NativeCallContext& ctx, int32_t width, int32_t height)
{
    nSharedPtr<nPicture> picture(new ChargedPicture(ctx));
    if (!FitsPicture(width, height) || !picture->Alloc(uint32_t(width), uint32_t(height), nPictureFormat::RGBA8))
        return NativeFailure{nString::Format("Failed to allocate a new %dx%d picture.", width, height).GetText()};
    return Owned(picture.Get());
}

NativeResult<NewPictureRef> LoadPicture(NativeCallContext& ctx, const char* path)
{
    nSharedPtr<nPicture> picture(new ChargedPicture(ctx));
    if (!LoadPictureFile(path, *picture))
        return NativeFailure{nString::Format("Failed to load picture '%s'.", path).GetText()};
    return Owned(picture.Get());
}

NativeResult<NewPictureRef> PictureClone(NativeCallContext& ctx, nPicture& p)
{
    nSharedPtr<nPicture> copy(new ChargedPicture(ctx));
    if (!copy->Copy(p) && p.HasPixels())
        return NativeFailure{nString::Format("Failed to allocate a new %ux%u picture.", p.GetWidth(), p.GetHeight())
                                 .GetText()};
    return Owned(copy.Get());
}

NativeResult<void> PictureAlloc(nPicture& p, int32_t width, int32_t height)
{
    if (!FitsPicture(width, height) || !p.Alloc(uint32_t(width), uint32_t(height), nPictureFormat::RGBA8))
        return NativeFail("Failed to allocate picture buffer");
    return {};
}

bool PictureLoadContent(nPicture& p, const char* path)
{
    return LoadPictureFile(path, p);
}

NativeResult<void> PictureSaveTGA(nPicture& p, const char* path)
{
    if (!SavePictureTGA(p, path))
        return NativeFailure{nString::Format("Failed to save picture to '%s'", path).GetText()};
    return {};
}

nScriptRect PictureGetRect(nPicture& p)
{
    return nScriptRect{0, 0, int32_t(p.GetWidth()), int32_t(p.GetHeight())};
}

void PictureFill(nPicture& p, const nVector& c)
{
    p.FillRect(c.x, c.y, c.z, c.w, nullptr, false);
}

void PictureFillLockAlpha(nPicture& p, const nVector& c)
{
    p.FillRect(c.x, c.y, c.z, c.w, nullptr, true);
}

void PictureFillRect(nPicture& p, const nVector& c, nScriptRect r)
{
    const nRect rect = RectOf(r);
    p.FillRect(c.x, c.y, c.z, c.w, &rect, false);
}

// The kernel is zero-filled, so entries the array lacks, or holds as
// something other than a number, weigh nothing.
void ReadKernel(NativeArg array, int64_t entries, std::vector<int32_t>& kernel)
{
    kernel.assign(size_t(entries), 0);
    HSQUIRRELVM vm = array.vm;
    const SQInteger top = sq_gettop(vm);
    sq_pushnull(vm);
    int64_t at = 0;
    while (at < entries && SQ_SUCCEEDED(sq_next(vm, array.index)))
    {
        const SQObjectType type = sq_gettype(vm, -1);
        if (type == OT_INTEGER)
        {
            SQInteger i = 0;
            sq_getinteger(vm, -1, &i);
            kernel[size_t(at)] = ScriptIntegerToI32(i);
        }
        else if (type == OT_FLOAT)
        {
            SQFloat f = 0.0f;
            sq_getfloat(vm, -1, &f);
            kernel[size_t(at)] = ScriptFloatToI32(f);
        }
        ++at;
        sq_pop(vm, 2);
    }
    sq_settop(vm, top);
}

NativeResult<void> PictureApplyConvolution(NativeRefOrNull<objectTypePicture> p, int32_t kernelWidth,
                                           int32_t kernelHeight, NativeArg array, float scale, int32_t passes)
{
    if (!p.object)
        return NativeFail("Invalid picture.");
    // Sides below one would wrap to huge unsigned sizes in the filter, and
    // their product, in 64 bits, is checked before any entry is read.
    if (kernelWidth < 1 || kernelHeight < 1)
        return NativeFail(kConvolutionFailed);
    const int64_t entries = int64_t(kernelWidth) * int64_t(kernelHeight);
    if (entries > kMaxKernelEntries)
        return NativeFail("The convolution kernel is exceeding 1024 entries.");
    std::vector<int32_t> kernel;
    ReadKernel(array, entries, kernel);
    if (!p.object->ApplyConvolution(uint32_t(kernelWidth), uint32_t(kernelHeight), kernel.data(),
                                    ScriptFloatToI32(double(scale) * 256.0), passes))
        return NativeFail(kConvolutionFailed);
    return {};
}

// The anti-aliased footprint covers two pixels each way: the clip keeps it
// inside, and a picture under three by two pixels has no room for it.
void PictureLine(nPicture& p, float x1, float y1, float x2, float y2, const nVector& c)
{
    const int64_t right = int64_t(p.GetWidth()) - 2;
    const int64_t bottom = int64_t(p.GetHeight()) - 2;
    if (right <= 0 || bottom < 0)
        return;
    const nRectF clip(0.0f, 0.0f, float(right), float(bottom));
    p.DrawLine(true, x1, y1, x2, y2, c.x, c.y, c.z, c.w, &clip);
}

void PictureWriteText(nPicture& p, nScriptRect r, const char* text, NativeRef<objectTypeFont> font,
                      NativeArg attributes)
{
    nTextParameters parameters;
    ReadTextAttributes(attributes, parameters);
    parameters.font = dynamic_cast<nTextFontEx*>(font.object);
    const nRect rect = RectOf(r);
    const nRect extent = LayoutText(parameters, text, rect);
    const nRect clip(0, 0, int32_t(p.GetWidth()), int32_t(p.GetHeight()));
    DrawTextLines(parameters, extent, p, rect, clip);
}

void PictureSetPixel(nPicture& p, float x, float y, const nVector& c)
{
    p.SetPixel(c.w, x, y, c.x, c.y, c.z);
}

// Red, green, blue and alpha by the picture's own layout, so a pixel reads
// back as it was written whatever the format.
nVector PictureGetPixel(nPicture& p, float x, float y)
{
    float out[4];
    p.GetPixelRGBA(x / float(p.GetWidth()), y / float(p.GetHeight()), out);
    return nVector(out[0], out[1], out[2], out[3]);
}

// Negative sides would wrap to huge ones: nothing changes.
void PictureResize(nPicture& p, int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return;
    p.Resize(uint32_t(width), uint32_t(height));
}

void PictureFlip(nPicture& p, bool horizontal, bool vertical)
{
    p.Flip(vertical, horizontal);
}

void PictureBlit(nPicture& source, nPicture& target, uint32_t mode)
{
    source.BlitRect(target, nullptr, nullptr, nPicture::BlendMode(mode));
}

void PictureBlitRect(nPicture& source, nPicture& target, nScriptRect from, nScriptRect to, uint32_t mode)
{
    const nRect a = RectOf(from);
    const nRect b = RectOf(to);
    source.BlitRect(target, &a, &b, nPicture::BlendMode(mode));
}

void PictureBlitRectMasked(nPicture& source, nPicture& target, nPicture& mask, nScriptRect from,
                           nScriptRect to)
{
    const nRect a = RectOf(from);
    const nRect b = RectOf(to);
    source.BlitRectMasked(target, mask, &a, &b);
}

const NativeFunctionRow kPicture[] = {
    Native<NewPicture>("NewPicture", ".nn"),
    Native<LoadPicture>("LoadPicture", ".s"),
    Native<PictureClone>("PictureClone", ".x"),
    Native<PictureAlloc>("PictureAlloc", ".xnn"),
    Native<PictureLoadContent>("PictureLoadContent", ".xs"),
    Native<PictureSaveTGA>("PictureSaveTGA", ".xs"),
    Native<PictureGetRect>("PictureGetRect", ".x"),
    Native<PictureFill>("PictureFill", ".xx"),
    Native<PictureFillLockAlpha>("PictureFillLockAlpha", ".xx"),
    Native<PictureFillRect>("PictureFillRect", ".xxx"),
    Native<PictureApplyConvolution>("PictureApplyConvolution", ".xiiani"),
    Native<PictureLine>("PictureLine", ".xnnnnx"),
    Native<PictureWriteText>("PictureWriteText", ".xxsxt"),
    Native<PictureSetPixel>("PictureSetPixel", ".xnnx"),
    Native<PictureGetPixel>("PictureGetPixel", ".xnn"),
    Native<PictureResize>("PictureResize", ".xii"),
    Native<PictureFlip>("PictureFlip", ".xbb"),
    Native<PictureBlit>("PictureBlit", ".xxi"),
    Native<PictureBlitRect>("PictureBlitRect", ".xxxxi"),
    Native<PictureBlitRectMasked>("PictureBlitRectMasked", ".xxxxx"),
};

const NativeConstantRow kPictureConstants[] = {
    IntegerConstant("BlendReplace", nPicture::BlendReplace),
    IntegerConstant("BlendAdd", nPicture::BlendAdd),
    IntegerConstant("BlendCompose", nPicture::BlendCompose),
    IntegerConstant("BlendComposeFast", nPicture::BlendComposeFast),
    IntegerConstant("BlendMultiply", nPicture::BlendMultiply),
    IntegerConstant("BlendMultiply2x", nPicture::BlendMultiply2x),
    IntegerConstant("BlendAlphaAdd", nPicture::BlendAlphaAdd),
    IntegerConstant("BlendAlphaMultiply", nPicture::BlendAlphaMultiply),
    IntegerConstant("BlendAlphaMultiply2x", nPicture::BlendAlphaMultiply2x),
    IntegerConstant("RgbToAlpha", nPicture::RgbToAlpha),
};

} // namespace

void RegisterPictureBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kPicture);
    RegisterConstants(vm, kPictureConstants);
}
