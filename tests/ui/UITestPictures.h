#pragma once

// Pictures compared with references in tests/data/ui, made once and checked
// by eye. A missing reference is written to the temporary folder as a
// candidate and the comparison fails; a reference is never rewritten to make
// a test pass.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"

// A pixel counts as different when a channel (alpha too, when `alpha`)
// differs by more than `tolerance`; at most `share` of them may.
inline void ExpectSimilar(const nPicture& picture, const char* referenceName, int tolerance = 48,
                          double share = 0.005, bool alpha = true)
{
    const std::string path = std::string(ZZ_TEST_DATA_DIR) + "/ui/" + referenceName;
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb"))
    {
        uint8_t buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(file);
    }
    else
    {
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / referenceName;
        std::vector<uint8_t> encoded;
        if (EncodePictureTGA(picture, encoded))
            if (FILE* out = std::fopen(candidate.c_str(), "wb"))
            {
                std::fwrite(encoded.data(), 1, encoded.size(), out);
                std::fclose(out);
            }
        ADD_FAILURE() << "no reference " << path << "; candidate written to " << candidate;
        return;
    }
    nPicture reference;
    ASSERT_TRUE(DecodePictureTGA(bytes.data(), bytes.size(), reference));
    ASSERT_TRUE(reference.Convert(nPictureFormat::RGBA8));
    ASSERT_EQ(reference.GetWidth(), picture.GetWidth());
    ASSERT_EQ(reference.GetHeight(), picture.GetHeight());
    uint64_t different = 0;
    const uint64_t pixels = uint64_t(picture.GetWidth()) * picture.GetHeight();
    const int channels = alpha ? 4 : 3;
    for (uint64_t i = 0; i < pixels; ++i)
        for (int c = 0; c < channels; ++c)
            if (std::abs(int(picture.GetBuffer()[i * 4 + c]) - int(reference.GetBuffer()[i * 4 + c])) > tolerance)
            {
                ++different;
                break;
            }
    EXPECT_LE(double(different), share * double(pixels))
        << different << " of " << pixels << " pixels differ from " << path;
}
