/*
 * Tests for text layout, measuring and drawing. Each fixture test sets nTextParameters with the
 * sans font loaded in SetUp. It calls LayoutText, which fills the global nTextLineTable, and reads
 * that table back through Lines(). Widths and heights are compared with a ReferenceFace built from
 * the same font path. Drawing tests pass the extent that LayoutText returns to DrawTextLines with
 * a picture and clip, then scan the RGBA pixels for ink. Lengths are in 1/64 pixel units, so 64 is
 * one pixel. Each LayoutText call replaces the table, so any Lines() check must follow the layout
 * it describes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../support/CapturedLog.h"
#include "../support/InstalledFileAccess.h"
#include "UITestFonts.h"
#include "../support/QuitDueReset.h"
#include "resources/nPicture.h"
#include "ui/nTextLayout.h"
#include "ui/nUIFontCache.h"

namespace {

// A value copy of one table line, with its byte range turned into a string, so tests can still
// compare it after the next layout overwrites the table.
struct LaidOutLine
{
    std::string text;
    int count;
    int spaces;
    int width;
    int height;
};

// Snapshots the first lineCount entries of the shared table; calling it twice after one layout
// gives equal results.
std::vector<LaidOutLine> Lines()
{
    std::vector<LaidOutLine> result;
    const nTextLineTable& table = nTextLineTable::Get();
    for (int i = 0; i < table.lineCount; ++i)
    {
        const nTextLine& line = table.lines[i];
        // The text is the half-open byte range [start, end); an empty range gives an empty string.
        result.push_back({std::string(line.start, line.end), line.count, line.spaces, line.width, line.height});
    }
    return result;
}

class TextLayout : public ::testing::Test
{
protected:
    zztest::InstalledFileAccess hostFiles{nullptr}; // fonts by host path, past any mounts
    // Init must succeed before LoadFont. The loaded font becomes params.font, so every test starts
    // from default parameters in sans, which the tests measure against the 16 px reference.
    void SetUp() override
    {
        ASSERT_TRUE(cache->Init());
        sans = cache->LoadFont(kSansPath, nullptr);
        ASSERT_NE(sans, nullptr);
        params.font = sans;
    }

    nSharedPtr<nUIFontCache> cache{new nUIFontCache()};
    // A raw pointer handed out by the cache; tests use it only while the fixture holds cache.
    nTextFontEx* sans = nullptr;
    // The width of ASCII text with the font's default tracking offset of
    // 1 px after every character.
    int64_t Tracked(const char* text, int pixels) { return reference.Width(text, pixels) + 64 * int64_t(strlen(text)); }

    nTextParameters params;
    // Built from kSansPath, the file SetUp loads, so both sides measure the same glyphs.
    ReferenceFace reference{kSansPath};
};

TEST_F(TextLayout, LinesAgreeWithFreeTypeAdvances)
{
    // measured can differ from range: in the paragraph case the width includes the trailing space
    // of "aaa bbb ", but the range and the count of 7 do not.
    struct Expected
    {
        const char* measured; // text whose advances the line's width sums
        int count;
        const char* range; // the line's text range
    };
    struct Case
    {
        const char* text;
        int32_t format;
        const char* fitting; // the rectangle is 1 px wider than this text
        int32_t columnWidth;
        std::vector<Expected> lines;
    };
    // Leading spaces are dropped, and a real newline and a literal backslash-n both break.
    // Standard never wraps, even past the rectangle. Column breaks after columnWidth characters
    // whatever the pixel width. Paragraph breaks a word with no spaces where it stops fitting.
    const Case cases[] = {
        {"Hello", TextFormatStandard, "", 80, {{"Hello", 5, "Hello"}}},
        {"  lead", TextFormatStandard, "", 80, {{"lead", 4, "lead"}}},
        {"AVA Wave", TextFormatStandard, "", 80, {{"AVA Wave", 8, "AVA Wave"}}},
        {"a\nb", TextFormatStandard, "", 80, {{"a", 1, "a"}, {"b", 1, "b"}}},
        {"a\\nb", TextFormatStandard, "", 80, {{"a", 1, "a"}, {"b", 1, "b"}}},
        {"aaa bbb ccc", TextFormatParagraph, "aaa bbb ", 80, {{"aaa bbb ", 7, "aaa bbb"}, {"ccc", 3, "ccc"}}},
        {"aaa bbb ccc", TextFormatStandard, "aaa", 80, {{"aaa bbb ccc", 11, "aaa bbb ccc"}}},
        {"abcdefgh", TextFormatColumn, "abcdefghabcdefgh", 4, {{"abcd", 4, "abcd"}, {"efgh", 4, "efgh"}}},
        {"abcdefgh", TextFormatParagraph, "abcd", 80, {{"abcd", 4, "abcd"}, {"efgh", 4, "efgh"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        params.format = c.format;
        params.columnWidth = c.columnWidth;
        // Rectangle width is the fitting text's tracked width floored to pixels plus one, so a
        // fitting of "" gives a 1 px wide rectangle.
        const int32_t width = int32_t(Tracked(c.fitting, 16) / 64) + 1;
        const nRect extent = LayoutText(params, c.text, nRect(0, 0, width, 100));
        const std::vector<LaidOutLine> lines = Lines();
        ASSERT_EQ(lines.size(), c.lines.size());
        int64_t widest = 0;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const int64_t expectedWidth = Tracked(c.lines[i].measured, 16);
            EXPECT_EQ(lines[i].text, c.lines[i].range);
            EXPECT_EQ(lines[i].count, c.lines[i].count);
            EXPECT_EQ(lines[i].width, expectedWidth);
            EXPECT_EQ(lines[i].height, reference.LineHeight(16));
            widest = std::max(widest, expectedWidth);
        }
        // Each gap between lines adds the default leading offset of 64 units; one line has no gap,
        // two lines have one.
        const int64_t gaps = int64_t(lines.size() - 1) * 64; // leading offset 1.0
        // Extent width is the widest line and height is all line heights plus gaps, each truncated
        // to whole pixels by the /64.
        EXPECT_EQ(extent, nRect(0, 0, int32_t(widest / 64),
                                int32_t((int64_t(lines.size()) * reference.LineHeight(16) + gaps) / 64)));
    }
}

TEST_F(TextLayout, TrackingAndLeadingWidenTheExtent)
{
    // Per-character tracking and per-gap leading each add to the font's own 1 px offset.
    params.tracking = 2.0f; // plus the font's offset of 1.0: 3 px a character
    params.leading = 4.0f;  // plus 1.0: 5 px between lines
    const nRect extent = LayoutText(params, "ab\ncd", nRect(0, 0, 500, 500));
    // Two characters at 3 px each add 2 * 3 * 64 = 384 units to the plain advance.
    const int64_t first = reference.Width("ab", 16) + 2 * 3 * 64;
    const int64_t second = reference.Width("cd", 16) + 2 * 3 * 64;
    EXPECT_EQ(extent.ex, int32_t(std::max(first, second) / 64));
    // Two lines have one gap of 5 px, i.e. 320 units.
    EXPECT_EQ(extent.ey, int32_t((2 * reference.LineHeight(16) + 5 * 64) / 64));
}

// Size commands change the pixel size mid-line; malformed commands end the text.
TEST_F(TextLayout, CommandsChangeSizeAndEndTheText)
{
    CapturedLog log;
    // Only W is laid out, at 32 px, and the line height follows the new size.
    LayoutText(params, "~~Size(32)W", nRect(0, 0, 500, 500));
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].width, Tracked("W", 32));
    EXPECT_EQ(Lines()[0].height, reference.LineHeight(32));

    // The command name is matched without regard to case, and spaces inside the brackets are
    // accepted; the line width sums the 16 px part and the 8 px part.
    LayoutText(params, "ab~~SIZE( 8 )cd", nRect(0, 0, 500, 500));
    EXPECT_EQ(Lines()[0].width, Tracked("ab", 16) + Tracked("cd", 8));

    struct Case
    {
        const char* text;
        int count; // characters laid out before the text ends
        bool logged;
    };
    // A malformed Color or Size stops after "ab" and logs. An unterminated command stops without a
    // log. An unknown name like Colour is laid out as all 15 characters. A bare "~~" stays as 6
    // characters. Out-of-range colour values still parse, so "cd" follows and the count is 4.
    const Case cases[] = {
        {"ab~~Color(255, 0, 0)cd", 2, true},
        {"ab~~Color(255,0,0,255,9)cd", 2, true},
        {"ab~~Size()cd", 2, true},
        {"ab~~Size(x)cd", 2, true},
        {"ab~~Size(1,,2)cd", 2, true},
        {"ab~~Color(1,2,3,4", 2, false},
        {"ab~~Colour(1)cd", 15, false},
        {"ab~~cd", 6, false},
        {"ab~~Color(-5, 300, +7, 255)cd", 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Cleared per case so HasLine sees only this case's output.
        log.lines.clear();
        LayoutText(params, c.text, nRect(0, 0, 500, 500));
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(Lines()[0].count, c.count);
        EXPECT_EQ(log.HasLine("[!] Error parsing text command components.\n"), c.logged);
    }
}

TEST(TextCommand, ColourComponentsAreClampedAndSizesKeptForTheFace)
{
    const char colour[] = "~~COLOR(-5, 300, 7, 128)x";
    // The end pointer excludes the terminating NUL.
    const nTextCommandResult parsed = ParseTextCommand(colour, colour + sizeof(colour) - 1);
    EXPECT_EQ(parsed.command, nTextCommand::Color);
    // Components are clamped to 0..255: -5 becomes 0 and 300 becomes 255.
    EXPECT_EQ(std::vector<int32_t>(parsed.values, parsed.values + 4), (std::vector<int32_t>{0, 255, 7, 128}));
    // next points just past the closing bracket.
    EXPECT_EQ(*parsed.next, 'x');
    // The closing bracket lies beyond the end given: not read.
    const char cut[] = "~~Size(12)";
    // The string has 10 characters, so cut + 9 stops just before ')'.
    EXPECT_EQ(ParseTextCommand(cut, cut + 9).command, nTextCommand::End);

    // In these checks, sizes below 1 and NaN give 1, a huge size gives 1024, and 16 at scale 1.5
    // gives 24.
    EXPECT_EQ(ScaledPixelSize(0, 1.0f), 1);
    EXPECT_EQ(ScaledPixelSize(-5, 1.0f), 1);
    EXPECT_EQ(ScaledPixelSize(1000000, 1.0f), 1024);
    EXPECT_EQ(ScaledPixelSize(16, 1.5f), 24);
    EXPECT_EQ(ScaledPixelSize(16, std::nanf("")), 1);
    // ToFixed26 converts pixels to 1/64 units (1.5 gives 96), saturates at the int32 limits and
    // maps NaN to 0.
    EXPECT_EQ(ToFixed26(std::nanf("")), 0);
    EXPECT_EQ(ToFixed26(1e30f), INT32_MAX);
    EXPECT_EQ(ToFixed26(-1e30f), INT32_MIN);
    EXPECT_EQ(ToFixed26(1.5f), 96);
}

TEST_F(TextLayout, HostileTextEndsBounded)
{
    // Bad UTF-8: one character per bad byte.
    LayoutText(params, "a\xff\xfe\xc3", nRect(0, 0, 500, 500));
    // The result is "a" plus three bad bytes, including the lone lead byte at the end, each
    // counted as one character.
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].count, 4);

    // Narrow rectangles and empty columns still take one character a line.
    params.format = TextFormatParagraph;
    // A 1 px wide rectangle cannot fit any glyph, yet each line still takes one character.
    LayoutText(params, "abc", nRect(0, 0, 1, 100));
    EXPECT_EQ(Lines().size(), 3u);
    // Here the right edge lies left of the left edge, so the width is negative.
    LayoutText(params, "abc", nRect(10, 0, 0, 100));
    EXPECT_EQ(Lines().size(), 3u);
    params.format = TextFormatColumn;
    // Zero and negative column widths behave like a one-character column.
    params.columnWidth = 0;
    LayoutText(params, "abc", nRect(0, 0, 500, 100));
    EXPECT_EQ(Lines().size(), 3u);
    params.columnWidth = -3;
    LayoutText(params, "abc", nRect(0, 0, 500, 100));
    EXPECT_EQ(Lines().size(), 3u);

    // A long text fills the table and stops.
    const std::string longText(100000, 'x');
    params.format = TextFormatParagraph;
    // 100000 characters at one or a few per 30 px line would need far more lines than the table
    // holds, so layout stops when lineCount reaches kMaxLines.
    LayoutText(params, longText.c_str(), nRect(0, 0, 30, 100));
    EXPECT_EQ(nTextLineTable::Get().lineCount, nTextLineTable::kMaxLines);

    // Extreme sizes are clamped, on one long line too.
    params.format = TextFormatStandard;
    for (const char* text : {"~~Size(0)abc", "~~Size(-5)abc", "~~Size(1000000)abc"})
    {
        SCOPED_TRACE(text);
        const nRect extent = LayoutText(params, text, nRect(0, 0, 30, 100));
        EXPECT_GT(extent.ex, 0);
    }
    // Lines() still holds the last loop case, Size(1000000), measured at the clamped 1024.
    EXPECT_EQ(Lines()[0].width, Tracked("abc", 1024));
    LayoutText(params, longText.c_str(), nRect(0, 0, 30, 100));
    // Standard does not wrap, so the whole text is one line and the line cap is never reached.
    EXPECT_EQ(Lines()[0].count, 100000);

    // No lines: no height.
    EXPECT_EQ(LayoutText(params, "", nRect(0, 0, 30, 100)), nRect());
    EXPECT_EQ(LayoutText(params, "   ", nRect(0, 0, 30, 100)), nRect());
    params.font = nullptr;
    EXPECT_EQ(LayoutText(params, "abc", nRect(0, 0, 30, 100)), nRect());
}

TEST_F(TextLayout, FallbackSuppliesMissingGlyphsAndLoopsEnd)
{
    nTextFontEx* mono = cache->LoadFont(kMonoPath, "mono");
    ASSERT_NE(mono, nullptr);
    ReferenceFace monoReference(kMonoPath);
    const uint32_t onlySans = 0x01C4; // DŽ
    // These preconditions confirm that the fixture fonts differ on this glyph, so a change in
    // width can only come from the fallback.
    ASSERT_TRUE(reference.HasGlyph(onlySans));
    ASSERT_FALSE(monoReference.HasGlyph(onlySans));

    params.font = mono;
    LayoutText(params, "\xc7\x84", nRect(0, 0, 500, 100));
    // Whatever mono lays out for a glyph it lacks, recorded to compare against.
    const int32_t missing = Lines()[0].width;
    mono->fallback = sans;
    LayoutText(params, "\xc7\x84", nRect(0, 0, 500, 100));
    // With the fallback, the width is the sans advance plus one 64-unit tracking offset.
    EXPECT_EQ(Lines()[0].width, reference.Width(std::vector<uint32_t>{onlySans}, 16) + 64);
    EXPECT_NE(Lines()[0].width, missing);

    // Fonts naming each other, and a character neither has: the chain ends.
    sans->fallback = mono;
    LayoutText(params, "\xee\x80\x80", nRect(0, 0, 500, 100));
    // In a two-font cycle, the result is mono's own width for the character.
    EXPECT_EQ(Lines()[0].width, monoReference.Width(std::vector<uint32_t>{0xE000}, 16) + 64);
    // A font that falls back to itself must still end; only termination and the count of one are
    // checked.
    sans->fallback = sans;
    params.font = sans;
    LayoutText(params, "\xee\x80\x80", nRect(0, 0, 500, 100));
    EXPECT_EQ(Lines()[0].count, 1);
}

TEST_F(TextLayout, MeasureTextTakesBytesWithoutCommands)
{
    // MeasureText takes no parameters, so the pixel size is set on the font directly.
    sans->GetFont()->SetPixelSize(16);
    const nRect measured = MeasureText(sans, "Ab\ncd");
    // The newline adds no advance and does not start a new line in the width, and no tracking is
    // added: the width equals "Abcd" untracked.
    EXPECT_EQ(measured.ex, int32_t(reference.Width("Abcd", 16) / 64));
    EXPECT_GT(measured.ey, 8);
    EXPECT_EQ(MeasureText(nullptr, "Ab"), nRect());
}

// Column of the first pixel whose alpha passes 0, per colour kind.
struct InkSpan
{
    // Leftmost and rightmost ink columns for dark and for red pixels; -1 means none found.
    int firstDark = -1, lastDark = -1, firstRed = -1, lastRed = -1;
};

// Assumes tightly packed RGBA8 rows of 4 bytes per pixel.
InkSpan FindInk(const nPicture& picture)
{
    InkSpan span;
    const uint8_t* pixels = picture.GetBuffer();
    for (uint32_t y = 0; y < picture.GetHeight(); ++y)
        for (uint32_t x = 0; x < picture.GetWidth(); ++x)
        {
            const uint8_t* p = pixels + (y * picture.GetWidth() + x) * 4;
            // Pixels with alpha under 128 do not count as ink.
            if (p[3] < 128)
                continue;
            const bool red = p[0] > 200 && p[1] < 40 && p[2] < 40;
            const bool dark = p[0] < 40 && p[1] < 40 && p[2] < 40;
            int& first = red ? span.firstRed : span.firstDark;
            int& last = red ? span.lastRed : span.lastDark;
            // Pixels neither near-red nor near-black, such as anti-aliased edges blended toward
            // grey, are skipped.
            if (!red && !dark)
                continue;
            first = first < 0 ? int(x) : std::min(first, int(x));
            last = std::max(last, int(x));
        }
    return span;
}

TEST_F(TextLayout, ColourCommandsChangeTheInkMidLine)
{
    nPicture picture;
    ASSERT_TRUE(picture.Alloc(200, 40, nPictureFormat::RGBA8));
    // Cleared to zero alpha so untouched pixels never count as ink.
    std::fill(picture.GetBuffer(), picture.GetBuffer() + picture.GetByteSize(), 0);
    const char* text = "HH ~~Color(255, 0, 0, 255)HH";
    const nRect rect(0, 0, 200, 40);
    const nRect extent = LayoutText(params, text, rect);
    // DrawTextLines returns the area it drew, here the whole rectangle.
    EXPECT_EQ(DrawTextLines(params, extent, picture, rect, rect), rect);
    const InkSpan span = FindInk(picture);
    ASSERT_GE(span.firstDark, 0);
    ASSERT_GE(span.firstRed, 0);
    EXPECT_LT(span.lastDark, span.firstRed);

    // Clipped to the left half: no red at all.
    std::fill(picture.GetBuffer(), picture.GetBuffer() + picture.GetByteSize(), 0);
    // The clip ends one column past the last dark pixel, and the red text begins after that.
    DrawTextLines(params, extent, picture, rect, nRect(0, 0, span.lastDark + 1, 40));
    EXPECT_EQ(FindInk(picture).firstRed, -1);
    EXPECT_GE(FindInk(picture).firstDark, 0);

    // Text drawn far outside the picture touches nothing.
    std::fill(picture.GetBuffer(), picture.GetBuffer() + picture.GetByteSize(), 0);
    // The text rectangle lies thousands of pixels off the picture, with a clip covering it, so
    // nothing may land in the buffer.
    DrawTextLines(params, extent, picture, nRect(-5000, -5000, -4800, -4960), nRect(-10000, -10000, 10000, 10000));
    EXPECT_EQ(FindInk(picture).firstDark, -1);
}

// With a quit due, measuring, laying out and drawing stop at once: a widget
// of millions of characters must not hold the viewer past its quit. The
// same calls without one show what the quit cut short.
TEST_F(TextLayout, ADueQuitStopsTheText)
{
    // Kept alive for the whole test; run also clears the flag itself after each phase.
    const QuitDueReset reset;
    // Three lines in Standard format: "HH HH", "HH" and 5000 x's.
    const std::string text = "HH HH\nHH\n" + std::string(5000, 'x');
    const nRect rect(0, 0, 200, 40);
    nPicture picture;
    ASSERT_TRUE(picture.Alloc(200, 40, nPictureFormat::RGBA8));
    struct Outcome
    {
        nRect measured;
        int32_t lines;
        bool inked;
    };
    const auto run = [&](bool quitDue) {
        std::fill(picture.GetBuffer(), picture.GetBuffer() + picture.GetByteSize(), 0);
        Outcome outcome;
        // This extent is laid out before the flag is set, so the later drawing starts from a full
        // layout.
        const nRect extent = LayoutText(params, text.c_str(), rect);
        // Drawing is cut short on its own, from a layout made in full.
        Bv::QuitDue::Set(quitDue);
        outcome.measured = MeasureText(sans, text.c_str());
        LayoutText(params, text.c_str(), rect);
        outcome.lines = nTextLineTable::Get().lineCount;
        Bv::QuitDue::Set(false);
        // Lays out again without a quit so DrawTextLines reads a full table rather than the empty
        // one.
        LayoutText(params, text.c_str(), rect);
        Bv::QuitDue::Set(quitDue);
        DrawTextLines(params, extent, picture, rect, rect);
        outcome.inked = FindInk(picture).firstDark >= 0;
        Bv::QuitDue::Set(false);
        return outcome;
    };
    const Outcome full = run(false);
    EXPECT_GT(full.measured.ex, 0);
    EXPECT_EQ(full.lines, 3);
    EXPECT_TRUE(full.inked);
    const Outcome stopped = run(true);
    EXPECT_EQ(stopped.measured, nRect());
    EXPECT_EQ(stopped.lines, 0);
    EXPECT_FALSE(stopped.inked);
}

TEST_F(TextLayout, AlignmentPlacesTheLine)
{
    nPicture picture;
    ASSERT_TRUE(picture.Alloc(200, 30, nPictureFormat::RGBA8));
    const nRect rect(0, 0, 200, 30);
    // The line width floored to pixels, used to predict where right and centre alignment start.
    const int width = int(Tracked("HH", 16) / 64);
    struct Case
    {
        int32_t alignment;
        int expectedLeft; // the pen's start; H has a bearing of a pixel or two
    };
    // A single line is also the last line, so justify leaves it at the left.
    const Case cases[] = {{TextAlignLeft, 0}, {TextAlignRight, 200 - width}, {TextAlignCenter, (200 - width) / 2},
                          {TextAlignJustify, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alignment);
        std::fill(picture.GetBuffer(), picture.GetBuffer() + picture.GetByteSize(), 0);
        params.alignment = c.alignment;
        const nRect extent = LayoutText(params, "HH", rect);
        DrawTextLines(params, extent, picture, rect, rect);
        const InkSpan span = FindInk(picture);
        EXPECT_GE(span.firstDark, c.expectedLeft);
        // Three pixels of slack allow for the glyph's side bearing.
        EXPECT_LE(span.firstDark, c.expectedLeft + 3);
    }
}

// Last column with ink in the rows of [top, bottom).
int LastInkColumn(const nPicture& picture, uint32_t top, uint32_t bottom)
{
    int last = -1;
    // Rows stop at the picture height even if bottom is larger; ink means alpha above 128.
    for (uint32_t y = top; y < bottom && y < picture.GetHeight(); ++y)
        for (uint32_t x = 0; x < picture.GetWidth(); ++x)
            if (picture.GetBuffer()[(y * picture.GetWidth() + x) * 4 + 3] > 128)
                last = std::max(last, int(x));
    return last;
}

TEST_F(TextLayout, JustifyStretchesAllButTheLastLine)
{
    const nRect rect(0, 0, 120, 60);
    // In 120 px paragraph format this wraps to exactly two lines, as asserted below.
    const char* text = "I I I I I I I I I I I I I I";
    params.format = TextFormatParagraph;
    int lastInk[2][2] = {};
    const int32_t alignments[2] = {TextAlignLeft, TextAlignJustify};
    for (int i = 0; i < 2; ++i)
    {
        nPicture picture;
        ASSERT_TRUE(picture.Alloc(120, 60, nPictureFormat::RGBA8));
        std::fill(picture.GetBuffer(), picture.GetBuffer() + picture.GetByteSize(), 0);
        params.alignment = alignments[i];
        const nRect extent = LayoutText(params, text, rect);
        ASSERT_EQ(nTextLineTable::Get().lineCount, 2);
        DrawTextLines(params, extent, picture, rect, rect);
        // The first line's height, converted from 1/64 units to pixels, splits the rows between
        // the two lines.
        const uint32_t firstHeight = uint32_t(nTextLineTable::Get().lines[0].height / 64);
        lastInk[i][0] = LastInkColumn(picture, 0, firstHeight);
        lastInk[i][1] = LastInkColumn(picture, firstHeight, 60);
    }
    // Justify must stretch the first line by more than two pixels while staying inside the 120 px
    // picture.
    EXPECT_GT(lastInk[1][0], lastInk[0][0] + 2); // the first line widens
    EXPECT_LT(lastInk[1][0], 120);
    EXPECT_EQ(lastInk[1][1], lastInk[0][1]); // the last line does not
}

TEST_F(TextLayout, ClippedDrawingKeepsEveryPixelInsideTheClip)
{
    // Glyphs wholly outside the clip are not rendered: a clip that cuts
    // through glyphs at any offset must still get exactly the pixels the
    // unclipped drawing puts there, and nothing outside it.
    constexpr uint32_t kWidth = 160;
    constexpr uint32_t kHeight = 120;
    const nRect whole(0, 0, int32_t(kWidth), int32_t(kHeight));
    // Descenders, accented letters and slashes give glyphs that reach past their advance and their
    // line.
    const char* text = "fjgy WAVQ\nj\xc3\xa9\xc3\x85@%& fij\nTy/|\\";
    for (const int16_t size : {9, 23, 61})
    {
        params.size = size;
        // Starts left of and above the picture, so glyphs cross every edge.
        const nRect rect(-7, -5, 150, 120);
        const nRect extent = LayoutText(params, text, rect);
        nPicture full;
        ASSERT_TRUE(full.Alloc(kWidth, kHeight, nPictureFormat::RGBA8));
        std::fill(full.GetBuffer(), full.GetBuffer() + full.GetByteSize(), 0);
        DrawTextLines(params, extent, full, rect, whole);
        ASSERT_GE(FindInk(full).firstDark, 0) << "size " << size;
        // The clips are a 3 px column, a 2 x 2 block, 1 px wide and 1 px high strips, a
        // bottom-right corner and an inner block.
        for (const nRect clip : {nRect(0, 0, 3, kHeight), nRect(11, 7, 13, 9), nRect(40, 0, 41, kHeight),
                                 nRect(0, 30, kWidth, 31), nRect(97, 51, 160, 120), nRect(5, 3, 60, 44)})
        {
            nPicture part;
            ASSERT_TRUE(part.Alloc(kWidth, kHeight, nPictureFormat::RGBA8));
            std::fill(part.GetBuffer(), part.GetBuffer() + part.GetByteSize(), 0);
            DrawTextLines(params, extent, part, rect, clip);
            for (int32_t y = 0; y < int32_t(kHeight); ++y)
                for (int32_t x = 0; x < int32_t(kWidth); ++x)
                {
                    const bool inside = x >= clip.sx && x < clip.ex && y >= clip.sy && y < clip.ey;
                    const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
                    // Whole pixels are compared as 4-byte words: inside the clip they must equal
                    // the full drawing, outside it they must stay zero.
                    const uint32_t expected = inside ? *reinterpret_cast<const uint32_t*>(full.GetBuffer() + at) : 0u;
                    ASSERT_EQ(*reinterpret_cast<const uint32_t*>(part.GetBuffer() + at), expected)
                        << "size " << size << ", clip " << clip.sx << "," << clip.sy << "-" << clip.ex << ","
                        << clip.ey << ", pixel " << x << "," << y;
                }
        }
    }
}

TEST_F(TextLayout, PicturesOfOtherDepthsAreLeftAlone)
{
    nPicture picture;
    ASSERT_TRUE(picture.Alloc(20, 20, nPictureFormat::RGB8));
    const nRect rect(0, 0, 20, 20);
    const nRect extent = LayoutText(params, "H", rect);
    // Only RGBA8 is drawn into; an RGB8 target returns an empty rectangle.
    EXPECT_EQ(DrawTextLines(params, extent, picture, rect, rect), nRect());
}

} // namespace
