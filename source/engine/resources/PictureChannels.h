#pragma once

#include "resources/nPictureFormat.h"

// Byte offsets of red, green, blue and alpha inside a 32-bit pixel. Formats
// whose channels are whole bytes use their masks; anything else falls back to
// bytes 0-2 for colour and byte 3 for alpha.
struct PictureChannels
{
    int red = 0, green = 1, blue = 2, alpha = 3;

    explicit PictureChannels(const nPictureFormat& f)
    {
        const bool bytes = f.redBits == 8 && f.greenBits == 8 && f.blueBits == 8 && f.alphaBits == 8 &&
                           f.redShift % 8 == 0 && f.greenShift % 8 == 0 && f.blueShift % 8 == 0 &&
                           f.alphaShift % 8 == 0 && f.redShift < 32 && f.greenShift < 32 && f.blueShift < 32 &&
                           f.alphaShift < 32;
        if (bytes)
        {
            red = f.redShift / 8;
            green = f.greenShift / 8;
            blue = f.blueShift / 8;
            alpha = f.alphaShift / 8;
        }
    }
};

// Composes a colour over one pixel whose channels sit at the given offsets
// (see ComposeColor in nPicture.h for the arithmetic).
void ComposeAt(uint8_t* pixel, const PictureChannels& ch, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
