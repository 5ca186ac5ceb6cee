#pragma once
// NML text in and out for the item form tests, and the golden files of
// written forms under tests/data/scene/forms/.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"

namespace formtest {

struct TagDeleter
{
    void operator()(nMetaTag* tag) const { nMetaTag::Delete(tag); }
};
using TagPtr = std::unique_ptr<nMetaTag, TagDeleter>;

inline std::string Text(const nMetaTag* tag)
{
    std::string text;
    if (tag)
        nMetaTag::Write(text, *tag, nMetaFile::EncodingEscaped, 0);
    return text;
}

inline std::string Text(const TagPtr& tag)
{
    return Text(tag.get());
}

// One tag of NML text (no document header), or null.
inline TagPtr Parse(const std::string& text)
{
    TagPtr tag(new nMetaTag());
    const char* cursor = text.c_str();
    if (!nMetaTag::Parse(*tag, cursor, text.c_str() + text.size()))
        return nullptr;
    return tag;
}

inline std::string GoldenPath(const std::string& name)
{
    return std::string(ZZ_TEST_DATA_DIR) + "/scene/forms/" + name + ".nml";
}

// The written text must equal the golden file. With ZZ_WRITE_GOLDEN set the
// file is (re)written instead, for a reviewed update.
inline void ExpectGolden(const std::string& name, const std::string& text)
{
    const std::string path = GoldenPath(name);
    if (std::getenv("ZZ_WRITE_GOLDEN"))
    {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path;
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, golden) << name;
}

} // namespace formtest
