// Whole-file loads into arrays that are not zero-filled first: what a read
// does not reach must still never show uninitialised memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "FileSystemTestSupport.h"
#include "core/nArray.h"
#include "core/nSharedPtr.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"

using namespace Bv::IO;
using zztest::Put;

namespace {

// A memory driver whose reads stop early, as a file shrinking between its
// size query and the read does.
class ShortReadMemory : public Memory
{
public:
    int32_t Read(Handle* handle, void* buffer, int32_t size) override
    {
        if (failRead)
            return -1;
        return Memory::Read(handle, buffer, size > delivered ? delivered : size);
    }
    int32_t delivered = 0x7fffffff;
    bool failRead = false;
};

// Leaves a freed block of `size` bytes full of 0xab, so that the next
// allocation of that size most likely gets dirty memory back.
void DirtyTheHeap(size_t size)
{
    std::unique_ptr<char[]> block(new char[size]);
    std::memset(block.get(), 0xab, size);
    volatile char sink = block[size / 2];
    (void)sink;
}

// Trivially default-constructible but not trivially copyable: the array
// still value-initialises (zeroes) it.
struct Counted
{
    Counted() = default;
    Counted(const Counted& other) : value(other.value) {}
    Counted& operator=(const Counted& other)
    {
        value = other.value;
        return *this;
    }
    int value;
};

} // namespace

TEST(FileSystemLoad, ShortReadsFailAndZeroWhatWasNotRead)
{
    FileSystem fs;
    nSharedPtr<ShortReadMemory> memory(new ShortReadMemory());
    ASSERT_TRUE(fs.Mount(memory, "@m/"));
    const std::string content(4000, 'x');
    Put(memory, "f", content);

    struct Case
    {
        int32_t delivered;
        bool failRead;
    };
    const Case cases[] = {{1000, false}, {0, false}, {3999, false}, {0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("delivered " + std::to_string(c.delivered) + (c.failRead ? ", read error" : ""));
        memory->delivered = c.delivered;
        memory->failRead = c.failRead;
        DirtyTheHeap(content.size());
        nArray<char> data;
        EXPECT_FALSE(fs.LoadFile(data, "@m/f", false));
        ASSERT_EQ(data.GetCount(), content.size());
        const int32_t got = c.failRead ? 0 : c.delivered;
        EXPECT_EQ(std::string(data.GetData(), size_t(got)), content.substr(0, size_t(got)));
        EXPECT_EQ(std::string(data.GetData() + got, content.size() - size_t(got)),
                  std::string(content.size() - size_t(got), '\0'));
    }

    // A full read into fresh and into reused arrays of every size.
    memory->delivered = 0x7fffffff;
    memory->failRead = false;
    nArray<char> data(3);
    for (size_t size : {size_t(4000), size_t(4000), size_t(17), size_t(0), size_t(5)})
    {
        const std::string text(size, char('a' + size % 26));
        Put(memory, "g", text);
        DirtyTheHeap(size + 1);
        ASSERT_TRUE(fs.LoadFile(data, "@m/g", false));
        ASSERT_EQ(data.GetCount(), size);
        EXPECT_EQ(std::string(data.GetData() ? data.GetData() : "", data.GetCount()), text);
    }
}

TEST(FileSystemLoad, ResizeForOverwriteKeepsTheArrayRules)
{
    nArray<char> bytes(4);
    std::memcpy(bytes.GetData(), "abcd", 4);
    // Same count: the block and its content stay.
    char* before = bytes.GetData();
    ASSERT_TRUE(bytes.ResizeForOverwrite(4));
    EXPECT_EQ(bytes.GetData(), before);
    EXPECT_EQ(std::memcmp(bytes.GetData(), "abcd", 4), 0);
    ASSERT_TRUE(bytes.ResizeForOverwrite(9));
    EXPECT_EQ(bytes.GetCount(), 9u);
    EXPECT_NE(bytes.GetData(), nullptr);
    ASSERT_TRUE(bytes.ResizeForOverwrite(0));
    EXPECT_EQ(bytes.GetCount(), 0u);
    EXPECT_EQ(bytes.GetData(), nullptr);
    // Too large for the array's 32-bit byte size: fails, leaves it empty.
    nArray<uint64_t> wide;
    EXPECT_FALSE(wide.ResizeForOverwrite(0x80000000u));
    EXPECT_EQ(wide.GetCount(), 0u);

    // Other element types keep the zero-fill.
    DirtyTheHeap(64 * sizeof(Counted) + 8);
    nArray<Counted> elements;
    ASSERT_TRUE(elements.ResizeForOverwrite(64));
    for (const Counted& e : elements)
        EXPECT_EQ(e.value, 0);
}
