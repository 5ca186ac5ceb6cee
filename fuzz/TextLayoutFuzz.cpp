// libFuzzer target for UI text: any text with any parameters (taken from the
// input's first bytes) is laid out in a rectangle and drawn into a small
// picture with DejaVu Sans and a fallback chain that loops.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "resources/nPicture.h"
#include "ui/nTextLayout.h"
#include "ui/nUIFontCache.h"

namespace {

// Bytes at the front that set the parameters; the reads below use at most 21 of them, so an input
// of at least this size keeps every read in bounds.
constexpr size_t kHeader = 24;

// Copies a T out with memcpy, so unaligned bytes are fine, and moves the cursor past it; the
// caller must leave sizeof(T) bytes to read.
template <typename T>
T Take(const uint8_t*& cursor)
{
    T value;
    std::memcpy(&value, cursor, sizeof value);
    cursor += sizeof value;
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    // Built once for all runs; each font is linked as the other's fallback only when both load.
    static nUIFontCache* cache = [] {
        auto* made = new nUIFontCache();
        made->AddRef();
        nTextFontEx* sans = made->LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "sans");
        nTextFontEx* mono = made->LoadFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "mono");
        if (sans && mono)
        {
            mono->fallback = sans;
            sans->fallback = mono;
        }
        return made;
    }();
    if (size < kHeader || size > (1u << 16))
        return 0;
    const uint8_t* cursor = data;
    nTextParameters params;
    // Only the first byte's low bit picks the font.
    params.font = cache->FindFont((*cursor++ & 1) ? "sans" : "mono");
    params.format = int8_t(*cursor++);
    params.alignment = int8_t(*cursor++);
    params.columnWidth = int8_t(*cursor++);
    params.size = Take<int16_t>(cursor);
    params.tracking = float(Take<int8_t>(cursor));
    params.leading = float(Take<int8_t>(cursor));
    params.red = Take<int16_t>(cursor);
    params.alpha = Take<int16_t>(cursor);
    // A negative int16 stays negative under %, so each coordinate lands in -299 to 299.
    const nRect rect(Take<int16_t>(cursor) % 300, Take<int16_t>(cursor) % 300, Take<int16_t>(cursor) % 300,
                     Take<int16_t>(cursor) % 300);
    // One signed byte over 16: 0x20 gives 2.0, 0xF0 gives -1.0.
    if (params.font.IsValid())
        params.font->sizeScale = float(Take<int8_t>(cursor)) / 16.0f;
    const std::string text(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

    nPicture picture;
    picture.Alloc(96, 64, nPictureFormat::RGBA8);
    const nRect extent = LayoutText(params, text.c_str(), rect);
    DrawTextLines(params, extent, picture, rect, nRect(-50, -50, 500, 500));
    MeasureText(params.font.Get(), text.c_str());
    return 0;
}
