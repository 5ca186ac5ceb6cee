#pragma once

#include <cstdint>

#include "resources/nRect.h"
#include "ui/nTextParameters.h"

class nPicture;

// One laid-out line: its text range and its metrics in 26.6 fixed point.
struct nTextLine
{
    // Borrowed: both point into the text that was laid out.
    const char* start = nullptr;
    // Where the line's text ends (exclusive): commands up to here belong to
    // it, so drawing sees every colour change the layout skipped.
    const char* end = nullptr;
    int32_t count = 0;  // characters
    int32_t spaces = 0; // spaces counted in the line
    int32_t width = 0;
    int32_t height = 0;
};

// The lines of the last LayoutText, read by the next DrawTextLines; shared
// by every caller on the main thread.
struct nTextLineTable
{
    static constexpr int kMaxLines = 1024;
    nTextLine lines[kMaxLines];
    int32_t lineCount = 0;

    static nTextLineTable& Get();
};

// Inline commands found in a text.
enum class nTextCommand : uint8_t
{
    None,  // ordinary character
    Color, // colour set, text continues after it
    Size,  // size set, text continues after it
    End,   // the text ends here (missing ")" or malformed components)
};

struct nTextCommandResult
{
    nTextCommand command = nTextCommand::None;
    const char* next = nullptr; // first byte after the command
    int32_t values[4] = {};     // colour (clamped to 0-255) or size
};

// Recognises a command at p (text ends at end); never reads at or past end.
nTextCommandResult ParseTextCommand(const char* p, const char* end);

// Fixed-point conversions: value x 64 saturated to 32 bits, NaN giving 0.
int32_t ToFixed26(float value);
// size x scale, truncated and clamped to [1, 1024].
int32_t ScaledPixelSize(int32_t size, float scale);

// All three stop at the character where a quit comes due (QuitDue): a text
// of millions of characters must not hold the viewer past its quit.
//
// Width and height (whole pixels) of the bytes of text taken one by one as
// character codes, with the face's current size: no commands, no tracking.
nRect MeasureText(nTextFontEx* font, const char* text);
// Lays the text out in the rectangle and fills the line table; returns the
// extent {0, 0, width, height}.
nRect LayoutText(const nTextParameters& params, const char* text, const nRect& rect);
// Draws the lines of the last layout into a 32-bit picture, pixels outside
// clip (or the picture) left alone; returns the rectangle drawn.
nRect DrawTextLines(const nTextParameters& params, const nRect& extent, nPicture& picture, const nRect& rect,
                    const nRect& clip);
