#pragma once
// Helpers of the animation tests: tag trees from NML text or fixture files,
// and little-endian blobs built byte by byte.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/InstalledFileAccess.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"

#include "../../support/CapturedLog.h"

struct ParsedNml
{
    nMetaFile file;
    // The n-th root tag, or null.
    nMetaTag* Root(int n = 0) const
    {
        int i = 0;
        for (auto* node = file.GetRoots().GetHead(); node; node = node->next)
            if (i++ == n)
                return node->value;
        return nullptr;
    }
};

// The text of one document without its header line.
inline std::unique_ptr<ParsedNml> ParseNml(const std::string& body)
{
    auto parsed = std::make_unique<ParsedNml>();
    const std::string text = "<NML=1>" + body;
    EXPECT_TRUE(nMetaFile::Parse(text.c_str(), int(text.size()), parsed->file)) << text;
    return parsed;
}

inline std::unique_ptr<ParsedNml> LoadFixture(const std::string& relative)
{
    auto parsed = std::make_unique<ParsedNml>();
    const std::string path = std::string(ZZ_TEST_DATA_DIR) + "/" + relative;
    zztest::InstalledFileAccess hostFiles{nullptr}; // fixtures by host path, past any mounts
    EXPECT_TRUE(nMetaFile::Load(path.c_str(), parsed->file, true)) << path;
    return parsed;
}

// Bytes of a blob, written field by field in the order the format lists.
class Bytes
{
public:
    Bytes& U8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& F32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(bits >> (8 * i)));
        return *this;
    }
    Bytes& F32s(std::initializer_list<float> values)
    {
        for (float v : values)
            F32(v);
        return *this;
    }
    std::vector<uint8_t> data;
};
