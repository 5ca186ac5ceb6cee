// Mount tables, path resolution and the whole-file helpers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "../support/InstalledFileAccess.h"
#include "FileSystemTestSupport.h"
#include "core/FileAccess.h"
#include "core/nSharedPtr.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "platform/io/Memory.h"
#include "../support/LoadedText.h"

using namespace Bv::IO;
using zztest::Put;

namespace {

// A memory driver that counts opens and closes, to see which driver was asked.
class WatchedMemory : public Memory
{
public:
    // Counts every open, including ones that find no file, before handing the call to the memory
    // driver.
    Handle* Open(const char* name, Bv::IO::OpenMode mode) override
    {
        ++opens;
        return Memory::Open(name, mode);
    }
    void Close(Handle* handle) override
    {
        ++closes;
        Memory::Close(handle);
    }
    int opens = 0;
    int closes = 0;
};

// Copies the text into an array of the same size; the copy is skipped for empty text, where the
// array has no block to write into.
nArray<char> Bytes(const std::string& text)
{
    nArray<char> out(uint32_t(text.size()));
    if (!text.empty())
        std::memcpy(out.GetData(), text.data(), text.size());
    return out;
}

TEST(FileSystemResolution, PrefixMountsHideRootsAndNewestRootAnswersFirst)
{
    FileSystem fs;
    nSharedPtr<WatchedMemory> core(new WatchedMemory());
    nSharedPtr<WatchedMemory> older(new WatchedMemory());
    nSharedPtr<WatchedMemory> newer(new WatchedMemory());
    nSharedPtr<WatchedMemory> rootMount(new WatchedMemory());
    Put(core, "bootstrap.txt", "from core");
    Put(older, "@core/bootstrap.txt", "root shadow");
    Put(older, "@core/only-root.txt", "root only");
    Put(older, "old.txt", "older");
    Put(older, "both.txt", "older both");
    Put(newer, "both.txt", "newer both");
    Put(newer, "@Root/x", "case kept");
    Put(rootMount, "x", "prefix x");
    // Two prefix mounts come first, then two roots; of the roots, the one mounted later is
    // searched first.
    ASSERT_TRUE(fs.Mount(core, "@core/"));
    ASSERT_TRUE(fs.Mount(rootMount, "@root/"));
    ASSERT_TRUE(fs.Mount(older, nullptr));
    ASSERT_TRUE(fs.Mount(newer, nullptr));

    struct Case
    {
        const char* path;
        const char* content;
    };
    // A path that starts with a mounted prefix is decided by that mount alone and never falls
    // through to the roots. "@Root/x" does not match "@root/", so it reaches the roots, where the
    // newer root holds a file with that literal name.
    const Case cases[] = {
        {"@core/bootstrap.txt", "from core"},
        {"@core/only-root.txt", "<missing>"}, // the prefix mount decides alone
        {"both.txt", "newer both"},
        {"old.txt", "older"},
        {"@root/x", "prefix x"},
        {"@Root/x", "case kept"}, // prefixes compare with exact case
        {"@core", "<missing>"},   // shorter than the prefix: goes to the roots
        {"nowhere", "<missing>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Load(fs, c.path), c.content);
    }

    // Empty and null paths are rejected before any driver's Open is called.
    int before = core->opens + older->opens + newer->opens + rootMount->opens;
    EXPECT_EQ(fs.Open("", OpenRead), nullptr);
    EXPECT_EQ(fs.Open(nullptr, OpenRead), nullptr);
    EXPECT_EQ(core->opens + older->opens + newer->opens + rootMount->opens, before);
}

TEST(FileSystemResolution, MountRulesAndReferences)
{
    FileSystem fs;
    CapturedLog log;
    nSharedPtr<Memory> a(new Memory());
    nSharedPtr<Memory> b(new Memory());
    // The shared pointer holds one reference; each successful mount adds another.
    EXPECT_EQ(a->GetRefCount(), 1);

    ASSERT_TRUE(fs.Mount(a, "@core/"));
    // A second driver on a prefix that is already taken is refused without a log line, unlike a
    // second root mount.
    EXPECT_FALSE(fs.Mount(b, "@core/"));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(fs.Mount(a, "@data/"));
    EXPECT_TRUE(fs.Mount(a, nullptr));
    EXPECT_FALSE(fs.Mount(a, nullptr));
    EXPECT_TRUE(log.HasLine("[!] Cannot mount IO system twice as root.\n"));
    // One reference held by the test plus three mounts gives four.
    EXPECT_EQ(a->GetRefCount(), 4);
    EXPECT_EQ(fs.FindMountPoint("@core/"), a.Get());
    EXPECT_EQ(fs.FindMountPoint("@CORE/"), nullptr);
    // When a driver has several prefixes, GetMountPrefix reports the one mounted most recently.
    EXPECT_STREQ(fs.GetMountPrefix(a), "@data/"); // the newest
    EXPECT_EQ(fs.GetMountPrefix(b), nullptr);

    // Unmounting the prefix removes every mount of that driver, including its other prefix and its
    // root entry, which drops the count back to the test's one reference.
    fs.UnmountPrefix("@core/"); // takes every mount of that driver
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(fs.GetMountCount(), 0u);
    EXPECT_EQ(fs.GetRootCount(), 0u);
    EXPECT_TRUE(fs.Mount(b, "@core/"));
    EXPECT_EQ(fs.FindMountPoint("@core/"), b.Get());

    EXPECT_TRUE(fs.Mount(a, nullptr));
    fs.UnmountAll();
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_FALSE(fs.Mount(nullptr, "@x/"));
}

TEST(FileSystemResolution, DriverDiesWithItsLastMountAndItsHandlesGoInert)
{
    FileSystem fs;
    // Only the mount holds a reference to this driver, so unmounting it deletes the driver while
    // the handle is still open.
    Memory* memory = new Memory();
    ASSERT_TRUE(fs.Mount(memory, "@m/"));
    Put(memory, "f", "abc");
    Handle* handle = fs.Open("@m/f", OpenRead);
    ASSERT_NE(handle, nullptr);
    fs.UnmountPrefix("@m/");
    char c;
    // The orphaned handle reads nothing, reports size zero and end of file; the caller still
    // deletes it.
    EXPECT_EQ(handle->Read(&c, 1), 0);
    EXPECT_EQ(handle->GetSize(), 0);
    EXPECT_TRUE(handle->IsAtEnd());
    fs.Close(handle); // nothing to close on a dead driver
    delete handle;
}

TEST(FileSystemFiles, LoadAndSaveWholeFiles)
{
    FileSystem fs;
    CapturedLog log;
    nSharedPtr<Memory> memory(new Memory());
    ASSERT_TRUE(fs.Mount(memory, "@m/"));
    Put(memory, "empty", "");

    // The array starts with five elements, to show that loading an empty file shrinks it to zero.
    nArray<char> data(5);
    EXPECT_TRUE(fs.LoadFile(data, "@m/empty", true));
    EXPECT_EQ(data.GetCount(), 0u);
    // The last argument decides whether an open failure is logged: false stays silent, true logs
    // it.
    EXPECT_FALSE(fs.LoadFile(data, "@m/missing", false));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(fs.LoadFile(data, "@m/missing", true));
    EXPECT_TRUE(log.HasLine("[*] Failed to open '@m/missing'.\n"));

    EXPECT_TRUE(fs.SaveFile(Bytes("saved"), "@m/s"));
    EXPECT_EQ(Load(fs, "@m/s"), "saved");
    EXPECT_EQ(fs.GetFileSize("@m/s"), 5);
    EXPECT_EQ(fs.GetFileSize("@m/none"), 0);
    EXPECT_TRUE(fs.Exists("@m/s"));
    EXPECT_FALSE(fs.Exists("@m/none"));
    // Saving under a prefix nobody mounted fails and logs the same open failure.
    EXPECT_FALSE(fs.SaveFile(Bytes("x"), "@nowhere/s"));
    EXPECT_TRUE(log.HasLine("[*] Failed to open '@nowhere/s'.\n"));

    EXPECT_TRUE(fs.Copy("@m/s", "@m/t"));
    EXPECT_EQ(Load(fs, "@m/t"), "saved");
    EXPECT_TRUE(fs.Delete("@m/t")); // the driver sees the path without its prefix
    EXPECT_EQ(memory->FindFile("t"), nullptr);
    EXPECT_FALSE(fs.Delete("@m/t"));
}

TEST(FileSystemFiles, MoveOntoItselfKeepsTheOnlyCopy)
{
    zztest::TempFolder folder;
    folder.Write("level.nms", "scene");
    FileSystem fs;
    nSharedPtr<CFile> local(new CFile(folder.Path().c_str()));
    ASSERT_TRUE(fs.Mount(local, "@data/"));
    ASSERT_TRUE(fs.Mount(local, nullptr));

    // Every pair names the same file on disk: the same spelling, prefix against root, a case
    // change and a "..". Move must see that and keep the file instead of deleting the source.
    const char* spellings[][2] = {
        {"@data/level.nms", "@data/level.nms"},
        {"@data/level.nms", "level.nms"},
        {"level.nms", "LEVEL.NMS"},
        {"@data/level.nms", "@data/sub/../level.nms"},
    };
    for (const auto& s : spellings)
    {
        SCOPED_TRACE(std::string(s[0]) + " -> " + s[1]);
        EXPECT_TRUE(fs.Move(s[0], s[1]));
        EXPECT_EQ(folder.Read("level.nms"), "scene");
    }

    // A real move removes the source, so moving it again fails.
    EXPECT_TRUE(fs.Move("@data/level.nms", "@data/moved.nms"));
    EXPECT_FALSE(folder.Exists("level.nms"));
    EXPECT_EQ(folder.Read("moved.nms"), "scene");
    EXPECT_FALSE(fs.Move("@data/level.nms", "@data/again.nms"));
}

TEST(FileSystemFiles, CloseReachesTheDriverOnce)
{
    FileSystem fs;
    nSharedPtr<WatchedMemory> memory(new WatchedMemory());
    ASSERT_TRUE(fs.Mount(memory, "@a/"));
    ASSERT_TRUE(fs.Mount(memory, "@b/"));
    // The driver is mounted three times, but closing a handle must reach it only once, not once
    // per mount.
    ASSERT_TRUE(fs.Mount(memory, nullptr));
    Put(memory, "f", "x");
    Handle* handle = fs.Open("@a/f", OpenRead);
    ASSERT_NE(handle, nullptr);
    int before = memory->closes;
    fs.Close(handle);
    EXPECT_EQ(memory->closes, before + 1);
    delete handle;
}

TEST(FileSystemFiles, NativePathsGoThroughTheDrivers)
{
    zztest::TempFolder folder;
    folder.Write("Sub/File.txt", "x");
    FileSystem fs;
    nSharedPtr<CFile> local(new CFile(folder.Path().c_str()));
    ASSERT_TRUE(fs.Mount(local, "@data/"));
    ASSERT_TRUE(fs.Mount(new CFile((folder / "Sub").c_str()), nullptr));

    nString out;
    // The lower-case path maps to the real "Sub/File.txt" on disk; a path no driver can resolve
    // comes back unchanged.
    fs.GetNativePath(out, "@data/sub/file.txt");
    EXPECT_STREQ(out.GetText(), (folder / "Sub/File.txt").c_str());
    fs.GetNativePath(out, "File.txt");
    EXPECT_STREQ(out.GetText(), (folder / "Sub/File.txt").c_str());
    fs.GetNativePath(out, "unknown.txt");
    EXPECT_STREQ(out.GetText(), "unknown.txt");

    // The native file maps back to "File.txt" through the root driver at Sub; a path outside every
    // driver is returned as given.
    fs.FromNativePath(out, (folder / "Sub/File.txt").c_str());
    EXPECT_STREQ(out.GetText(), "File.txt");
    fs.FromNativePath(out, "/elsewhere/a.txt");
    EXPECT_STREQ(out.GetText(), "/elsewhere/a.txt");
}

TEST(FileSystemFiles, CoreFilesGoThroughTheMounts)
{
    FileSystem fs;
    nSharedPtr<Memory> memory(new Memory());
    ASSERT_TRUE(fs.Mount(memory, "@config/"));
    Put(memory, "engine.cfg", "Width 1280");
    std::unique_ptr<char[]> data;
    int64_t size = 0;
    bool loaded = false;
    int64_t written = -1;
    Bv::FileAccess* access = nullptr;
    {
        // The installed access routes Bv::FileAccess through fs only for this scope. Results are
        // kept in locals and checked afterwards, so the last check shows that the previous access
        // returns once the scope ends.
        zztest::InstalledFileAccess installed(&fs);
        loaded = Bv::FileAccess::LoadWholeFile("@config/engine.cfg", data, size, false);
        access = Bv::FileAccess::GetCurrent();
        Bv::FileAccess::Handle out = access->Open("@config/out.nml", Bv::FileAccess::ModeWrite);
        // A write returns the bytes written; -1 marks an open that failed.
        written = out ? access->Write(out, "Tag;", 4) : -1;
        if (out)
            access->Close(out);
    }

    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::string(data.get(), size_t(size)), "Width 1280");
    EXPECT_EQ(written, 4);
    EXPECT_EQ(Load(fs, "@config/out.nml"), "Tag;");
    EXPECT_NE(Bv::FileAccess::GetCurrent(), access);
}

// The mixer thread opens files while the main thread mounts and unmounts.
TEST(FileSystemThreads, OpeningWhileMountingIsSafe)
{
    // The reader opens a file on a mount that never changes while the main thread mounts and
    // unmounts a new driver 300 times. Only failures on that stable file count; "scripted.txt" is
    // opened just to race against the mount changes.
    FileSystem fs;
    nSharedPtr<Memory> stable(new Memory());
    Put(stable, "sound.wav", "RIFF");
    ASSERT_TRUE(fs.Mount(stable, "@sounds/"));
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        for (int i = 0; i < 3000 && !stop; ++i)
        {
            std::unique_ptr<Handle> handle(fs.Open("@sounds/sound.wav", OpenRead));
            char buffer[4];
            if (!handle || handle->Read(buffer, 4) != 4 || std::memcmp(buffer, "RIFF", 4) != 0)
                ++failures;
            std::unique_ptr<Handle> other(fs.Open("scripted.txt", OpenRead));
            if (other)
                other->GetSize();
        }
    });
    for (int i = 0; i < 300; ++i)
    {
        Memory* scripted = new Memory();
        Put(scripted, "scripted.txt", "s");
        fs.Mount(scripted, nullptr);
        fs.Mount(scripted, "@script/");
        // Unmount removes both the root and the prefix entries of the driver, so no roots are left
        // at the end.
        fs.Unmount(scripted);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(fs.GetRootCount(), 0u);
}

} // namespace
