/*
 * Runs the built zz-pack tool as a child process through popen and judges it by its exit status,
 * its combined output and the files it leaves in a temporary folder. Refused command lines must
 * exit 2 for usage errors and 1 for failures, print a message naming the cause, and leave no
 * archive. Successful runs are opened with ArchiveFile through a CFile mount to check sorted
 * names, omitted hidden files, the alignment, the optional index and byte-identical repeats. A
 * last test compares a freshly generated noise picture with the copy inside the built core
 * archive.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "FileSystemTestSupport.h"
#include "core/nMetaFile.h"
#include "platform/ArchiveFile.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

using Bv::ArchiveFile;
using zztest::TempFolder;

// The packer is run as the build runs it: a separate program, judged by its
// exit status, its messages and the archive it leaves.
namespace {

const std::string kPacker = std::string(ZZ_BIN_DIR) + "/../tools/zz-pack";

struct RunResult
{
    int status = -1;
    std::string output;
};

RunResult RunTool(const std::string& command)
{
    RunResult result;
    // stderr is redirected into the pipe, so error messages land in output. The command goes to
    // the shell unquoted, so paths with spaces would split into separate arguments.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[256];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    // A child that did not exit normally reports -1, the same value as a failed popen.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

RunResult Pack(const std::string& arguments)
{
    return RunTool(kPacker + " " + arguments);
}

// The packed folder: nested paths, an empty file, and hidden ones to leave out.
void FillSource(const TempFolder& folder)
{
    folder.Write("src/b.txt", "bee");
    folder.Write("src/a/deep.bin", std::string(5000, 'x'));
    folder.Write("src/empty.txt", "");
    folder.Write("src/.hidden", "secret");
    folder.Write("src/.git/config", "secret");
}

struct Opened
{
    // fs is declared before archive, so it is constructed first and the address given to archive
    // is already valid. The folder is mounted before Open reads through it.
    Opened(const TempFolder& folder, const std::string& name) : archive(&fs)
    {
        fs.Mount(new Bv::IO::CFile(folder.Path().c_str()), "@t/");
        ok = archive.Open(("@t/" + name).c_str());
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (auto* node = archive.GetEntries().GetHead(); node; node = node->next)
            names.emplace_back(node->value->name.GetText() ? node->value->name.GetText() : "");
        return names;
    }
    std::string Load(const char* name)
    {
        Bv::ArchiveEntry* entry = archive.FindEntry(name);
        if (!entry)
            return "<missing>";
        std::string out(size_t(entry->length), '\0');
        return archive.LoadEntry(name, out.data()) ? out : "<failed>";
    }

    Bv::IO::FileSystem fs;
    ArchiveFile archive;
    bool ok = false;
};

} // namespace

TEST(ArchivePacker, BadCommandLinesAreRefusedClearly)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    FillSource(folder);
    folder.Write("other/b.txt", "clash");
    const std::string out = folder / "out.bva";
    const std::string src = folder / "src";
    struct Case
    {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {"", 2, "usage: zz-pack"},
        {out, 2, "usage: zz-pack"},
        {out + " " + src + " --aligned 8", 2, "alignment 8 cannot be read back; use 0, 1, 2 or 4"},
        {out + " " + src + " --aligned", 2, "--aligned needs a number"},
        {out + " " + src + " --aligned four", 2, "--aligned needs a number"},
        {out + " " + src + " --level 10", 2, "--level needs a number"},
        {out + " " + src + " --level -2", 2, "--level needs a number"},
        {out + " " + src + " --compress", 2, "unknown option '--compress'"},
        {out + " " + folder / "nowhere", 1, "is not a folder"},
        {out + " " + src + " " + folder / "other", 1, "'b.txt' is in more than one folder"},
        {folder / "no/such/dir/out.bva" + " " + src, 1, "failed to pack"},
    };
    for (const Case& c : cases)
    {
        const RunResult r = Pack(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << "\n" << r.output;
        // No refused run may leave "out.bva" behind, including runs that fail only after the
        // arguments were accepted.
        EXPECT_FALSE(folder.Exists("out.bva")) << c.arguments << ": a refused run left an archive";
    }
}

TEST(ArchivePacker, PacksAFolderInSortedOrderAndRepeatably)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    FillSource(folder);
    struct Case
    {
        const char* options;
        uint32_t alignment;
        bool index;
    } cases[] = {{"", 0, false}, {"--aligned 4 --index", 4, true}, {"--level -1 --aligned 2", 2, false}};
    for (const Case& c : cases)
    {
        const RunResult r = Pack(folder / "out.bva" + " " + folder / "src" + " " + c.options);
        ASSERT_EQ(r.status, 0) << c.options << "\n" << r.output;
        // ".hidden" and ".git/config" are left out, so three files are packed.
        EXPECT_NE(r.output.find("3 files"), std::string::npos) << r.output;

        Opened opened(folder, "out.bva");
        ASSERT_TRUE(opened.ok) << c.options;
        EXPECT_EQ(opened.archive.GetAlignment(), c.alignment) << c.options;
        // Names are relative to the source folder and sorted, so "a/deep.bin" comes before
        // "b.txt".
        EXPECT_EQ(opened.Names(), (std::vector<std::string>{"a/deep.bin", "b.txt", "empty.txt"})) << c.options;
        EXPECT_EQ(opened.Load("b.txt"), "bee");
        EXPECT_EQ(opened.Load("a/deep.bin"), std::string(5000, 'x'));
        EXPECT_EQ(opened.Load("empty.txt"), "");
        EXPECT_EQ(opened.archive.FindEntry(".hidden"), nullptr);

        // The index is written next to the archive as "out.idx", and only when --index is given.
        EXPECT_EQ(folder.Exists("out.idx"), c.index) << c.options;
        if (c.index)
        {
            ArchiveFile indexed(&opened.fs);
            ASSERT_TRUE(indexed.Open("@t/out.bva"));
            ASSERT_TRUE(indexed.LoadIndex("@t/out.idx"));
            EXPECT_EQ(indexed.GetEntryCount(), 3u);
            Bv::ArchiveEntry* deep = indexed.FindEntry("a/deep.bin");
            ASSERT_NE(deep, nullptr);
            // The index must point at the same offset that the scan found.
            EXPECT_EQ(deep->offset, opened.archive.FindEntry("a/deep.bin")->offset);
        }

        // The same input packs to the same bytes.
        const std::string first = folder.Read("out.bva");
        // A second pack under another name must produce identical bytes, so the output depends
        // only on the input and the options.
        ASSERT_EQ(Pack(folder / "again.bva" + " " + folder / "src" + " " + c.options).status, 0);
        EXPECT_EQ(folder.Read("again.bva"), first) << c.options;
        // The files are removed so that the next case starts from an empty output folder.
        std::filesystem::remove(folder / "out.bva");
        std::filesystem::remove(folder / "out.idx");
        std::filesystem::remove(folder / "again.bva");
        std::filesystem::remove(folder / "again.idx");
    }
}

// The noise picture is generated at every build; a fresh run must give the
// very bytes the core archive holds, or rebuilds would change the content.
TEST(ArchivePacker, NoisePictureIsTheSameOnEveryRun)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const RunResult r = RunTool(std::string(ZZ_BIN_DIR) + "/../tools/zz-noise " + folder / "noise.tga");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string fresh = folder.Read("noise.tga");
    // The expected size is an 18-byte header plus 256 × 256 pixels of 4 bytes each.
    ASSERT_EQ(fresh.size(), 18u + 256u * 256u * 4u);

    Bv::IO::FileSystem fs;
    fs.Mount(new Bv::IO::CFile(ZZ_BIN_DIR), "@root/");
    auto* core = new Bv::IO::Archive("@root/native/000.bva", &fs);
    // The core archive is read from the build output through an Archive driver mounted at
    // "@core/", so the comparison uses the bytes as the driver serves them.
    ASSERT_TRUE(fs.Mount(core, "@core/"));
    nArray<char> packed;
    ASSERT_TRUE(fs.LoadFile(packed, "@core/noise.tga", false));
    EXPECT_TRUE(std::string(packed.GetData(), packed.GetCount()) == fresh);

    EXPECT_NE(RunTool(std::string(ZZ_BIN_DIR) + "/../tools/zz-noise").status, 0); // no output named
}
