// Draws one line of text with a TrueType face into a 32-bit TGA: the colour
// given, the glyph coverage in alpha, a margin around the line and sides
// rounded up to powers of two (older texture paths want them).
// Usage: zz-textpicture <font.ttf> <pixel height> <RRGGBB> <text> <out.tga>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TgaFile.h"

namespace {

constexpr int kMargin = 4;

// Doubles from 1 until it reaches value: 108 gives 128, and anything at or below 1 gives 1.
int PowerOfTwoAtLeast(int value)
{
    int side = 1;
    while (side < value)
        side *= 2;
    return side;
}

// Takes exactly six hex digits in either case and parses each pair in base 16, so "FF8000" gives
// 255, 128, 0.
bool ParseColour(const char* text, uint8_t rgb[3])
{
    const std::string hex(text);
    if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    for (int i = 0; i < 3; ++i)
        rgb[i] = uint8_t(std::strtoul(hex.substr(size_t(i) * 2, 2).c_str(), nullptr, 16));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf(stderr, "usage: zz-textpicture <font.ttf> <pixel height> <RRGGBB> <text> <out.tga>\n");
        return 2;
    }
    const int pixelHeight = std::atoi(argv[2]);
    uint8_t rgb[3];
    if (pixelHeight < 4 || pixelHeight > 512 || !ParseColour(argv[3], rgb))
    {
        std::fprintf(stderr, "zz-textpicture: pixel height must lie in 4..512 and the colour be RRGGBB\n");
        return 2;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) != 0)
    {
        std::fprintf(stderr, "zz-textpicture: cannot open '%s'\n", argv[1]);
        return 1;
    }
    // FreeType size metrics are 26.6 fixed point; the shift by 6 drops the fraction to whole
    // pixels.
    const int ascender = int(face->size->metrics.ascender >> 6);
    const int lineHeight = int(face->size->metrics.height >> 6);

    // First pass measures the pen's run, kerning included; the second draws.
    const std::string text = argv[4];
    const bool kerning = FT_HAS_KERNING(face);
    // Both passes share this walk, so the measured run and the drawn pen positions always agree.
    // Kerning is added before every glyph after the first. A glyph that fails to load is skipped
    // without advancing the pen, yet still serves as the left side for the next kerning pair.
    auto walk = [&](auto&& place) {
        int pen = 0;
        FT_UInt previous = 0;
        for (unsigned char c : text)
        {
            const FT_UInt index = FT_Get_Char_Index(face, c);
            if (kerning && previous != 0)
            {
                FT_Vector delta{0, 0};
                FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
                pen += int(delta.x >> 6);
            }
            if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0)
            {
                place(face->glyph, pen);
                pen += int(face->glyph->advance.x >> 6);
            }
            previous = index;
        }
        return pen;
    };
    const int run = walk([](FT_GlyphSlot, int) {});
    // With a 100-pixel run, 100 + 8 = 108 rounds up to 128.
    const int width = PowerOfTwoAtLeast(run + 2 * kMargin);
    const int height = PowerOfTwoAtLeast(lineHeight + 2 * kMargin);
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    // Each pixel gets the colour with alpha 0, so the text is carried by alpha alone.
    for (size_t i = 0; i < rgba.size(); i += 4)
        std::copy(rgb, rgb + 3, rgba.begin() + std::ptrdiff_t(i));
    // Centres the run: a run of 100 in width 128 gives left 14.
    const int left = (width - run) / 2;
    // Centres the line vertically, then moves down by the ascender to reach the baseline row.
    const int baseline = (height - lineHeight) / 2 + ascender;
    walk([&](FT_GlyphSlot slot, int pen) {
        for (int row = 0; row < int(slot->bitmap.rows); ++row)
        {
            for (int column = 0; column < int(slot->bitmap.width); ++column)
            {
                const int x = left + pen + slot->bitmap_left + column;
                const int y = baseline - slot->bitmap_top + row;
                // Negative kerning or bearings can push coverage outside the picture; those pixels
                // are dropped.
                if (x < 0 || y < 0 || x >= width || y >= height)
                    continue;
                uint8_t& alpha = rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3];
                // Taking the maximum keeps coverage where neighbouring glyphs overlap, instead of
                // letting the later glyph overwrite it. Rows are addressed through the bitmap's
                // pitch.
                alpha = std::max(alpha, slot->bitmap.buffer[row * slot->bitmap.pitch + column]);
            }
        }
    });
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const std::vector<uint8_t> file = zztools::EncodeTga32(rgba.data(), width, height);
    FILE* out = std::fopen(argv[5], "wb");
    const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // When the file opened, fclose runs even after a short write; with no file there is nothing to
    // close.
    if (!out || std::fclose(out) != 0 || !written)
    {
        std::fprintf(stderr, "zz-textpicture: cannot write '%s'\n", argv[5]);
        return 1;
    }
    return 0;
}
