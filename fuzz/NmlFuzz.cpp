// libFuzzer target for the NML reader: the input is parsed in memory, and its
// pieces after "\x01" separators are served as the files "a", "b", "c"...
// so "#include" paths reach real nested documents (and cycles). Whatever
// parses must write and read back.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/nMetaFile.h"

namespace {

class FuzzFiles : public Bv::FileAccess
{
public:
    struct OpenFile
    {
        const std::string* data;
        size_t position;
    };
    Handle Open(const char* path, Mode mode) override
    {
        auto found = files.find(path ? path : "");
        if (mode != ModeRead || found == files.end())
            return nullptr;
        return new OpenFile{&found->second, 0};
    }
    int64_t Read(Handle file, void* buffer, int64_t size) override
    {
        auto* open = static_cast<OpenFile*>(file);
        const int64_t left = int64_t(open->data->size() - open->position);
        const int64_t n = size < left ? size : left;
        open->data->copy(static_cast<char*>(buffer), size_t(n), open->position);
        open->position += size_t(n);
        return n;
    }
    int64_t Write(Handle, const void*, int64_t) override { return -1; }
    int64_t GetSize(Handle file) override { return int64_t(static_cast<OpenFile*>(file)->data->size()); }
    void Close(Handle file) override { delete static_cast<OpenFile*>(file); }
    std::map<std::string, std::string> files;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    static FuzzFiles files;
    Bv::Log::SetCurrent(&log);
    Bv::FileAccess::SetCurrent(&files);

    const std::string input(reinterpret_cast<const char*>(data), size);
    files.files.clear();
    size_t start = input.find('\x01');
    const std::string main = input.substr(0, start);
    char name = 'a';
    while (start != std::string::npos && name <= 'z')
    {
        const size_t next = input.find('\x01', start + 1);
        files.files[std::string(1, name++)] = input.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
        start = next;
    }

    nMetaFile file;
    if (nMetaFile::Parse(main.data(), int(main.size()), file))
    {
        std::string text;
        if (nMetaFile::Write(text, file))
        {
            nMetaFile back;
            if (!nMetaFile::Parse(text.data(), int(text.size()), back))
                __builtin_trap(); // the writer produced a file its reader refuses
        }
        file.GetTag("a:b:c;", nTagReport::ReportMissing);
        nMetaFile* copy = file.Clone();
        nMetaFile::Delete(copy);
    }
    return 0;
}
