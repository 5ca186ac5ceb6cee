// UI text against a plain FreeType loop: 10 000 glyphs of paragraphs in
// DejaVu Sans at 16 pixels, drawn into one RGBA8 picture. Ours lays the text
// out (word wrapping, kerning, commands) and draws the lines; theirs loads
// each glyph with FT_LOAD_RENDER and blends its coverage in at a pen that
// wraps at the picture's edge. The counter "ratio" is the median of the
// alternating rounds' ours / theirs; the goal is at most 1.5.

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstring>
#include <string>

#include "BenchSupport.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"
#include "ui/nTextLayout.h"
#include "ui/nUIFontCache.h"

namespace {

constexpr const char* kSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kPixels = 16;
constexpr int kGlyphs = 10000;
constexpr uint32_t kWidth = 1200;
constexpr uint32_t kHeight = 1800;

std::string Paragraphs()
{
    const char* words[] = {"the",     "quick",   "brown", "fox",    "jumps", "over",  "lazy",      "dog",
                           "Zedeziv", "draws",   "text",  "inside", "its",   "user",  "interface", "windows,",
                           "with",    "kerning", "AV",    "To",     "and",   "wraps", "lines.",    "Paragraphs"};
    std::string text;
    size_t word = 0;
    while (text.size() < size_t(kGlyphs))
    {
        text += words[word % std::size(words)];
        ++word;
        // Whole words are appended until the length reaches kGlyphs, and every 60th word is
        // followed by the two characters backslash and n instead of a space. The word count is
        // taken after the increment.
        text += word % 60 == 0 ? "\\n" : " ";
    }
    // The last word usually runs past kGlyphs, so resize cuts it mid-word and both sides get
    // exactly 10 000 characters.
    text.resize(size_t(kGlyphs));
    return text;
}

// Coverage from 0 to 255 darkens each colour channel towards black and raises alpha to at least
// the coverage. A white channel of 255 under coverage 128 becomes 255 * 127 / 255 = 127, and alpha
// stays 255 on the cleared picture.
void Blend(uint8_t* pixel, uint32_t coverage)
{
    // Black text over what is there, by coverage.
    for (int c = 0; c < 3; ++c)
        pixel[c] = uint8_t((pixel[c] * (255 - coverage)) / 255);
    pixel[3] = uint8_t(std::max<uint32_t>(pixel[3], coverage));
}

struct Bench
{
    Bench() : text(Paragraphs())
    {
        // Both sides open the same file, ours through the font cache and theirs straight through
        // FreeType, so they draw with the same font.
        font = cache->LoadFont(kSansPath, nullptr);
        params.font = font;
        params.size = kPixels;
        params.format = TextFormatParagraph;
        params.red = params.green = params.blue = 0;
        picture.Alloc(kWidth, kHeight, nPictureFormat::RGBA8);
        FT_Init_FreeType(&library);
        FT_New_Face(library, kSansPath, 0, &face);
        FT_Set_Pixel_Sizes(face, kPixels, kPixels);
    }
    ~Bench()
    {
        // The face is released before the library that created it.
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }

    // Setting every byte to 255 makes each pixel opaque white, so both sides blend onto the same
    // start. Each timed call pays for this clear.
    void Clear() { std::memset(picture.GetBuffer(), 255, size_t(picture.GetByteSize())); }

    int Ours()
    {
        Clear();
        const nRect rect(0, 0, int32_t(kWidth), int32_t(kHeight));
        const nRect extent = LayoutText(params, text.c_str(), rect);
        DrawTextLines(params, extent, picture, rect, rect);
        // The bottom edge of the laid-out extent is returned as the value handed to DoNotOptimize.
        return extent.ey;
    }

    int Theirs()
    {
        Clear();
        // FreeType size metrics are 26.6 fixed point, so shifting right by 6 gives whole pixels: a
        // height of 1216 becomes 19.
        const int lineHeight = int(face->size->metrics.height >> 6);
        int penX = 0, baseline = int(face->size->metrics.ascender >> 6);
        uint8_t* pixels = picture.GetBuffer();
        for (const char* p = text.c_str(); *p; ++p)
        {
            // Each byte is taken as a character code, widened through unsigned char so bytes above
            // 127 do not turn negative. A glyph that fails to load is skipped and moves the pen
            // nowhere.
            if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(*p)), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            const int advance = int(slot->advance.x >> 6);
            // The line wraps before the glyph is drawn: with the pen at 1195 and an advance of 9,
            // 1204 exceeds 1200 and the glyph starts the next line.
            if (penX + advance > int(kWidth))
            {
                penX = 0;
                baseline += lineHeight;
            }
            const FT_Bitmap& bitmap = slot->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row)
            {
                // bitmap_top is the distance from the baseline up to the bitmap's top row. Rows
                // that fall outside the picture are skipped, so lines past the bottom edge still
                // pay for their glyph loads.
                const int y = baseline - slot->bitmap_top + int(row);
                if (y < 0 || y >= int(kHeight))
                    continue;
                for (unsigned column = 0; column < bitmap.width; ++column)
                {
                    const int x = penX + slot->bitmap_left + int(column);
                    // pitch is the byte length of one bitmap row, which can exceed width. Zero
                    // coverage is skipped, so untouched pixels keep their cleared value.
                    const uint8_t coverage = bitmap.buffer[row * unsigned(bitmap.pitch) + column];
                    if (x >= 0 && x < int(kWidth) && coverage)
                        Blend(pixels + (size_t(y) * kWidth + size_t(x)) * 4, coverage);
                }
            }
            penX += advance;
        }
        return baseline;
    }

    std::string text;
    nSharedPtr<nUIFontCache> cache{new nUIFontCache()};
    nTextFontEx* font = nullptr;
    nTextParameters params;
    nPicture picture;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void TextAgainstFreeTypeLoop(benchmark::State& state)
{
    Bench bench;
    // A null font or face means the file at kSansPath could not be used by that side, and nothing
    // is timed.
    if (!bench.font || !bench.face)
    {
        state.SkipWithError("DejaVu Sans is missing");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Ours());
    // Rounds alternate, each starting with the other side; the median counts.
    const zzbench::RoundsResult result = zzbench::AlternateRounds(
        9, [&] { return zzbench::Seconds([&] { return bench.Ours(); }, 5); },
        [&] { return zzbench::Seconds([&] { return bench.Theirs(); }, 5); });
    state.counters["ours_ms"] = result.ours * 1e3;
    state.counters["freetype_ms"] = result.theirs * 1e3;
    state.counters["ratio"] = result.ratio;
}

} // namespace

BENCHMARK(TextAgainstFreeTypeLoop)->Unit(benchmark::kMillisecond);
