#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FileSystemTestSupport.h"
#include "core/nArray.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

using namespace Bv::IO;

// The local driver answers a read handle's size from the open descriptor:
// it must stay the live size, leave the position alone and agree with what
// seeking to the end finds.
TEST(LocalFileSize, ReadHandleSizeFollowsTheFileAndKeepsThePosition)
{
    zztest::TempFolder folder;
    folder.Write("grow.bin", "0123456789");
    nSharedPtr<CFile> driver(new CFile(folder.Path().c_str()));
    Handle* handle = driver->Open("grow.bin", OpenRead);
    ASSERT_NE(handle, nullptr);
    char head[4];
    ASSERT_EQ(handle->Read(head, 4), 4);
    EXPECT_EQ(handle->GetSize(), 10);
    EXPECT_EQ(handle->Tell(), 4);

    // Another writer appends while the handle is open.
    FILE* other = std::fopen((folder / "grow.bin").c_str(), "ab");
    ASSERT_NE(other, nullptr);
    std::fputs("abcde", other);
    std::fclose(other);
    EXPECT_EQ(handle->GetSize(), 15);
    EXPECT_EQ(handle->Tell(), 4);
    char rest[16] = {};
    EXPECT_EQ(handle->Read(rest, 16), 11);
    EXPECT_EQ(std::string(rest, 11), "456789abcde");
    EXPECT_EQ(handle->Seek(0, SeekEnd), 0);
    EXPECT_EQ(handle->Tell(), handle->GetSize());
    delete handle;
}

// The first size asked right after opening is the one the open saw; any
// later question, or one after a read or seek, looks at the file again.
TEST(LocalFileSize, OnlyTheFirstQueryAfterOpeningReusesTheOpensLook)
{
    zztest::TempFolder folder;
    folder.Write("grow.bin", "0123456789");
    nSharedPtr<CFile> driver(new CFile(folder.Path().c_str()));
    auto append = [&](const char* text) {
        FILE* other = std::fopen((folder / "grow.bin").c_str(), "ab");
        ASSERT_NE(other, nullptr);
        std::fputs(text, other);
        std::fclose(other);
    };

    Handle* handle = driver->Open("grow.bin", OpenRead);
    ASSERT_NE(handle, nullptr);
    append("ab");
    EXPECT_EQ(handle->GetSize(), 10);
    EXPECT_EQ(handle->GetSize(), 12);
    delete handle;

    handle = driver->Open("grow.bin", OpenRead);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Seek(2, SeekSet), 0);
    append("cd");
    EXPECT_EQ(handle->GetSize(), 14);
    EXPECT_EQ(handle->Tell(), 2);
    delete handle;
}

TEST(LocalFileSize, WriteHandleCountsBufferedBytes)
{
    zztest::TempFolder folder;
    nSharedPtr<CFile> driver(new CFile(folder.Path().c_str()));
    Handle* handle = driver->Open("new.bin", OpenWrite);
    ASSERT_NE(handle, nullptr);
    // Small writes stay in the stream's buffer: the size must count them.
    EXPECT_EQ(handle->Write("abc", 3), 3);
    EXPECT_EQ(handle->GetSize(), 3);
    EXPECT_EQ(handle->Write("defg", 4), 4);
    EXPECT_EQ(handle->GetSize(), 7);
    EXPECT_TRUE(handle->Commit());
    delete handle;
    EXPECT_EQ(folder.Read("new.bin"), "abcdefg");
}

TEST(LocalFileSize, ClosedOrOrphanedHandlesReportNoSize)
{
    zztest::TempFolder folder;
    folder.Write("a.txt", "hello");
    CFile* driver = new CFile(folder.Path().c_str());
    nSharedPtr<CFile> holder(driver);
    Handle* closed = driver->Open("a.txt", OpenRead);
    ASSERT_NE(closed, nullptr);
    driver->Close(closed);
    EXPECT_EQ(closed->GetSize(), -1);
    Handle* orphan = driver->Open("a.txt", OpenRead);
    ASSERT_NE(orphan, nullptr);
    holder = nullptr;
    EXPECT_EQ(orphan->GetSize(), 0);
    delete orphan;
    delete closed;
}

// Loads through a mount, over sizes around the stream's buffer, exact and
// case-folded names alike.
TEST(LocalFileSize, LoadFileReadsWholeFilesOfEverySize)
{
    zztest::TempFolder folder;
    const size_t sizes[] = {0, 1, BUFSIZ - 1, BUFSIZ, BUFSIZ + 1, 3 * BUFSIZ + 7, 1 << 20};
    FileSystem fs;
    fs.Mount(new CFile(folder.Path().c_str()), "@d/");
    for (size_t size : sizes)
    {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i)
            content[i] = char(i * 131 + size);
        const std::string name = "Data" + std::to_string(size) + ".bin";
        folder.Write(name, content);
        for (const std::string& path : {"@d/" + name, "@d/data" + std::to_string(size) + ".BIN"})
        {
            nArray<char> data;
            ASSERT_TRUE(fs.LoadFile(data, path.c_str(), true)) << path;
            ASSERT_EQ(data.GetCount(), size) << path;
            EXPECT_TRUE(size == 0 || std::string(data.GetData(), size) == content) << path;
        }
    }
    nArray<char> data;
    EXPECT_FALSE(fs.LoadFile(data, "@d/missing.bin", false));
    EXPECT_FALSE(fs.LoadFile(data, "@d/../escape.bin", false));
}
