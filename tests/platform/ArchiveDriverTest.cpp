/*
 * Mounts an in-memory archive built by ArchiveBytes under "@core/" and checks, both through the
 * file system and through the Archive driver directly, that entries read back byte for byte and
 * that writing and deleting are refused. MountedArchive stores the archive bytes with
 * MemoryFiles::Put before it constructs the driver, because the driver opens its archive through
 * that same file system. Parameterised cases trace how Seek clamps on the ten-byte entry. The
 * other tests cover null handles, little-endian typed reads and writes, an archive that cannot be
 * opened, handles kept after unmount, and a driver mounted with no prefix.
 */
#include <gtest/gtest.h>

#include <string>

#include "ArchiveTestSupport.h"
#include "FileSystemTestSupport.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"

using Bv::IO::Archive;
using Bv::IO::Handle;
using zztest::ArchiveBytes;
using zztest::MemoryFiles;

namespace {

// "ten" holds 10 bytes, "z" is compressed, "e" is empty.
struct MountedArchive : MemoryFiles
{
    // The bytes are stored first because the Archive constructor reads "@mem/a.bva" through fs.
    // Reversing these steps would leave the driver unconnected, as
    // UnreadableArchiveLeavesAnEmptyDriver shows.
    MountedArchive()
    {
        Put("a.bva", ArchiveBytes()
                         .Text("CRAN")
                         .RawEntry("ten", "0123456789")
                         .ZlibEntry("z", std::string(1000, 'q') + "end")
                         .RawEntry("e", "")
                         .bytes);
        driver = new Archive("@mem/a.bva", &fs);
        fs.Mount(driver, "@core/");
    }
    // A raw pointer kept for calling driver methods directly. HandlesOutliveTheirDriverInertly
    // shows that unmounting destroys the driver, so this pointer must not be used after
    // UnmountPrefix.
    Archive* driver;
};

} // namespace

TEST(ArchiveDriver, ServesEntriesReadOnly)
{
    MountedArchive files;
    ASSERT_TRUE(files.driver->IsConnected());
    EXPECT_EQ(files.driver->GetCapabilities(), 11);
    EXPECT_EQ(files.Get("@core/ten"), "0123456789");
    EXPECT_EQ(files.Get("@core/z"), std::string(1000, 'q') + "end");
    EXPECT_EQ(files.Get("@core/e"), "");
    EXPECT_EQ(files.Get("@core/TEN"), "<missing>"); // names are exact
    // Writing is refused at both levels. The file system returns no handle for OpenWrite, the
    // driver returns none for mode value 3, and Delete leaves the entry unchanged.
    EXPECT_EQ(files.fs.Open("@core/ten", Bv::IO::OpenWrite), nullptr);
    EXPECT_EQ(files.driver->Open("ten", Bv::IO::OpenMode(3)), nullptr);
    EXPECT_FALSE(files.fs.Delete("@core/ten"));
    EXPECT_EQ(files.Get("@core/ten"), "0123456789");

    Handle* handle = files.fs.Open("@core/ten", Bv::IO::OpenRead);
    ASSERT_NE(handle, nullptr);
    // Even through a handle opened for reading, Write takes no bytes: it reports 0 and the size
    // stays 10.
    EXPECT_EQ(handle->Write("x", 1), 0);
    EXPECT_EQ(handle->GetSize(), 10);
    delete handle;
}

struct SeekCase
{
    int32_t start;
    int32_t offset;
    Bv::IO::SeekOrigin origin;
    int32_t expected;
};

class ArchiveDriverSeek : public ::testing::TestWithParam<SeekCase>
{
};

// Seeks to c.start first so that SeekCurrent cases have a known base. Then the returned position,
// Tell, the count left to Read and IsAtEnd must all agree. For {3, -1, SeekEnd}: 10 - 1 = 9, so
// only "9" is left to read.
TEST_P(ArchiveDriverSeek, ClampsToTheEntryAndReturnsThePosition)
{
    const SeekCase& c = GetParam();
    MountedArchive files;
    Handle* handle = files.fs.Open("@core/ten", Bv::IO::OpenRead);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->Seek(c.start, Bv::IO::SeekSet), c.start);
    EXPECT_EQ(handle->Seek(c.offset, c.origin), c.expected);
    EXPECT_EQ(handle->Tell(), c.expected);
    char rest[16] = {};
    // The 16-byte buffer is larger than the entry, so Read returns only what remains after the
    // seek.
    EXPECT_EQ(handle->Read(rest, sizeof(rest)), 10 - c.expected);
    EXPECT_EQ(std::string(rest), std::string("0123456789").substr(size_t(c.expected)));
    EXPECT_TRUE(handle->IsAtEnd());
    delete handle;
}

// Results are clamped to 0..10. {0, 40, SeekSet} stops at 10, {3, -9, SeekCurrent} computes -6 and
// stops at 0, and the unknown origin 7 leaves the position at 3.
INSTANTIATE_TEST_SUITE_P(
    Origins, ArchiveDriverSeek,
    ::testing::Values(SeekCase{0, 4, Bv::IO::SeekSet, 4}, SeekCase{0, -4, Bv::IO::SeekSet, 0},
                      SeekCase{0, 40, Bv::IO::SeekSet, 10}, SeekCase{3, 2, Bv::IO::SeekCurrent, 5},
                      SeekCase{3, -9, Bv::IO::SeekCurrent, 0}, SeekCase{3, 9, Bv::IO::SeekCurrent, 10},
                      SeekCase{3, -1, Bv::IO::SeekEnd, 9}, SeekCase{3, 0, Bv::IO::SeekEnd, 10},
                      SeekCase{3, 1, Bv::IO::SeekEnd, 10}, SeekCase{3, -40, Bv::IO::SeekEnd, 0},
                      SeekCase{3, 1, Bv::IO::SeekOrigin(7), 3}));

TEST(ArchiveDriver, NullHandlesAndTypedReads)
{
    MountedArchive files;
    // With a null handle, driver calls fail with -1 for positions and 0 bytes for reads.
    EXPECT_EQ(files.driver->Tell(nullptr), -1);
    EXPECT_EQ(files.driver->Seek(nullptr, 0, Bv::IO::SeekSet), -1);
    EXPECT_EQ(files.driver->Read(nullptr, nullptr, 4), 0);

    files.Put("typed.bin", ArchiveBytes().U32(0x11223344).U8(0xAB).bytes);
    Handle* handle = files.fs.Open("@mem/typed.bin", Bv::IO::OpenRead);
    ASSERT_NE(handle, nullptr);
    // ReadU32 reads little-endian. The written bytes below confirm the order: 0xA1B2C3D4 lands as
    // D4 C3 B2 A1.
    EXPECT_EQ(Bv::IO::ReadU32(handle), 0x11223344u);
    EXPECT_EQ(Bv::IO::ReadU8(handle), 0xAB);
    EXPECT_EQ(Bv::IO::ReadU8(handle), 0); // nothing left
    delete handle;

    Handle* out = files.fs.Open("@mem/written.bin", Bv::IO::OpenWrite);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(Bv::IO::WriteU32(out, 0xA1B2C3D4));
    delete out;
    EXPECT_EQ(files.Get("@mem/written.bin"), "\xD4\xC3\xB2\xA1");
    EXPECT_FALSE(Bv::IO::WriteU32(nullptr, 1));
}

TEST(ArchiveDriver, UnreadableArchiveLeavesAnEmptyDriver)
{
    CapturedLog log;
    MemoryFiles files;
    Archive* driver = new Archive("@mem/absent.bva", &files.fs);
    // Mount succeeds even though the archive is absent. The failure shows only in IsConnected, in
    // two log lines and in an empty namespace.
    ASSERT_TRUE(files.fs.Mount(driver, "@core/"));
    EXPECT_FALSE(driver->IsConnected());
    EXPECT_TRUE(log.HasLine("[!] Failed to open archive '@mem/absent.bva'.\n"));
    EXPECT_TRUE(log.HasLine("[!] Failed to connect filesystem to archive '@mem/absent.bva'.\n"));
    EXPECT_FALSE(files.fs.Exists("@core/anything"));
}

TEST(ArchiveDriver, HandlesOutliveTheirDriverInertly)
{
    MountedArchive files;
    Handle* handle = files.fs.Open("@core/ten", Bv::IO::OpenRead);
    ASSERT_NE(handle, nullptr);
    files.fs.UnmountPrefix("@core/"); // the last reference: the driver is destroyed
    char byte = 0;
    // Once the driver is gone, the handle still answers: no bytes, size 0, at end. It must still
    // be deleted.
    EXPECT_EQ(handle->Read(&byte, 1), 0);
    EXPECT_EQ(handle->GetSize(), 0);
    EXPECT_TRUE(handle->IsAtEnd());
    delete handle;
}

TEST(ArchiveDriver, RootArchiveAnswersWholePaths)
{
    // A session's archive is mounted as a root driver: it sees the whole path.
    MemoryFiles files;
    files.Put("s.bva", ArchiveBytes().Text("CRAN").RawEntry("scene.nms", "<Scene>").bytes);
    // A null prefix mounts the driver at the root, so "scene.nms" is looked up as given, with no
    // prefix stripped.
    ASSERT_TRUE(files.fs.Mount(new Archive("@mem/s.bva", &files.fs), nullptr));
    EXPECT_EQ(files.Get("scene.nms"), "<Scene>");
    EXPECT_EQ(files.Get("other.nms"), "<missing>");
}
