// Rasterises a TrueType face into a raster-font description and its page:
// "<base>.nml" and "<base>_00.tga". The page is white with the glyph coverage
// in alpha, a power of two on each side, glyph boxes kept apart by padding.
// Usage: zz-rasterfont <font.ttf> <pixel height> <output base>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TgaFile.h"

namespace {

// Two texels between boxes and around the page edge: bilinear sampling of a
// box never reaches its neighbour.
constexpr int kPadding = 2;

// One rendered character: its code point, bitmap size and bearings in pixels, its advance in
// pixels, the coverage bytes row by row without pitch padding, and the x and y where Pack placed
// it on the page.
struct Glyph
{
    int code = 0;
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    float advance = 0.0f;
    std::vector<uint8_t> coverage;
    int x = 0;
    int y = 0;
};

// False if opening, writing or closing fails; the file is closed even after a short write.
bool WriteFile(const std::string& path, const void* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Shelf packing at a given page width; returns the height used.
int Pack(std::vector<Glyph>& glyphs, int pageWidth)
{
    // Every call overwrites every glyph's position, so the layout drawn is the one from the last
    // width tried.
    int x = kPadding;
    int y = kPadding;
    int shelf = 0;
    for (Glyph& glyph : glyphs)
    {
        // A glyph that would cross the right padding starts a new shelf below the tallest glyph so
        // far. Example: width 64 with a 10-wide glyph at x=54 gives 54+10+2=66>64, so it moves to
        // x=2.
        if (x + glyph.width + kPadding > pageWidth)
        {
            x = kPadding;
            y += shelf + kPadding;
            shelf = 0;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width + kPadding;
        shelf = std::max(shelf, glyph.height);
    }
    // The height includes the last shelf and the bottom padding.
    return y + shelf + kPadding;
}

int NextPowerOfTwo(int value)
{
    // Smallest power of two not below value: 70 gives 128, and values of 1 or less give 1.
    int result = 1;
    while (result < value)
        result <<= 1;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: zz-rasterfont <font.ttf> <pixel height> <output base>\n");
        return 2;
    }
    // atoi yields 0 for text that is not a number, which the range check then rejects.
    const int pixelHeight = std::atoi(argv[2]);
    if (pixelHeight < 4 || pixelHeight > 256)
    {
        std::fprintf(stderr, "zz-rasterfont: pixel height must lie in 4..256\n");
        return 2;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) != 0)
    {
        std::fprintf(stderr, "zz-rasterfont: cannot open '%s'\n", argv[1]);
        return 1;
    }

    // Bytes are Latin-1: their code points are the Unicode ones.
    std::vector<Glyph> glyphs;
    // Covers printable ASCII 32..126 and Latin-1 160..255, skipping the control codes 127..159;
    // characters the face cannot load are left out.
    for (int code = 32; code <= 255; ++code)
    {
        if (code > 126 && code < 160)
            continue;
        if (FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        Glyph glyph;
        glyph.code = code;
        glyph.width = int(slot->bitmap.width);
        glyph.height = int(slot->bitmap.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        // advance.x is in 26.6 fixed point, so dividing by 64 gives pixels.
        glyph.advance = float(slot->advance.x) / 64.0f;
        glyph.coverage.resize(size_t(glyph.width) * size_t(glyph.height));
        // Copied row by row because the bitmap pitch can exceed its width; the padding bytes are
        // dropped.
        for (int row = 0; row < glyph.height; ++row)
            for (int column = 0; column < glyph.width; ++column)
                glyph.coverage[size_t(row * glyph.width + column)] =
                    slot->bitmap.buffer[row * slot->bitmap.pitch + column];
        glyphs.push_back(std::move(glyph));
    }
    // The metrics are 26.6 values truncated to whole pixels. The descender is negative, so
    // lineHeight is the full distance from ascender to descender.
    const int ascender = int(face->size->metrics.ascender / 64);
    const int descender = int(face->size->metrics.descender / 64);
    const int lineHeight = ascender - descender;
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // The narrowest power-of-two square-ish page the glyphs fit on.
    int pageWidth = 64;
    int pageHeight = 0;
    // Doubles the width from 64 until the packed height, rounded up to a power of two, fits within
    // it. Example: a width of 128 needing 70 rows gives a height of 128, which fits, and the loop
    // stops.
    for (;; pageWidth *= 2)
    {
        pageHeight = NextPowerOfTwo(Pack(glyphs, pageWidth));
        if (pageHeight <= pageWidth)
            break;
    }

    // Every texel starts white with zero alpha; only the alpha of glyph boxes receives coverage.
    std::vector<uint8_t> rgba(size_t(pageWidth) * size_t(pageHeight) * 4, 0);
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    for (const Glyph& glyph : glyphs)
        for (int row = 0; row < glyph.height; ++row)
            for (int column = 0; column < glyph.width; ++column)
                rgba[(size_t(glyph.y + row) * size_t(pageWidth) + size_t(glyph.x + column)) * 4 + 3] =
                    glyph.coverage[size_t(row * glyph.width + column)];

    const float w = float(pageWidth);
    const float h = float(pageHeight);
    std::string nml = "<Version=1.0>\n<Font=\n\t<Common=\n";
    char line[512];
    // Description sizes are fractions of the page: vertical values are divided by its height and
    // horizontal ones by its width.
    std::snprintf(line, sizeof line, "\t\t<Height=%.8f>\n\t\t<BaseLine=%.8f>\n\t\t<PageCount=1>\n\t>\n",
                  double(float(lineHeight) / h), double(float(ascender) / h));
    nml += line;
    for (const Glyph& glyph : glyphs)
    {
        // OffsetV is ascender - top over the page height, so a glyph whose top reaches the
        // ascender gets 0. As another example, x=64 on a 256-wide page gives U=0.25.
        std::snprintf(line, sizeof line,
                      "\t<Char=<Id=%d><U=%.8f><V=%.8f><W=%.8f><H=%.8f><OffsetU=%.8f><OffsetV=%.8f><Step=%.8f>"
                      "<Page=0>>\n",
                      glyph.code, double(float(glyph.x) / w), double(float(glyph.y) / h),
                      double(float(glyph.width) / w), double(float(glyph.height) / h),
                      double(float(glyph.left) / w), double(float(ascender - glyph.top) / h),
                      double(glyph.advance / w));
        nml += line;
    }
    nml += ">\n";

    const std::string base = argv[3];
    const std::vector<uint8_t> tga = zztools::EncodeTga32(rgba.data(), pageWidth, pageHeight);
    // The page is written only after the description succeeds, and a failure leaves any file
    // already written in place.
    if (!WriteFile(base + ".nml", nml.data(), nml.size()) || !WriteFile(base + "_00.tga", tga.data(), tga.size()))
    {
        std::fprintf(stderr, "zz-rasterfont: cannot write '%s'\n", base.c_str());
        return 1;
    }
    return 0;
}
