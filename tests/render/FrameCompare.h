#pragma once
// Frames compared with reference pictures in tests/data/render (or another
// folder of tests/data): a tolerance per channel and a share of pixels
// allowed over it. A missing reference is written beside the test's output
// as a candidate and the comparison fails: a person looks at it and commits
// it; a reference is never rewritten to make a test pass.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"

namespace egltest {

inline std::filesystem::path CandidateFolder()
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "zz_render_candidates";
    std::filesystem::create_directories(folder);
    return folder;
}

// Empty when frame (RGBA8) matches the reference within tolerance.
inline std::string CompareWithReference(const nPicture& frame, const std::string& name, int tolerance = 8,
                                        double share = 0.01, const char* folder = "render")
{
    const std::filesystem::path reference = std::filesystem::path(ZZ_TEST_DATA_DIR) / folder / (name + ".tga");
    std::ifstream in(reference, std::ios::binary);
    if (!in)
    {
        std::vector<uint8_t> bytes;
        const std::filesystem::path candidate = CandidateFolder() / (name + ".tga");
        if (EncodePictureTGA(frame, bytes))
            std::ofstream(candidate, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             std::streamsize(bytes.size()));
        return "no reference " + reference.string() + "; candidate written to " + candidate.string();
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nPicture expected;
    if (!DecodePictureTGA(bytes.data(), bytes.size(), expected) || !expected.Convert(nPictureFormat::RGBA8))
        return "unreadable reference " + reference.string();
    if (expected.GetWidth() != frame.GetWidth() || expected.GetHeight() != frame.GetHeight())
        return "size differs from " + reference.string();
    const uint8_t* a = frame.GetBuffer();
    const uint8_t* b = expected.GetBuffer();
    const size_t pixels = size_t(frame.GetWidth()) * frame.GetHeight();
    size_t over = 0;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c])) > tolerance)
            {
                ++over;
                break;
            }
    if (double(over) > share * double(pixels))
    {
        std::vector<uint8_t> out;
        const std::filesystem::path actual = CandidateFolder() / (name + ".actual.tga");
        if (EncodePictureTGA(frame, out))
            std::ofstream(actual, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                          std::streamsize(out.size()));
        return std::to_string(over) + " of " + std::to_string(pixels) + " pixels differ from " + reference.string() +
               "; frame written to " + actual.string();
    }
    return "";
}

} // namespace egltest
