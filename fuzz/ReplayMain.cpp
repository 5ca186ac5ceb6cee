// Runs a fuzz target without libFuzzer, so every build compiles the targets
// and the tests replay inputs through them: an empty input first, then every
// file named on the command line, directories walked in name order. A
// finding shows as a crash or a sanitizer report, as under the fuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool Replay(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read '%s'\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    LLVMFuzzerTestOneInput(nullptr, 0);
    int replayed = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path root = argv[i];
        std::error_code error;
        if (!std::filesystem::is_directory(root, error))
        {
            ok = Replay(root) && ok;
            ++replayed;
            continue;
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        if (error)
        {
            std::fprintf(stderr, "cannot walk '%s': %s\n", root.c_str(), error.message().c_str());
            ok = false;
        }
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
        {
            ok = Replay(file) && ok;
            ++replayed;
        }
    }
    std::printf("%d inputs replayed\n", replayed);
    return ok ? 0 : 1;
}
