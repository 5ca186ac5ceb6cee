#pragma once
// Frames compared with reference pictures kept in the fixtures folder. A
// reference is made once, looked at by a person and committed; it is never
// written over to make a comparison pass.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"

namespace raytests {

// An 8 × 8 checker of cream and dark green squares of 4 × 4 pixels.
inline nPicture* Checker()
{
    nPicture* p = new nPicture();
    p->Alloc(8, 8, nPictureFormat::RGBA8);
    uint8_t* bytes = p->GetBuffer();
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            const uint8_t rgba[4] = {uint8_t(light ? 240 : 20), uint8_t(light ? 230 : 110), uint8_t(light ? 200 : 40),
                                     255};
            for (int k = 0; k < 4; ++k)
                bytes[(y * 8 + x) * 4 + k] = rgba[k];
        }
    return p;
}

// The frame against the TGA of that name in the raytracer fixtures: at most
// maxOff bytes may differ by more than 2 (rounding on another compiler). A
// missing reference fails, leaving the frame in the test's temporary folder
// for a person to look at.
inline void ExpectMatchesReference(const nPicture& frame, const std::string& name, int maxOff = 8)
{
    const uint32_t w = frame.GetWidth(), h = frame.GetHeight();
    std::ifstream file(ZZ_TEST_DATA_DIR "/raytracer/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    nPicture expected;
    const bool read = DecodePictureTGA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), expected);
    if (!read || expected.GetWidth() != w || expected.GetHeight() != h)
    {
        std::vector<uint8_t> out;
        ASSERT_TRUE(EncodePictureTGA(frame, out));
        const std::string path = testing::TempDir() + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
        FAIL() << "no reference picture " << name << "; this frame is in " << path;
    }
    ASSERT_TRUE(expected.GetFormat() == frame.GetFormat()) << name;
    int off = 0;
    for (size_t i = 0; i < size_t(w) * h * 4; ++i)
        off += std::abs(int(frame.GetBuffer()[i]) - int(expected.GetBuffer()[i])) > 2;
    EXPECT_LE(off, maxOff) << name;
}

} // namespace raytests
