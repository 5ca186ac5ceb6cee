// The contract every driver keeps (open, read, write, seek, size, delete, a
// handle outliving its driver), run against each driver, then what is
// particular to the local, memory and cache drivers.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "../support/RunBounded.h"
#include "FileSystemTestSupport.h"
#include "core/nSharedPtr.h"
#include "platform/io/CFile.h"
#include "platform/io/Cache.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"

using namespace Bv::IO;

namespace {

// Reads from the handle's current position until Read returns zero or less. A 25-byte file takes
// reads of 7, 7, 7 and 4 bytes, then a final 0.
std::string ReadAll(Handle* handle)
{
    std::string out;
    char buffer[7]; // small on purpose: several reads per file
    for (;;)
    {
        int32_t got = handle->Read(buffer, sizeof(buffer));
        if (got <= 0)
            break;
        out.append(buffer, size_t(got));
    }
    return out;
}

// True only if every byte was written and Commit succeeded. Commit is placed before && so it runs
// even after a short write, and the delete then closes the handle.
bool WriteFile(Base* driver, const char* path, const std::string& content)
{
    Handle* handle = driver->Open(path, OpenWrite);
    if (!handle)
        return false;
    bool ok = handle->Write(content.data(), int32_t(content.size())) == int32_t(content.size());
    ok = handle->Commit() && ok;
    delete handle;
    return ok;
}

// name labels the test instance and its printout. make builds a fresh driver and receives the
// per-test folder, which only the local-backed kinds use.
struct DriverKind
{
    const char* name;
    std::function<Base*(const zztest::TempFolder&)> make;
};

// Cache takes the driver it wraps as its constructor argument; it is wrapped around both Memory
// and CFile, so caching is checked over each backend.
const DriverKind kDrivers[] = {
    {"Local", [](const zztest::TempFolder& folder) -> Base* { return new CFile(folder.Path().c_str()); }},
    {"Memory", [](const zztest::TempFolder&) -> Base* { return new Memory(); }},
    {"CacheOverMemory", [](const zztest::TempFolder&) -> Base* { return new Cache(new Memory()); }},
    {"CacheOverLocal",
     [](const zztest::TempFolder& folder) -> Base* { return new Cache(new CFile(folder.Path().c_str())); }},
};

// gtest calls this to print a parameter in failure messages, showing the kind's name instead of
// raw bytes.
void PrintTo(const DriverKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// driver is declared after folder, so it is destroyed first, while the folder it may be rooted in
// still exists.
class DriverContract : public ::testing::TestWithParam<DriverKind>
{
protected:
    // Each test gets a new driver held by nSharedPtr, so a test can drop the last reference
    // itself.
    void SetUp() override { driver = GetParam().make(folder); }

    zztest::TempFolder folder;
    nSharedPtr<Base> driver;
};

TEST_P(DriverContract, WrittenBytesReadBackWithSizeAndEnd)
{
    // The explicit length keeps the bytes after the embedded NUL, so a driver that stopped at NUL
    // would fail the comparison.
    const std::string content("The quick brown fox\0jumps", 25);
    ASSERT_TRUE(WriteFile(driver, "fox.bin", content));
    Handle* handle = driver->Open("fox.bin", OpenRead);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetSize(), 25);
    EXPECT_FALSE(handle->IsAtEnd());
    EXPECT_EQ(ReadAll(handle), content);
    EXPECT_TRUE(handle->IsAtEnd());
    EXPECT_EQ(handle->Tell(), 25);
    delete handle;

    // LoadFile reads the whole file in one call without any handle.
    nArray<char> whole;
    ASSERT_TRUE(driver->LoadFile("fox.bin", whole));
    EXPECT_EQ(std::string(whole.GetData(), whole.GetCount()), content);
}

TEST_P(DriverContract, SeekAndTellFollowEachOrigin)
{
    ASSERT_TRUE(WriteFile(driver, "digits", "0123456789"));
    Handle* handle = driver->Open("digits", OpenRead);
    ASSERT_NE(handle, nullptr);
    struct Step
    {
        int32_t offset;
        SeekOrigin origin;
        int32_t position;
        char next;
    };
    // From the end means size + offset on every driver.
    const Step steps[] = {
        {3, SeekSet, 3, '3'},     {2, SeekCurrent, 6, '6'}, {-4, SeekEnd, 6, '6'},
        {-1, SeekCurrent, 6, '6'}, {0, SeekSet, 0, '0'},     {-10, SeekEnd, 0, '0'},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "offset " << step.offset << " origin " << step.origin);
        EXPECT_EQ(handle->Seek(step.offset, step.origin), 0);
        EXPECT_EQ(handle->Tell(), step.position);
        char c = 0;
        ASSERT_EQ(handle->Read(&c, 1), 1);
        EXPECT_EQ(c, step.next);
    }
    // At the end a read gives 0 bytes, and Rewind returns 0 and goes back to the start.
    handle->Seek(0, SeekEnd);
    EXPECT_EQ(handle->Tell(), 10);
    char c;
    EXPECT_EQ(handle->Read(&c, 1), 0);
    EXPECT_EQ(handle->Rewind(), 0);
    EXPECT_EQ(handle->Tell(), 0);
    delete handle;
}

TEST_P(DriverContract, MissingFilesAndWrongDirectionsGiveNothing)
{
    EXPECT_EQ(driver->Open("missing.txt", OpenRead), nullptr);
    EXPECT_FALSE(driver->Delete("missing.txt"));
    ASSERT_TRUE(WriteFile(driver, "a.txt", "abc"));

    Handle* reader = driver->Open("a.txt", OpenRead);
    ASSERT_NE(reader, nullptr);
    // A read-mode handle accepts no bytes; reopening shows the content still "abc".
    EXPECT_EQ(reader->Write("zz", 2), 0);
    delete reader;
    // The temporary unique_ptr closes the handle at the end of this statement.
    EXPECT_EQ(ReadAll(std::unique_ptr<Handle>(driver->Open("a.txt", OpenRead)).get()), "abc");

    // Null handles are refused by the driver itself.
    EXPECT_EQ(driver->Tell(nullptr), -1);
    // Seek on a null handle fails with -1 like Tell, while Read and Write report 0 bytes.
    EXPECT_EQ(driver->Seek(nullptr, 0, SeekSet), -1);
    char c;
    EXPECT_EQ(driver->Read(nullptr, &c, 1), 0);
    EXPECT_EQ(driver->Write(nullptr, "x", 1), 0);
}

TEST_P(DriverContract, RewritingShorterLeavesNoStaleTail)
{
    ASSERT_TRUE(WriteFile(driver, "notes", "hello world"));
    // Opening for write discards the old content, so the size is 3, not 11.
    ASSERT_TRUE(WriteFile(driver, "notes", "abc"));
    std::unique_ptr<Handle> handle(driver->Open("notes", OpenRead));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetSize(), 3);
    EXPECT_EQ(ReadAll(handle.get()), "abc");
}

TEST_P(DriverContract, DeleteRemovesTheFile)
{
    ASSERT_TRUE(WriteFile(driver, "gone", "x"));
    EXPECT_TRUE(driver->Delete("gone"));
    EXPECT_EQ(driver->Open("gone", OpenRead), nullptr);
    // A second delete of the same name fails.
    EXPECT_FALSE(driver->Delete("gone"));
}

TEST_P(DriverContract, HandleTurnsInertWhenItsDriverIsDestroyed)
{
    ASSERT_TRUE(WriteFile(driver, "keep", "0123456789"));
    Handle* handle = driver->Open("keep", OpenRead);
    ASSERT_NE(handle, nullptr);
    char c;
    ASSERT_EQ(handle->Read(&c, 1), 1);
    // From here every call on the handle is expected to return a neutral value: 0 bytes, size 0,
    // position 0, at end.
    driver = nullptr; // last reference: the driver is destroyed
    EXPECT_FALSE(handle->IsDriverAlive());
    EXPECT_EQ(handle->GetDriver(), nullptr);
    EXPECT_EQ(handle->Read(&c, 1), 0);
    EXPECT_EQ(handle->GetSize(), 0);
    EXPECT_EQ(handle->Tell(), 0);
    EXPECT_EQ(handle->Seek(0, SeekSet), 0);
    EXPECT_TRUE(handle->IsAtEnd());
    EXPECT_EQ(handle->Write("x", 1), 0);
    delete handle; // closes nothing on the dead driver
}

// The name lambda puts each kind's name in the test names, e.g.
// EveryDriver/DriverContract.SeekAndTellFollowEachOrigin/Local.
INSTANTIATE_TEST_SUITE_P(EveryDriver, DriverContract, ::testing::ValuesIn(kDrivers),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Local driver ----

TEST(DriverLocal, PathsClimbingOutOfTheRootAreRefused)
{
    zztest::TempFolder outer;
    outer.Write("secret.txt", "outside");
    outer.Write("root/inside.txt", "inside");
    outer.Write("root/a/b.txt", "b");
    // The driver is rooted at outer/root, with secret.txt lying beside that root.
    nSharedPtr<Base> driver(new CFile((outer / "root").c_str()));

    // Forward and back slashes, leading slashes and "." segments are mixed so each way of climbing
    // above the root is tried.
    const char* refused[] = {"../secret.txt", "a/../../secret.txt", "..\\secret.txt", "/../secret.txt",
                             "a/b/../../../secret.txt", "./../secret.txt", "a\\..\\..\\secret.txt", ".."};
    for (const char* path : refused)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(driver->Open(path, OpenRead), nullptr);
        EXPECT_EQ(driver->Open(path, OpenWrite), nullptr);
        EXPECT_FALSE(driver->Delete(path));
        nString native;
        // A refused path also gives no native path.
        EXPECT_TRUE(driver->ToNativePath(native, path).IsTextEmpty());
    }
    EXPECT_EQ(outer.Read("secret.txt"), "outside");
    EXPECT_EQ(outer.CountEntries(), 2u); // nothing was created beside the root

    // Dots and absolute-looking paths that stay inside are served from the root.
    const char* inside[] = {"inside.txt", "/inside.txt", "a/../inside.txt", "./inside.txt", "a\\..\\inside.txt",
                            "//inside.txt"};
    for (const char* path : inside)
    {
        SCOPED_TRACE(path);
        std::unique_ptr<Handle> handle(driver->Open(path, OpenRead));
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(ReadAll(handle.get()), "inside");
    }
    // Folders are not files.
    EXPECT_EQ(driver->Open("a", OpenRead), nullptr);
    // An empty path names the root folder, which is not a file either.
    EXPECT_EQ(driver->Open("", OpenRead), nullptr);
}

// Only regular files open for reading, and finding out never blocks: a FIFO
// would hold the open until some writer came, and with it the load and the
// quit. Special files are refused with a line; folders stay quiet, being
// probed as paths.
TEST(DriverLocal, OnlyRegularFilesOpenAndNoneBlocks)
{
    zztest::TempFolder folder;
    folder.Write("models/plain.geo", "geometry");
    // Without a writer on the other end, a blocking open of this FIFO would wait.
    ASSERT_EQ(mkfifo((folder / "models/pipe.geo").c_str(), 0600), 0) << std::strerror(errno);
    nSharedPtr<Base> rooted(new CFile(folder.Path().c_str()));
    // With no root, "/dev/null" is taken as an absolute path.
    nSharedPtr<Base> unrooted(new CFile());
    struct Case
    {
        const char* name;
        Base* driver;
        const char* path;
        bool opens;
        bool refusalLine;
    };
    // The mixed-case name shows that the FIFO is still refused when found by case folding, and the
    // folder row expects neither a handle nor a line.
    const Case cases[] = {
        {"regular file", rooted.Get(), "models/plain.geo", true, false},
        {"FIFO", rooted.Get(), "models/pipe.geo", false, true},
        {"FIFO by a name of another case", rooted.Get(), "Models/PIPE.geo", false, true},
        {"character device", unrooted.Get(), "/dev/null", false, true},
        {"folder", rooted.Get(), "models", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so each case has its own capture.
        CapturedLog log;
        std::unique_ptr<Handle> handle;
        RunBounded(c.name, [&] { handle.reset(c.driver->Open(c.path, OpenRead)); });
        EXPECT_EQ(handle != nullptr, c.opens);
        // The refusal line quotes the path as the caller gave it.
        const std::string line = std::string("[*] Failed to open '") + c.path + "': not a regular file.\n";
        EXPECT_EQ(log.HasLine(line), c.refusalLine) << log.All();
        if (handle)
        {
            EXPECT_EQ(ReadAll(handle.get()), "geometry");
        }
    }
}

TEST(DriverLocal, MissingExactNamesAreFoundIgnoringCase)
{
    zztest::TempFolder folder;
    folder.Write("Data/Textures/Wall.TGA", "wall");
    folder.Write("Data/x.txt", "lower");
    // x.txt and X.txt live side by side, so the exact-name rule can be checked.
    folder.Write("Data/X.txt", "upper");
    nSharedPtr<Base> driver(new CFile(folder.Path().c_str()));

    struct Case
    {
        const char* path;
        const char* content; // null: not found
    };
    // Each path component is matched ignoring case, and backslashes act as separators. An exact
    // match wins over a folded one, and no near name such as "wal.tga" is accepted.
    const Case cases[] = {
        {"Data/Textures/Wall.TGA", "wall"},
        {"data/textures/wall.tga", "wall"},
        {"DATA\\TEXTURES\\WALL.tga", "wall"},
        {"Data/X.txt", "upper"}, // an exact name wins over folded ones
        {"Data/x.txt", "lower"},
        {"data/textures/wall.png", nullptr},
        {"data/textures/wal.tga", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::unique_ptr<Handle> handle(driver->Open(c.path, OpenRead));
        if (!c.content)
        {
            EXPECT_EQ(handle, nullptr);
            continue;
        }
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(ReadAll(handle.get()), c.content);
    }

    // Writing follows the existing folders and replaces an existing file of
    // another case instead of creating a near-twin.
    ASSERT_TRUE(WriteFile(driver, "DATA/textures/WALL.tga", "new wall"));
    EXPECT_EQ(folder.Read("Data/Textures/Wall.TGA"), "new wall");
    EXPECT_EQ(folder.CountEntries("Data/Textures"), 1u);
    // A new file takes the existing folders' spelling and keeps its own name as given.
    ASSERT_TRUE(WriteFile(driver, "data/textures/fresh.txt", "fresh"));
    EXPECT_EQ(folder.Read("Data/Textures/fresh.txt"), "fresh");
    // Folders are not created on write, so a missing one fails the open.
    EXPECT_EQ(driver->Open("data/nofolder/f.txt", OpenWrite), nullptr);
    EXPECT_TRUE(driver->Delete("data/TEXTURES/FRESH.TXT"));
    EXPECT_FALSE(folder.Exists("Data/Textures/fresh.txt"));
}

TEST(DriverLocal, NativePathsMapThroughTheRoot)
{
    // A backslashed root still joins with "/" to a relative path.
    nSharedPtr<CFile> driver(new CFile("C:\\data"));
    nString out;
    EXPECT_STREQ(driver->ToNativePath(out, "a/b.txt").GetText(), "C:/data/a/b.txt");

    struct Case
    {
        const char* native;
        const char* expected;
    };
    // FromNativePath strips the root only at a folder boundary and ignores case: "C:/database"
    // shares the text "C:/data" but stays unchanged, as does another drive.
    const Case cases[] = {
        {"c:/DATA/a/b.txt", "/a/b.txt"}, // the root's case is ignored, the "/" stays
        {"C:\\data\\a.txt", "/a.txt"},
        {"C:/database/a.txt", "C:/database/a.txt"}, // not inside the root folder
        {"D:/data/a.txt", "D:/data/a.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.native);
        EXPECT_STREQ(driver->FromNativePath(out, c.native).GetText(), c.expected);
    }
}

TEST(DriverLocal, UnrootedDriverTakesPathsAsGiven)
{
    zztest::TempFolder folder;
    folder.Write("f.txt", "plain");
    // With no root, absolute paths go straight through, and Delete still folds case to find f.txt.
    nSharedPtr<Base> driver(new CFile(nullptr));
    std::unique_ptr<Handle> handle(driver->Open((folder / "f.txt").c_str(), OpenRead));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadAll(handle.get()), "plain");
    EXPECT_TRUE(driver->Delete((folder / "F.TXT").c_str()));
    EXPECT_FALSE(folder.Exists("f.txt"));
}

TEST(DriverLocal, FailedSaveKeepsThePreviousFile)
{
    zztest::TempFolder folder;
    folder.Write("config.cfg", "old content");
    FileSystem fs;
    ASSERT_TRUE(fs.Mount(new CFile(folder.Path().c_str()), "@config/"));

    // Writes beyond this size fail with EFBIG, as on a full disk.
    struct rlimit saved;
    // The current limit is kept for restoring. SIGXFSZ is ignored so that passing the limit gives
    // a failed write instead of killing the process.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 4096 bytes, far below the 200000-byte save.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    nArray<char> big(200000);
    std::memset(big.GetData(), 'x', big.GetCount());
    CapturedLog log;
    bool saved200k = fs.SaveFile(big, "@config/config.cfg");
    // Limit and handler are restored before the checks, so none of them runs with the lowered
    // limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved200k);
    EXPECT_EQ(folder.Read("config.cfg"), "old content");
    EXPECT_EQ(folder.CountEntries(), 1u); // no temporary file left behind

    // With the limit back, a small save replaces the file in place.
    nArray<char> small3(3);
    std::memcpy(small3.GetData(), "new", 3);
    EXPECT_TRUE(fs.SaveFile(small3, "@config/config.cfg"));
    EXPECT_EQ(folder.Read("config.cfg"), "new");
    EXPECT_EQ(folder.CountEntries(), 1u);
}

TEST(DriverLocal, ContentIsReplacedOnlyWhenTheWriterCloses)
{
    zztest::TempFolder folder;
    folder.Write("f.txt", "before");
    nSharedPtr<Base> driver(new CFile(folder.Path().c_str()));
    Handle* writer = driver->Open("f.txt", OpenWrite);
    ASSERT_NE(writer, nullptr);
    // WriteText chains on the handle, and the null text adds nothing, giving "after".
    writer->WriteText("af").WriteText(nullptr).WriteText("ter");
    // Until the writer is deleted, the file on disk keeps its old content.
    EXPECT_EQ(folder.Read("f.txt"), "before");
    delete writer;
    EXPECT_EQ(folder.Read("f.txt"), "after");

    // A writer whose driver died still finishes its own file.
    writer = driver->Open("g.txt", OpenWrite);
    ASSERT_NE(writer, nullptr);
    writer->WriteText("kept");
    driver = nullptr;
    delete writer;
    EXPECT_EQ(folder.Read("g.txt"), "kept");
    // Only f.txt and g.txt remain, with no temporary file.
    EXPECT_EQ(folder.CountEntries(), 2u);
}

// What each flush to the disk saw: whether it was the folder, the size of
// the flushed file, and the target's content at that moment.
struct SyncCall
{
    bool folder;
    int64_t size;
    std::string target;
};
// RecordingSync is installed as a plain function pointer and cannot capture, so its settings and
// records live in these globals.
std::vector<SyncCall> g_syncCalls;
std::string g_syncTarget;
bool g_failFileSync = false;
bool g_failFolderSync = false;

// fstat tells a folder from a file and gives the flushed size. The target is read through its path
// to see what a reader would find at that moment. A failure, when injected, is set after
// recording, so the failing call is still counted.
int RecordingSync(int descriptor)
{
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        return -1;
    std::string target;
    if (FILE* f = std::fopen(g_syncTarget.c_str(), "rb"))
    {
        char buffer[256];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            target.append(buffer, got);
        std::fclose(f);
    }
    const bool folder = S_ISDIR(info.st_mode);
    g_syncCalls.push_back({folder, int64_t(info.st_size), target});
    if (folder ? g_failFolderSync : g_failFileSync)
    {
        errno = EIO;
        return -1;
    }
    return 0;
}

TEST(DriverLocal, SavedBytesReachTheDiskBeforeTheyReplaceTheOldFile)
{
    struct Case
    {
        const char* name;
        const char* old; // null: no previous file
        bool failFile;
        bool failFolder;
        bool saved;
    };
    // A failed folder flush still counts as saved because it comes after the rename, while a
    // failed file flush stops the save before the rename.
    const Case cases[] = {
        {"replaces", "old content", false, false, true},
        {"creates", nullptr, false, false, true},
        {"file flush fails", "old content", true, false, false},
        {"file flush fails on a new file", nullptr, true, false, false},
        {"folder flush fails", "old content", false, true, true},
    };
    struct Restore
    {
        // Installs RecordingSync for the whole test, and the destructor puts back the previous
        // function even when an ASSERT leaves early.
        CFile::SyncFunction previous = CFile::SetSyncFunction(&RecordingSync);
        ~Restore() { CFile::SetSyncFunction(previous); }
    } restore;
    const std::string fresh = "the new content";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no file carries over.
        zztest::TempFolder folder;
        if (c.old)
            folder.Write("save.cfg", c.old);
        FileSystem fs;
        ASSERT_TRUE(fs.Mount(new CFile(folder.Path().c_str()), "@config/"));
        nArray<char> data(uint32_t(fresh.size()));
        std::memcpy(data.GetData(), fresh.data(), fresh.size());
        // Records and failure switches are reset per case, and the target path is where
        // RecordingSync looks.
        g_syncCalls.clear();
        g_syncTarget = folder / "save.cfg";
        g_failFileSync = c.failFile;
        g_failFolderSync = c.failFolder;
        CapturedLog log;

        EXPECT_EQ(fs.SaveFile(data, "@config/save.cfg"), c.saved);

        const std::string before = c.old ? c.old : "";
        if (c.saved)
            EXPECT_EQ(folder.Read("save.cfg"), fresh);
        else if (c.old)
            EXPECT_EQ(folder.Read("save.cfg"), c.old);
        else
            EXPECT_FALSE(folder.Exists("save.cfg"));
        // One file if the save succeeded or an old one survived, else none.
        EXPECT_EQ(folder.CountEntries(), c.saved || c.old ? 1u : 0u); // no temporary file left
        // The new bytes were flushed while the target still held the old ones;
        // the folder follows only after the rename.
        ASSERT_EQ(g_syncCalls.size(), c.saved ? 2u : 1u);
        EXPECT_FALSE(g_syncCalls[0].folder);
        // The first flush is of the new 15-byte file, while the target still holds the old bytes,
        // or reads as empty when it does not exist yet.
        EXPECT_EQ(g_syncCalls[0].size, int64_t(fresh.size()));
        EXPECT_EQ(g_syncCalls[0].target, before);
        if (c.saved)
        {
            EXPECT_TRUE(g_syncCalls[1].folder);
            // The folder flush sees the target already holding the new content.
            EXPECT_EQ(g_syncCalls[1].target, fresh);
        }
    }
}

// ---- Memory driver ----

TEST(DriverMemory, CapacityStartsWithSlackThenGrowsGeometrically)
{
    nSharedPtr<Memory> memory(new Memory());
    Handle* handle = memory->Open("f", OpenWrite);
    ASSERT_EQ(handle->Write("0123456789", 10), 10);
    MemoryFile* file = memory->FindFile("f");
    ASSERT_NE(file, nullptr);
    // 266 for 10 written bytes shows the slack given on the first write.
    EXPECT_EQ(file->GetCapacity(), 266u);
    EXPECT_EQ(file->GetSize(), 10);

    // Counts capacity changes over 200000 one-byte writes. Growth by doubling from 266 passes
    // 200010 after 10 steps (266 × 1024 = 272384), well within 12.
    int growths = 0;
    uint32_t capacity = file->GetCapacity();
    for (int i = 0; i < 200000; ++i)
    {
        ASSERT_EQ(handle->Write("z", 1), 1);
        if (file->GetCapacity() != capacity)
        {
            ++growths;
            capacity = file->GetCapacity();
        }
    }
    EXPECT_EQ(file->GetSize(), 200010);
    EXPECT_LE(growths, 12); // a fixed step would regrow hundreds of times
    delete handle;
}

TEST(DriverMemory, SeekFromTheEndClampsToTheFile)
{
    nSharedPtr<Memory> memory(new Memory());
    ASSERT_TRUE(WriteFile(memory, "ten", "0123456789"));
    std::unique_ptr<Handle> handle(memory->Open("ten", OpenRead));
    // Targets are clamped to 0..10: 6 + 4 = 10 from the end stays 10, 50 from the start gives 10,
    // and 5 - 9 from current gives 0. The unknown origin 9 leaves 0 and still returns 0.
    const int32_t cases[][3] = {
        // offset, origin, position
        {-4, SeekEnd, 6}, {4, SeekEnd, 10}, {-40, SeekEnd, 0}, {50, SeekSet, 10}, {-3, SeekSet, 0},
        {5, SeekSet, 5},  {-9, SeekCurrent, 0}, {7, 9, 0}, // unknown origin: unchanged
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1]);
        EXPECT_EQ(handle->Seek(c[0], SeekOrigin(c[1])), 0);
        EXPECT_EQ(handle->Tell(), c[2]);
    }
}

TEST(DriverMemory, ModesAndNamesAreExact)
{
    nSharedPtr<Memory> memory(new Memory());
    // OpenMode(3) is neither read nor write, so nothing opens.
    EXPECT_EQ(memory->Open("a", OpenMode(3)), nullptr);
    ASSERT_TRUE(WriteFile(memory, "Name", "n"));
    // Memory names are case-sensitive.
    EXPECT_EQ(memory->Open("name", OpenRead), nullptr);
    std::unique_ptr<Handle> writer(memory->Open("Name", OpenWrite));
    char c;
    // A write-mode handle gives no bytes on Read.
    EXPECT_EQ(writer->Read(&c, 1), 0);
    // Values are compared raw. The cache reports its wrapped driver's value: 15 over Memory here,
    // 11 over CountingDriver below.
    EXPECT_EQ(memory->GetCapabilities(), 15);
    nSharedPtr<CFile> local(new CFile("x"));
    EXPECT_EQ(local->GetCapabilities(), 14);
    nSharedPtr<Cache> cache(new Cache(memory));
    EXPECT_EQ(cache->GetCapabilities(), 15);
}

TEST(DriverMemory, OpenHandlesKeepADeletedFileReadable)
{
    nSharedPtr<Memory> memory(new Memory());
    ASSERT_TRUE(WriteFile(memory, "shared", "payload"));
    Handle* first = memory->Open("shared", OpenRead);
    Handle* second = memory->Open("shared", OpenRead);
    // Deleting removes the name only; both open handles keep reading, and closing one does not
    // disturb the other.
    ASSERT_TRUE(memory->Delete("shared"));
    EXPECT_EQ(memory->Open("shared", OpenRead), nullptr);
    EXPECT_EQ(ReadAll(first), "payload");
    delete first;
    EXPECT_EQ(ReadAll(second), "payload");
    delete second;

    // Clearing the driver behaves the same.
    ASSERT_TRUE(WriteFile(memory, "again", "xyz"));
    Handle* third = memory->Open("again", OpenRead);
    memory->Clear();
    EXPECT_EQ(memory->GetFileCount(), 0u);
    EXPECT_EQ(ReadAll(third), "xyz");
    delete third;
}

TEST(DriverMemory, NamesStayFindableThroughCreateDeleteAndClear)
{
    nSharedPtr<Memory> memory(new Memory());
    std::map<std::string, std::string> expected;
    // Odd numbers end in ".tga" and even ones in ".TGA", so names differ only in case across the
    // set.
    auto name = [](int i) { return "maps/t_" + std::to_string(i) + (i % 2 ? ".tga" : ".TGA"); };
    for (int i = 0; i < 400; ++i)
    {
        ASSERT_TRUE(WriteFile(memory, name(i).c_str(), "first " + std::to_string(i)));
        expected[name(i)] = "first " + std::to_string(i);
    }
    // Deletes every third file, 134 of the 400, and checks that a second delete fails.
    for (int i = 0; i < 400; i += 3)
    {
        ASSERT_TRUE(memory->Delete(name(i).c_str()));
        EXPECT_FALSE(memory->Delete(name(i).c_str())) << "deleted twice: " << name(i);
        expected.erase(name(i));
    }
    // Multiples of 6 are all among the deleted ones, so 67 names come back. The map then holds 400
    // - 134 + 67 = 333 entries.
    for (int i = 0; i < 400; i += 6)
    {
        ASSERT_TRUE(WriteFile(memory, name(i).c_str(), "again " + std::to_string(i)));
        expected[name(i)] = "again " + std::to_string(i);
    }
    // Rewriting a live file keeps one file of that name.
    ASSERT_TRUE(WriteFile(memory, name(1).c_str(), "rewritten"));
    expected[name(1)] = "rewritten";

    EXPECT_EQ(memory->GetFileCount(), expected.size());
    for (int i = 0; i < 400; ++i)
    {
        SCOPED_TRACE(name(i));
        std::unique_ptr<Handle> handle(memory->Open(name(i).c_str(), OpenRead));
        auto wanted = expected.find(name(i));
        if (wanted == expected.end())
        {
            EXPECT_EQ(handle, nullptr);
            EXPECT_EQ(memory->FindFile(name(i).c_str()), nullptr);
            continue;
        }
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(ReadAll(handle.get()), wanted->second);
        // The handle refers to the same file object that FindFile returns for the name.
        EXPECT_EQ(static_cast<MemoryHandle*>(handle.get())->GetFile(), memory->FindFile(name(i).c_str()));
    }
    // Only exact names are found.
    EXPECT_EQ(memory->FindFile("maps/t_1.TGA"), nullptr);
    EXPECT_EQ(memory->FindFile("maps/t_1.tg"), nullptr);

    memory->Clear();
    EXPECT_EQ(memory->GetFileCount(), 0u);
    EXPECT_EQ(memory->FindFile(name(1).c_str()), nullptr);
    ASSERT_TRUE(WriteFile(memory, name(1).c_str(), "after clear"));
    EXPECT_EQ(memory->GetFileCount(), 1u);
    std::unique_ptr<Handle> handle(memory->Open(name(1).c_str(), OpenRead));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadAll(handle.get()), "after clear");
}

TEST(DriverMemory, NullAndEmptyNamesAreOneFile)
{
    nSharedPtr<Memory> memory(new Memory());
    EXPECT_EQ(memory->Open(nullptr, OpenRead), nullptr);
    // A null name and "" name the same file, so the second write replaces the first and the count
    // stays 1.
    ASSERT_TRUE(WriteFile(memory, nullptr, "nameless"));
    ASSERT_TRUE(WriteFile(memory, "", "empty"));
    EXPECT_EQ(memory->GetFileCount(), 1u);
    std::unique_ptr<Handle> handle(memory->Open(nullptr, OpenRead));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadAll(handle.get()), "empty");
    // Deleting by null removes the "" file.
    EXPECT_TRUE(memory->Delete(nullptr));
    EXPECT_EQ(memory->Open("", OpenRead), nullptr);
    EXPECT_EQ(memory->GetFileCount(), 0u);
}

TEST(DriverMemory, ARecreatedNameLeavesOldHandlesOnTheOldFile)
{
    nSharedPtr<Memory> memory(new Memory());
    ASSERT_TRUE(WriteFile(memory, "f", "old"));
    std::unique_ptr<Handle> old(memory->Open("f", OpenRead));
    ASSERT_TRUE(memory->Delete("f"));
    ASSERT_TRUE(WriteFile(memory, "f", "new content"));
    std::unique_ptr<Handle> fresh(memory->Open("f", OpenRead));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(ReadAll(fresh.get()), "new content");
    // The old handle still reads the deleted content, while the name refers only to the new file.
    EXPECT_EQ(ReadAll(old.get()), "old");
    EXPECT_EQ(memory->GetFileCount(), 1u);
}

// ---- Cache driver ----

// A driver over one byte block that counts what the cache asks of it.
class CountingDriver : public Base
{
public:
    // Each byte is computed from its offset, so content can be checked against the block at any
    // position.
    explicit CountingDriver(size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            bytes.push_back(char(i * 7 + i / 251));
    }
    // A handle with its own position, closed through the driver while the driver lives, which
    // counts the close.
    struct H : Handle
    {
        using Handle::Handle;
        ~H() override
        {
            if (Base* driver = GetDriver())
                driver->Close(this);
        }
        int64_t position = 0;
    };
    int32_t GetCapabilities() override { return 11; }
    // Only the path "f" opens, in any mode.
    Handle* Open(const char* path, OpenMode) override { return std::strcmp(path, "f") == 0 ? new H(this) : nullptr; }
    void Close(Handle*) override { ++closes; }
    bool Delete(const char*) override { return false; }
    int32_t Tell(Handle* h) override { return int32_t(static_cast<H*>(h)->position); }
    // Every call is counted, failing ones too. While failSeeks is set, a seek fails without
    // moving. Targets are not clamped.
    int32_t Seek(Handle* h, int32_t offset, SeekOrigin origin) override
    {
        ++seeks;
        if (failSeeks)
            return -1;
        int64_t base = origin == SeekSet ? 0 : origin == SeekCurrent ? static_cast<H*>(h)->position : int64_t(bytes.size());
        static_cast<H*>(h)->position = base + offset;
        return 0;
    }
    // Each read records its start offset before reading, so tests can see which windows the cache
    // fetched. Past the end the count is 0.
    int32_t Read(Handle* h, void* buffer, int32_t size) override
    {
        int64_t& position = static_cast<H*>(h)->position;
        readOffsets.push_back(position);
        int64_t count = std::max<int64_t>(0, std::min<int64_t>(size, int64_t(bytes.size()) - position));
        std::memcpy(buffer, bytes.data() + position, size_t(count));
        position += count;
        return int32_t(count);
    }
    // Writing past the end grows the block first; writes are not counted.
    int32_t Write(Handle* h, const void* data, int32_t size) override
    {
        int64_t& position = static_cast<H*>(h)->position;
        if (bytes.size() < size_t(position + size))
            bytes.resize(size_t(position + size));
        std::memcpy(bytes.data() + position, data, size_t(size));
        position += size;
        return size;
    }

    std::string bytes;
    std::vector<int64_t> readOffsets;
    int seeks = 0;
    int closes = 0;
    bool failSeeks = false;
};

TEST(DriverCache, ReadsAreServedFromOneWindowPerBlock)
{
    CountingDriver* wrapped = new CountingDriver(50000);
    nSharedPtr<Cache> cache(new Cache(wrapped));
    // Windows are 16384 bytes, so reading 40000 bytes from 0 fetches the windows at 0, 16384 and
    // 32768.
    EXPECT_EQ(cache->GetBufferSize(), 16384);
    EXPECT_EQ(cache->GetCapabilities(), 11);
    Handle* handle = cache->Open("f", OpenRead);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->GetSize(), 50000);

    std::string out(40000, 0);
    EXPECT_EQ(handle->Read(out.data(), 40000), 40000);
    EXPECT_EQ(out, wrapped->bytes.substr(0, 40000));
    EXPECT_EQ(wrapped->readOffsets, (std::vector<int64_t>{0, 16384, 32768}));

    // Byte by byte inside the current window costs nothing more.
    wrapped->readOffsets.clear();
    // Bytes 40000..40999 lie inside the window starting at 32768, so no wrapped read occurs.
    for (int i = 0; i < 1000; ++i)
    {
        char c;
        ASSERT_EQ(handle->Read(&c, 1), 1);
        ASSERT_EQ(c, wrapped->bytes[size_t(40000 + i)]);
    }
    EXPECT_TRUE(wrapped->readOffsets.empty());

    // Reading past the end returns what is left, then nothing.
    EXPECT_EQ(handle->Read(out.data(), 40000), 9000);
    EXPECT_EQ(handle->Read(out.data(), 1), 0);
    handle->Seek(50000, SeekSet);
    EXPECT_EQ(handle->Read(out.data(), 10), 0);

    // Seeks from the end clamp like Memory's: 50000 + 4 stays 50000, and 50000 - 60000 gives 0.
    const int32_t seeks[][2] = {{-4, 49996}, {4, 50000}, {-60000, 0}};
    for (const auto& s : seeks)
    {
        handle->Seek(s[0], SeekEnd);
        EXPECT_EQ(handle->Tell(), s[1]);
    }
    delete handle;
    // Deleting the cache handle closes the wrapped one exactly once.
    EXPECT_EQ(wrapped->closes, 1);
}

TEST(DriverCache, WriteGoesToTheCachePositionAndRefreshesTheWindow)
{
    CountingDriver* wrapped = new CountingDriver(0);
    wrapped->bytes = "0123456789";
    nSharedPtr<Cache> cache(new Cache(wrapped));
    std::unique_ptr<Handle> handle(cache->Open("f", OpenWrite));
    char two[2];
    ASSERT_EQ(handle->Read(two, 2), 2); // loads the window; the wrapped handle is now at 10
    // The write lands at the cache position 2, not at the wrapped handle's 10, and the window
    // shows the new bytes on the next read.
    EXPECT_EQ(handle->Write("XY", 2), 2);
    EXPECT_EQ(wrapped->bytes, "01XY456789");
    EXPECT_EQ(handle->Tell(), 4);
    handle->Rewind();
    std::string all(10, 0);
    ASSERT_EQ(handle->Read(all.data(), 10), 10);
    EXPECT_EQ(all, "01XY456789");

    // Writing past the recorded end makes the new bytes readable.
    handle->Seek(0, SeekEnd);
    EXPECT_EQ(handle->Write("AB", 2), 2);
    EXPECT_EQ(handle->GetSize(), 12);
    handle->Seek(-2, SeekEnd);
    ASSERT_EQ(handle->Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "AB");
}

TEST(DriverCache, TheWrappedHandleIsSoughtOnlyWhenItStandsElsewhere)
{
    CountingDriver* wrapped = new CountingDriver(50000);
    nSharedPtr<Cache> cache(new Cache(wrapped));
    std::unique_ptr<Handle> handle(cache->Open("f", OpenWrite));
    ASSERT_NE(handle, nullptr);
    std::string model = wrapped->bytes;
    int32_t position = 0;

    enum Op { Read, SeekTo, Write };
    struct Step
    {
        Op op;
        int32_t amount; // bytes to read or write, or the offset to seek to
        int32_t moved;  // bytes the step reads or writes
        int seeks;      // wrapped seeks it costs
        std::vector<int64_t> wrappedReads;
    };
    // After step 1 the wrapped handle ends at 32768, where step 2 needs it. After step 4 it stands
    // at 100 + 16384, so the write at 120 must seek. After the write it stands at 125, so step 7
    // reads there without a seek. Step 13 gets only 50000 - 49990 = 10 bytes.
    const Step steps[] = {
        {Read, 1000, 1000, 0, {0}},                  // a fresh handle already stands at 0
        {Read, 20000, 20000, 0, {16384}},            // the next window follows on
        {Read, 30000, 29000, 0, {32768, 49152}},     // up to the end
        {SeekTo, 100, 0, 0, {}},                     // the cache's own seek costs nothing
        {Read, 10, 10, 1, {100}},                    // the window there is sought
        {Read, 10, 10, 0, {}},                       // served from the window
        {Write, 5, 5, 1, {}},                        // the wrapped handle is a window ahead
        {Read, 10, 10, 0, {125}},                    // right after the written bytes
        {Write, 3, 3, 1, {}},                        // again a window ahead
        {Write, 4, 4, 0, {}},                        // follows on
        {SeekTo, 118, 0, 0, {}},
        {Read, 30, 30, 1, {118}},                    // sees both writes
        {SeekTo, 49990, 0, 0, {}},
        {Read, 100, 10, 1, {49990}},
    };
    int stepIndex = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "step " << stepIndex++);
        const int seeksBefore = wrapped->seeks;
        wrapped->readOffsets.clear();
        if (step.op == SeekTo)
        {
            handle->Seek(step.amount, SeekSet);
            position = step.amount;
        }
        else if (step.op == Read)
        {
            std::string out(size_t(step.amount), '\0');
            ASSERT_EQ(handle->Read(out.data(), step.amount), step.moved);
            EXPECT_EQ(out.substr(0, size_t(step.moved)), model.substr(size_t(position), size_t(step.moved)));
            position += step.moved;
        }
        else
        {
            // stepIndex was already advanced by the trace, so each write uses its own letter.
            std::string data(size_t(step.amount), char('A' + stepIndex));
            ASSERT_EQ(handle->Write(data.data(), step.amount), step.moved);
            // model mirrors what the wrapped block should hold after each write.
            model.replace(size_t(position), data.size(), data);
            position += step.moved;
            EXPECT_EQ(wrapped->bytes, model);
        }
        EXPECT_EQ(handle->Tell(), position);
        EXPECT_EQ(wrapped->seeks - seeksBefore, step.seeks);
        EXPECT_EQ(wrapped->readOffsets, step.wrappedReads);
    }
}

TEST(DriverCache, AFailedWrappedSeekMovesNoBytesAndIsRetried)
{
    CountingDriver* wrapped = new CountingDriver(40000);
    nSharedPtr<Cache> cache(new Cache(wrapped));
    std::unique_ptr<Handle> handle(cache->Open("f", OpenWrite));
    ASSERT_NE(handle, nullptr);
    char c;
    // The cache's own seek leaves the wrapped handle at 0.
    handle->Seek(20000, SeekSet);
    const std::string before = wrapped->bytes;
    wrapped->failSeeks = true;
    // The wrapped handle still stands at 0: its bytes must not pass for
    // those at 20000.
    EXPECT_EQ(handle->Read(&c, 1), 0);
    EXPECT_EQ(handle->Write("x", 1), 0);
    EXPECT_EQ(handle->Tell(), 20000);
    // A failed wrapped seek leaves the position and the wrapped bytes untouched.
    EXPECT_EQ(wrapped->bytes, before);
    wrapped->failSeeks = false;
    handle->Seek(30000, SeekSet);
    const int seeksBefore = wrapped->seeks;
    ASSERT_EQ(handle->Read(&c, 1), 1);
    // With seeks working again, the next read costs exactly one wrapped seek, and the byte after
    // it comes from the new window.
    EXPECT_EQ(wrapped->seeks - seeksBefore, 1);
    EXPECT_EQ(c, wrapped->bytes[30000]);
    ASSERT_EQ(handle->Read(&c, 1), 1);
    EXPECT_EQ(c, wrapped->bytes[30001]);
}

} // namespace
