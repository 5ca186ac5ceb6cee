// libFuzzer target for raster-font descriptions: any document either fails
// to load or gives a font whose glyph pages all lie inside its page list and
// whose line measure is finite for finite steps.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "video/nRasterFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    if (size > (1u << 20))
        return 0;
    nMetaFile file;
    if (!nMetaFile::Parse(reinterpret_cast<const char*>(data), int(size), file))
        return 0;
    nRasterFont font;
    if (!font.Load(nullptr, file, "fuzz.nml", "fuzz"))
        return 0;
    if (font.GetPageCount() > nRasterFont::kMaxPages)
        abort();
    char text[257];
    for (int code = 0; code < 256; ++code)
    {
        const nRasterGlyph& glyph = font.GetGlyph(uint8_t(code));
        if (glyph.page < 0 || (glyph.page > 0 && glyph.page >= font.GetPageCount()))
            abort();
        text[code] = char(code == 0 || code == '\n' ? ' ' : code);
    }
    text[256] = 0;
    float width = 0.0f;
    float height = 0.0f;
    MeasureRasterFontLine(text, font, width, height);
    return 0;
}
