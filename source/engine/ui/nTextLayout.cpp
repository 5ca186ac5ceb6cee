/*
 * Lays out and paints UTF-8 text with FreeType, in 26.6 fixed point throughout. NextStep splits
 * text into characters, line breaks (a newline or a literal backslash-n) and ~~Color/~~Size
 * commands read by ParseTextCommand. LayoutText wraps it into lines at spaces under width and
 * column limits and stores them in the one process-wide nTextLineTable; DrawTextLines must follow,
 * since it reads that table back and walks each line's steps again to place, kern, colour and
 * render glyphs. Each glyph comes from the first font of the alias's fallback chain that has it.
 */
#include "ui/nTextLayout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <ft2build.h>
#include FT_OUTLINE_H

#include "core/Log.h"
#include "core/QuitDue.h"
#include "core/nString.h"
#include "resources/nPicture.h"

namespace {

// One set of flags for measuring and drawing, so advances agree; drawing
// only adds FT_LOAD_RENDER, which does not change them.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT;
// Fallback chains longer than this are taken as broken.
constexpr int kMaxFallbackLinks = 16;

// Clamps to the int32 range instead of wrapping, for 64-bit 26.6 sums.
int32_t Saturate32(int64_t value)
{
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The chosen alias and its glyph index; index 0 means no font in the chain had one.
struct GlyphChoice
{
    nTextFontEx* font = nullptr;
    FT_UInt index = 0;
};

// The first font of the fallback chain with a glyph for the character; the
// chain stops at its first repeat, so fonts naming each other cannot hang.
GlyphChoice FindGlyphFont(nTextFontEx* first, uint32_t codePoint)
{
    // Room for one more than the limit, as the loop stops once that many fonts are visited; a
    // chain A, B, A checks A and B, then stops at the repeat.
    nTextFontEx* visited[kMaxFallbackLinks + 1];
    int visitedCount = 0;
    for (nTextFontEx* font = first; font != nullptr && visitedCount <= kMaxFallbackLinks; font = font->fallback.Get())
    {
        if (std::find(visited, visited + visitedCount, font) != visited + visitedCount)
            break;
        visited[visitedCount++] = font;
        const FT_UInt index = FT_Get_Char_Index(font->GetFont()->GetFace(), codePoint);
        if (index != 0)
            return {font, index};
    }
    // With no glyph anywhere, the first font's index 0, FreeType's missing-glyph slot, is used.
    return {first, 0};
}

enum class StepKind : uint8_t
{
    Character,
    LineBreak,
    Color,
    Size,
    End,
};

// One unit of text: values hold a command's arguments and next points past the unit.
struct Step
{
    StepKind kind = StepKind::End;
    uint32_t codePoint = 0;
    const char* next = nullptr;
    int32_t values[4] = {};
    bool commandEnded = false; // the text was cut by a command
};

Step NextStep(const char* p, const char* end)
{
    // These defaults make an empty range an End step whose next is end.
    Step step;
    step.next = end;
    if (p >= end)
        return step;
    if (*p == '~')
    {
        const nTextCommandResult command = ParseTextCommand(p, end);
        // A '~' that starts no known command falls through and is laid out as a character.
        if (command.command != nTextCommand::None)
        {
            step.next = command.next;
            std::copy(command.values, command.values + 4, step.values);
            // A malformed or unfinished command ends the text: the step stays End and next is the
            // end of the text.
            if (command.command == nTextCommand::End)
                step.commandEnded = true;
            else
                step.kind = command.command == nTextCommand::Color ? StepKind::Color : StepKind::Size;
            return step;
        }
    }
    if (*p == '\n' || (*p == '\\' && p + 1 < end && p[1] == 'n'))
    {
        step.kind = StepKind::LineBreak;
        step.next = p + (*p == '\n' ? 1 : 2);
        return step;
    }
    uint32_t codePoint = 0;
    int length = DecodeUtf8Char(p, &codePoint);
    // An invalid or truncated sequence takes one byte as its own code point, so a lone 0xE9 byte
    // becomes U+00E9 and the walk still advances.
    if (length < 1 || p + length > end)
    {
        length = 1;
        codePoint = static_cast<unsigned char>(*p);
    }
    step.kind = StepKind::Character;
    step.codePoint = codePoint;
    step.next = p + length;
    return step;
}

// A loaded glyph: its face (null when it failed) and metrics in 26.6.
struct LoadedGlyph
{
    FT_Face face = nullptr;
    FT_UInt index = 0;
    int64_t advance = 0;
    int64_t lineHeight = 0;
};

// Measuring may skip the load for an advance already known; drawing always
// loads the outline, and renders it only where it may show.
enum class GlyphUse
{
    Measure,
    Draw
};

// Sets the chosen font to the step's size times the alias's scale before anything else, since the
// advance cache is keyed on the current pixel size. A failure returns a glyph with a null face and
// zero advance, which callers still step over.
LoadedGlyph LoadGlyph(nTextFontEx* baseFont, uint32_t codePoint, int32_t size, GlyphUse use)
{
    LoadedGlyph glyph;
    const GlyphChoice choice = FindGlyphFont(baseFont, codePoint);
    nTextFont* font = choice.font->GetFont();
    FT_Face face = font->GetFace();
    if (!font->SetPixelSize(ScaledPixelSize(size, choice.font->sizeScale)))
        return glyph;
    // Measuring needs no outline: a glyph loaded before gives its advance.
    const bool measureOnly = use == GlyphUse::Measure;
    // Drawing always loads, as MayReach and rendering read the face's glyph slot; measuring loads
    // only on a cache miss.
    if (!measureOnly || !font->FindAdvance(choice.index, glyph.advance))
    {
        if (FT_Load_Glyph(face, choice.index, kLoadFlags) != 0)
            return glyph;
        glyph.advance = face->glyph->advance.x;
        font->StoreAdvance(choice.index, glyph.advance);
    }
    glyph.face = face;
    glyph.index = choice.index;
    // Height of the face at the size just set, taken as the line's height.
    glyph.lineHeight = face->size->metrics.height;
    return glyph;
}

// Kerning between two successive glyphs, only within one face: indices of
// different faces name unrelated glyphs.
int64_t KerningBetween(const LoadedGlyph& previous, const LoadedGlyph& current, bool hasKerning)
{
    // Previous index 0 means no glyph before it on the line, or a missing glyph.
    if (!hasKerning || previous.face == nullptr || previous.face != current.face || previous.index == 0)
        return 0;
    FT_Vector kerning{0, 0};
    if (FT_Get_Kerning(current.face, previous.index, current.index, FT_KERNING_DEFAULT, &kerning) != 0)
        return 0;
    return kerning.x;
}

struct LineState
{
    nTextLine line;
    int64_t width = 0;
    int64_t height = 0;
};

// State shared by all lines of one layout: size and ended carry over, so a ~~Size command keeps
// its effect on later lines.
struct LayoutContext
{
    nTextFontEx* font = nullptr;
    const char* end = nullptr;
    int64_t maxWidth = -1; // none when negative
    int64_t maxChars = -1; // none when negative
    int64_t tracking = 0;
    int32_t size = 16;
    bool ended = false;
};

// Callers keep lineCount below kMaxLines; LayoutText checks it before each line.
void StoreLine(nTextLineTable& table, const LineState& state)
{
    nTextLine& line = table.lines[table.lineCount++];
    line = state.line;
    line.width = Saturate32(state.width);
    line.height = Saturate32(state.height);
}

// Lays out one line from p; returns where the next one starts.
const char* LayOutLine(LayoutContext& context, const char* p, nTextLineTable& table)
{
    // Leading spaces are dropped and not counted; a rest of only spaces stores no line.
    while (p < context.end && *p == ' ')
        ++p;
    if (p >= context.end)
        return p;

    LineState state;
    state.line.start = p;
    bool haveBreak = false;
    LineState breakState;
    // The last point where the line may wrap, with the size in force there.
    const char* breakAt = nullptr;
    int32_t breakSize = 0;
    LoadedGlyph previous;
    for (;;)
    {
        const Step step = NextStep(p, context.end);
        if (step.kind == StepKind::End)
        {
            // End marks both the real end of the text and a command that ended it; ended stays
            // set, and p moves to the end so no further line starts.
            context.ended = context.ended || step.commandEnded;
            state.line.end = p;
            p = context.end;
            break;
        }
        if (step.kind == StepKind::Size || step.kind == StepKind::Color)
        {
            // Colour is skipped here, as it changes no metric.
            if (step.kind == StepKind::Size)
                context.size = step.values[0];
            p = step.next;
            continue;
        }
        if (step.kind == StepKind::LineBreak)
        {
            state.line.end = p;
            p = step.next;
            break;
        }
        // Millions of characters take seconds to lay out: a due quit ends
        // the text here rather than hold the viewer past it.
        if (Bv::QuitDue::IsSet())
        {
            context.ended = true;
            state.line.end = p;
            break;
        }
        // Every line takes one character at least, whatever the limits, so
        // a narrow rectangle cannot make empty lines until the table fills.
        if (context.maxChars >= 0 && state.line.count >= context.maxChars && state.line.count > 0)
        {
            state.line.end = p;
            break;
        }
        const LoadedGlyph glyph = LoadGlyph(context.font, step.codePoint, context.size, GlyphUse::Measure);
        const int64_t advance = glyph.advance + KerningBetween(previous, glyph, context.font->GetFont()->HasKerning());
        const int64_t stepWidth = advance + context.tracking;
        // Reaching the limit exactly also breaks: with 6400 (100 px) allowed, 6000 used and a 400
        // step, the glyph moves down. A line with no character yet always takes one.
        if (context.maxWidth >= 0 && state.width + stepWidth >= context.maxWidth && state.line.count > 0)
        {
            if (haveBreak)
            {
                // Back to the last break: width and spaces already include that space, but p
                // returns to it, so the line ends before it and the next call skips it as a
                // leading space. The size is restored too, as commands after the break are read
                // again.
                state = breakState;
                p = breakAt;
                context.size = breakSize;
            }
            state.line.end = p;
            break;
        }
        state.width += stepWidth;
        if (glyph.face != nullptr)
            state.height = std::max(state.height, glyph.lineHeight);
        previous = glyph;
        if (step.codePoint == ' ')
        {
            ++state.line.spaces;
            // Only the last space of a run, the one before a non-space, is a break point.
            if (step.next < context.end && *step.next != ' ')
            {
                haveBreak = true;
                breakState = state;
                breakAt = p;
                breakSize = context.size;
            }
        }
        ++state.line.count;
        p = step.next;
    }
    StoreLine(table, state);
    return p;
}

struct ChannelOffsets
{
    int red = 0, green = 1, blue = 2, alpha = 3;
};

// False when any channel has no mask, so targets without alpha get no text; otherwise each offset
// is the channel's byte in the pixel.
bool FindChannelOffsets(const nPictureFormat& format, ChannelOffsets& offsets)
{
    const uint32_t masks[4] = {format.redMask, format.greenMask, format.blueMask, format.alphaMask};
    int* targets[4] = {&offsets.red, &offsets.green, &offsets.blue, &offsets.alpha};
    for (int i = 0; i < 4; ++i)
    {
        if (masks[i] == 0)
            return false;
        *targets[i] = std::countr_zero(masks[i]) / 8;
    }
    return true;
}

// Paints glyph coverage in one colour into a picture, within the clip; colour commands change its
// components between glyphs.
struct Painter
{
    nPicture* picture = nullptr;
    ChannelOffsets offsets;
    nRect clip; // already within the picture
    int32_t red = 0, green = 0, blue = 0, alpha = 255;

    void Compose(uint8_t* pixel, int32_t coverage) const
    {
        // Coverage scaled by the text's alpha: coverage 255 at alpha 128 gives 127; zero coverage
        // changes nothing.
        const int32_t c = coverage * alpha / 256;
        if (c <= 0)
            return;
        const int32_t da = pixel[offsets.alpha];
        // The same alpha-over blend as nDrawableWidget::Draw, /256 in place of /255.
        const int32_t outAlpha = c + da - c * da / 256;
        const int32_t colour[3] = {red, green, blue};
        const int channel[3] = {offsets.red, offsets.green, offsets.blue};
        for (int i = 0; i < 3; ++i)
        {
            const int32_t dst = pixel[channel[i]];
            const int32_t value = outAlpha > 0 ? (colour[i] * c + dst * da - c * (dst * da) / 256) / outAlpha : 0;
            pixel[channel[i]] = uint8_t(std::clamp(value, 0, 255));
        }
        pixel[offsets.alpha] = uint8_t(std::clamp(outAlpha, 0, 255));
    }

    // Whether the loaded glyph's outline, with the pen at (x, baseline), may
    // put ink inside the clip: only those are rendered, since a large glyph's
    // bitmap costs far more than its outline and most of a long text at a
    // large size falls outside. The outline's control box holds every pixel
    // the renderer sets; the margin covers its rounding.
    bool MayReach(const FT_GlyphSlot slot, int64_t x, int64_t baseline) const
    {
        // Bitmap glyphs have no outline box to test, so they are always rendered.
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return true;
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        constexpr int64_t kMargin = 2;
        // 26.6 box edges to whole pixels, rounded outward; y is flipped, as FreeType counts up and
        // the picture down: a yMax of 640 puts the top 10 pixels above the baseline, plus the
        // margin.
        const int64_t left = x + (int64_t(box.xMin) >> 6) - kMargin;
        const int64_t right = x + ((int64_t(box.xMax) + 63) >> 6) + kMargin;
        const int64_t top = baseline - ((int64_t(box.yMax) + 63) >> 6) - kMargin;
        const int64_t bottom = baseline - (int64_t(box.yMin) >> 6) + kMargin;
        return right > clip.sx && left < clip.ex && bottom > clip.sy && top < clip.ey;
    }

    void DrawBitmap(const FT_Bitmap& bitmap, int64_t left, int64_t top) const
    {
        // Only 8-bit grey coverage bitmaps with top-down rows are drawn; others are skipped.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.buffer == nullptr || bitmap.pitch <= 0)
            return;
        const uint32_t width = picture->GetWidth();
        uint8_t* buffer = picture->GetBuffer();
        for (int64_t row = 0; row < int64_t(bitmap.rows); ++row)
        {
            const int64_t y = top + row;
            if (y < clip.sy || y >= clip.ey)
                continue;
            const uint8_t* source = bitmap.buffer + row * bitmap.pitch;
            for (int64_t column = 0; column < int64_t(bitmap.width); ++column)
            {
                const int64_t x = left + column;
                if (x < clip.sx || x >= clip.ex || source[column] == 0)
                    continue;
                // Four bytes a pixel, as DrawTextLines checked; the clip lies inside the picture,
                // so the offset stays in range.
                Compose(buffer + (uint64_t(y) * width + uint64_t(x)) * 4, source[column]);
            }
        }
    }
};

} // namespace

// One table for the whole process: each LayoutText overwrites the lines of the last, and
// DrawTextLines draws whatever it holds.
nTextLineTable& nTextLineTable::Get()
{
    static nTextLineTable table;
    return table;
}

// Float to 26.6, truncated toward zero and saturated: 1.5 gives 96, -0.01 gives 0, NaN gives 0.
int32_t ToFixed26(float value)
{
    if (std::isnan(value))
        return 0;
    const double scaled = double(value) * 64.0;
    if (scaled >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (scaled <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(scaled);
}

// Pixel size for FreeType, within the [1, 1024] that SetPixelSize accepts: 16 at scale 1.5 gives
// 24, and 16 at 0.01 gives 1.
int32_t ScaledPixelSize(int32_t size, float scale)
{
    const float pixels = float(size) * scale;
    if (!(pixels >= 1.0f))
        return 1; // NaN included
    if (pixels >= 1024.0f)
        return 1024;
    return int32_t(pixels);
}

nTextCommandResult ParseTextCommand(const char* p, const char* end)
{
    struct CommandName
    {
        const char* name;
        nTextCommand command;
        int components;
    };
    // Only these two spellings of each name; all start with '~~', which NextStep reaches through
    // the first '~'.
    static constexpr CommandName kCommands[] = {
        {"~~Color(", nTextCommand::Color, 4},
        {"~~COLOR(", nTextCommand::Color, 4},
        {"~~Size(", nTextCommand::Size, 1},
        {"~~SIZE(", nTextCommand::Size, 1},
    };
    nTextCommandResult result;
    result.next = p;
    // A null or empty range is no command, and next stays at p.
    if (p == nullptr || end <= p)
        return result;
    for (const CommandName& entry : kCommands)
    {
        const size_t length = std::strlen(entry.name);
        if (size_t(end - p) < length || std::memcmp(p, entry.name, length) != 0)
            continue;
        const char* q = p + length;
        const char* close = static_cast<const char*>(std::memchr(q, ')', size_t(end - q)));
        // Once a name matches, anything short of a full parse leaves End with next at the end of
        // the text.
        result.command = nTextCommand::End;
        result.next = end;
        if (close == nullptr)
            return result; // an unfinished command ends the text quietly

        int count = 0;
        bool good = true;
        while (good)
        {
            while (q < close && *q == ' ')
                ++q;
            bool negative = false;
            if (q < close && (*q == '-' || *q == '+'))
                negative = *q++ == '-';
            int64_t value = 0;
            const char* digits = q;
            while (q < close && *q >= '0' && *q <= '9')
            {
                // Capped at 2^40 so long digit strings cannot overflow, then saturated:
                // 99999999999999 becomes INT32_MAX.
                value = std::min<int64_t>(value * 10 + (*q - '0'), int64_t(1) << 40);
                ++q;
            }
            while (q < close && *q == ' ')
                ++q;
            // An empty component, as in "1,,2", or one more than the command takes fails the
            // parse.
            if (q == digits || count >= entry.components)
            {
                good = false;
                break;
            }
            result.values[count++] = Saturate32(negative ? -value : value);
            if (q == close)
                break;
            // After a value only a comma may follow; ++q steps over it, and any other character
            // ends the loop with good false.
            if (*q != ',')
                good = false;
            ++q;
        }
        // A count short of the command's also fails: ~~Color(255,0,0) has three of four, logs, and
        // ends the text.
        if (!good || count != entry.components)
        {
            Bv::Log::Error() << "Error parsing text command components.\n";
            return result;
        }
        // Colour components are clamped to bytes, so Color(300,-5,0,255) gives 255, 0, 0, 255; a
        // size is left for ScaledPixelSize to bound.
        if (entry.command == nTextCommand::Color)
            for (int32_t& value : result.values)
                value = std::clamp(value, 0, 255);
        result.command = entry.command;
        result.next = close + 1;
        return result;
    }
    return result;
}

// Measures bytes, not UTF-8, at the face's current pixel size with no fallback or commands;
// newlines are skipped, so the text counts as one line whose height is the tallest glyph's.
nRect MeasureText(nTextFontEx* font, const char* text)
{
    if (font == nullptr || text == nullptr)
        return nRect();
    FT_Face face = font->GetFont()->GetFace();
    int64_t width = 0;
    int64_t height = 0;
    FT_UInt previous = 0;
    for (const char* p = text; *p != 0 && !Bv::QuitDue::IsSet(); ++p)
    {
        if (*p == '\n')
            continue;
        const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(*p));
        if (FT_Load_Glyph(face, index, kLoadFlags) != 0)
        {
            // A failed glyph stops kerning against the next one.
            previous = 0;
            continue;
        }
        width += face->glyph->advance.x;
        height = std::max<int64_t>(height, face->glyph->metrics.height);
        FT_Vector kerning{0, 0};
        if (font->GetFont()->HasKerning() && previous != 0 &&
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kerning) == 0)
            width += kerning.x;
        previous = index;
    }
    // 26.6 to whole pixels, truncated.
    return nRect(0, 0, Saturate32(width / 64), Saturate32(height / 64));
}

nRect LayoutText(const nTextParameters& params, const char* text, const nRect& rect)
{
    nTextLineTable& table = nTextLineTable::Get();
    // Cleared before the checks, so a failed call leaves DrawTextLines nothing to draw.
    table.lineCount = 0;
    if (!params.font.IsValid() || text == nullptr)
        return nRect();

    LayoutContext context;
    context.font = params.font.Get();
    context.end = text + std::strlen(text);
    // Standard text has no width limit; every other format wraps to the rectangle's width in 26.6,
    // and the column format also limits characters per line.
    if (params.format != TextFormatStandard)
        context.maxWidth = std::max<int64_t>(int64_t(rect.ex) - rect.sx, 0) * 64;
    if (params.format == TextFormatColumn)
        context.maxChars = std::max(params.columnWidth, 0);
    // Added after every glyph, spaces included.
    context.tracking = ToFixed26(context.font->trackingOffset + params.tracking);
    context.size = params.size;

    const char* p = text;
    // Stops at the end of the text, at an ending command, when the table is full or when a quit is
    // due.
    while (p < context.end && !context.ended && table.lineCount < nTextLineTable::kMaxLines &&
           !Bv::QuitDue::IsSet())
        p = LayOutLine(context, p, table);

    // The gap falls only between lines: two lines of 1280 with a gap of 64 give 2624, 41 pixels.
    const int64_t gap = ToFixed26(context.font->leadingOffset + params.leading);
    int64_t width = 0;
    int64_t height = 0;
    for (int32_t i = 0; i < table.lineCount; ++i)
    {
        width = std::max<int64_t>(width, table.lines[i].width);
        height += table.lines[i].height + (i > 0 ? gap : 0);
    }
    return nRect(0, 0, Saturate32(width / 64), Saturate32(height / 64));
}

nRect DrawTextLines(const nTextParameters& params, const nRect& /*extent*/, nPicture& picture, const nRect& rect,
                    const nRect& clip)
{
    Painter painter;
    // Text needs a 32-bit integer picture with pixels and all four channel masks.
    if (!params.font.IsValid() || picture.GetBitsPerPixel() != 32 || picture.GetFormat().isFloat ||
        !picture.HasPixels() || !FindChannelOffsets(picture.GetFormat(), painter.offsets))
        return nRect();
    painter.picture = &picture;
    painter.clip = IntersectRect(clip, nRect(0, 0, int32_t(picture.GetWidth()), int32_t(picture.GetHeight())));
    painter.red = std::clamp(params.red, 0, 255);
    painter.green = std::clamp(params.green, 0, 255);
    painter.blue = std::clamp(params.blue, 0, 255);
    painter.alpha = std::clamp(params.alpha, 0, 255);

    nTextFontEx* font = params.font.Get();
    const bool hasKerning = font->GetFont()->HasKerning();
    const int64_t gap = ToFixed26(font->leadingOffset + params.leading);
    const int64_t tracking = ToFixed26(font->trackingOffset + params.tracking);
    // Rectangle width in 26.6, set against each line's laid-out width.
    const int64_t rectWidth = (int64_t(rect.ex) - rect.sx) * 64;
    int32_t size = params.size;
    int64_t penY = int64_t(rect.sy) * 64;
    const nTextLineTable& table = nTextLineTable::Get();
    for (int32_t i = 0; i < table.lineCount; ++i)
    {
        const nTextLine& line = table.lines[i];
        int64_t penX = int64_t(rect.sx) * 64;
        int64_t spaceExtra = 0;
        // Right and centre place the line by its laid-out width; justify spreads the free width
        // over the spaces of every line but the last: 12800 available, 11520 used and 4 spaces add
        // 320 (5 px) per space.
        if (params.alignment == TextAlignRight)
            penX = int64_t(rect.ex) * 64 - line.width;
        else if (params.alignment == TextAlignCenter)
            penX += (rectWidth - line.width) / 2;
        else if (params.alignment == TextAlignJustify && i + 1 < table.lineCount && line.spaces > 0)
            spaceExtra = (rectWidth - line.width) / line.spaces;

        const int64_t lineHeight = line.height;
        // Baseline pixel row: the line's bottom less a quarter of its height, so penY 0 and a
        // height of 1280 (20 px) give 20 - 5 = 15.
        const int64_t baseline = (penY + lineHeight) / 64 - (lineHeight / 64) / 4;
        // Reset per line, so nothing kerns across a line break.
        LoadedGlyph previous;
        for (const char* p = line.start; p < line.end && !Bv::QuitDue::IsSet();)
        {
            const Step step = NextStep(p, line.end);
            // Steps are read again as in layout; size starts from params.size and carries from
            // line to line, so glyph sizes agree with the measured lines.
            p = step.next;
            if (step.kind == StepKind::Color)
            {
                painter.red = step.values[0];
                painter.green = step.values[1];
                painter.blue = step.values[2];
                painter.alpha = step.values[3];
            }
            else if (step.kind == StepKind::Size)
                size = step.values[0];
            if (step.kind != StepKind::Character)
                continue;
            const LoadedGlyph glyph = LoadGlyph(font, step.codePoint, size, GlyphUse::Draw);
            penX += KerningBetween(previous, glyph, hasKerning);
            // Glyphs whose outline cannot reach the clip are not rendered, yet still advance the
            // pen below.
            if (glyph.face != nullptr && painter.MayReach(glyph.face->glyph, penX / 64, baseline) &&
                FT_Render_Glyph(glyph.face->glyph, FT_RENDER_MODE_NORMAL) == 0)
            {
                const FT_GlyphSlot slot = glyph.face->glyph;
                // bitmap_top counts upward from the baseline, hence the subtraction.
                painter.DrawBitmap(slot->bitmap, penX / 64 + slot->bitmap_left, baseline - slot->bitmap_top);
            }
            penX += glyph.advance + tracking;
            if (step.codePoint == ' ')
                penX += spaceExtra;
            previous = glyph;
        }
        penY += lineHeight + gap;
    }
    // The given rectangle, not the inked area.
    return rect;
}
