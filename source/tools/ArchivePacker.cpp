// zz-pack OUT.bva FOLDER [FOLDER...] [--aligned A] [--level L] [--index]
// Packs every file below the folders into one archive, named by their paths
// relative to their folder with "/" separators, in sorted order so every
// build writes the same bytes. Files starting with "." are left out. With
// --index the NML index is written beside the archive as OUT.idx.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/Log.h"
#include "platform/ArchiveFile.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

namespace {
namespace fs = std::filesystem;

// Returns 2, the bad-argument exit code, so every caller can return its result directly.
int Usage()
{
    std::fprintf(stderr, "usage: zz-pack OUT.bva FOLDER [FOLDER...] [--aligned A] [--level L] [--index]\n"
                         "  --aligned A  align fields on A bytes (0, 1, 2 or 4)\n"
                         "  --level L    zlib level 0-9, or -1 to store raw (default 9)\n"
                         "  --index      also write OUT.idx\n");
    return 2;
}

bool ParseNumber(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    // Accepts only a whole base-10 number within [low, high]. end != text rejects an empty string
    // and *end == 0 rejects trailing text, so "4" passes but "4x" fails.
    return end && *end == 0 && end != text && out >= low && out <= high;
}

// True when any component, folder or file name, starts with ".". For example, "a/.git/x" and
// "a/.b" are dropped, while "a.b/c" is kept.
bool Hidden(const fs::path& relative)
{
    for (const fs::path& part : relative)
    {
        const std::string name = part.string();
        if (!name.empty() && name[0] == '.')
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    std::string output;
    std::vector<std::string> folders;
    long alignment = 0;
    long level = 9;
    bool index = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--aligned" || arg == "--level")
        {
            long value = 0;
            const bool aligned = arg == "--aligned";
            // The ++i consumes the value. Here --aligned accepts 0..4096 and --level accepts
            // -1..9; the alignment is narrowed again below.
            if (i + 1 >= argc || !ParseNumber(argv[++i], aligned ? 0 : -1, aligned ? 4096 : 9, value))
            {
                std::fprintf(stderr, "zz-pack: %s needs a number\n", arg.c_str());
                return Usage();
            }
            (aligned ? alignment : level) = value;
        }
        else if (arg == "--index")
            index = true;
        else if (arg.rfind("--", 0) == 0)
        {
            // Any other "--" argument is rejected rather than taken as a folder name.
            std::fprintf(stderr, "zz-pack: unknown option '%s'\n", arg.c_str());
            return Usage();
        }
        else if (output.empty())
            output = arg;
        else
            folders.push_back(arg);
    }
    // The first plain argument became the output and the rest became folders; both must be
    // present.
    if (output.empty() || folders.empty())
        return Usage();
    // Only alignments that ArchiveFile reports as writable pass, whatever the parser allowed.
    if (!Bv::ArchiveFile::IsWritableAlignment(uint32_t(alignment)))
    {
        std::fprintf(stderr, "zz-pack: alignment %ld cannot be read back; use 0, 1, 2 or 4\n", alignment);
        return 2;
    }

    // Entry name -> source file; a name found in two folders is an error.
    std::map<std::string, std::string> files;
    std::error_code error;
    // Normalised absolute output path, used below so an archive placed inside an input folder is
    // never packed into itself.
    const fs::path outputPath = fs::absolute(output, error).lexically_normal();
    for (const std::string& folder : folders)
    {
        if (!fs::is_directory(folder, error))
        {
            std::fprintf(stderr, "zz-pack: '%s' is not a folder\n", folder.c_str());
            return 1;
        }
        // Construction and increment errors go into error and end the loop; they are reported
        // after it.
        fs::recursive_directory_iterator it(folder, error), end;
        for (; !error && it != end; it.increment(error))
        {
            // Directories and entries whose type cannot be read are skipped.
            if (!it->is_regular_file(error))
                continue;
            const fs::path relative = it->path().lexically_relative(folder);
            if (Hidden(relative) || fs::absolute(it->path(), error).lexically_normal() == outputPath)
                continue;
            // generic_string uses "/" on every platform. The map keeps names sorted, so the
            // archive order is the same on each run.
            const std::string name = relative.generic_string();
            // emplace fails on an existing key, which means the same relative name appeared under
            // two folders.
            if (!files.emplace(name, it->path().string()).second)
            {
                std::fprintf(stderr, "zz-pack: '%s' is in more than one folder\n", name.c_str());
                return 1;
            }
        }
        if (error)
        {
            std::fprintf(stderr, "zz-pack: cannot list '%s': %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
    }

    // Paths go to the system as given.
    Bv::IO::FileSystem fileSystem;
    fileSystem.Mount(new Bv::IO::CFile(), nullptr);
    Bv::ArchiveFile archive(&fileSystem);
    archive.SetAlignment(uint32_t(alignment), 0);
    bool ok = archive.Create(output.c_str());
    // Files go in sorted name order, and the first failed AddFile stops the loop; a level of -1
    // stores the file raw.
    for (auto it = files.begin(); ok && it != files.end(); ++it)
        ok = archive.AddFile(it->second.c_str(), it->first.c_str(), int32_t(level));
    if (ok && index)
    {
        // replace_extension swaps only the last extension: "out.bva" gives "out.idx", and "out"
        // also gives "out.idx".
        const std::string indexPath = fs::path(output).replace_extension(".idx").string();
        ok = archive.WriteIndex(indexPath.c_str());
        if (!ok)
            std::fprintf(stderr, "zz-pack: cannot write the index '%s'\n", indexPath.c_str());
    }
    // Close runs even after a failure, so the file is closed before it is removed.
    const bool closed = archive.Close();
    if (!ok || !closed)
    {
        // A partial archive must not pass for a complete one.
        fs::remove(output, error);
        std::fprintf(stderr, "zz-pack: failed to pack '%s'\n", output.c_str());
        return 1;
    }
    // The count is the number of names gathered, all of which were added when this line is
    // reached.
    std::printf("zz-pack: %zu files into '%s'\n", files.size(), output.c_str());
    return 0;
}
