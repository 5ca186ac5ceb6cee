// libFuzzer target for the shader readers: the input is an NML text parsed in
// memory; every root goes to the program reader and to the shader-tree
// reader. What reads is turned into GLSL (a tree through the compiler) and
// written back; the written text must read again and, where the writer
// drops nothing, write the same text a second time.
// Stage files named by "Vertex"/"Pixel" come from a tiny in-memory table,
// never from the disk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nString.h"
#include "video/GLSLSource.h"
#include "video/nShader.h"
#include "video/nShaderBlock.h"
#include "video/nShaderTree.h"
#include "video/nShaderTreeCompiler.h"

namespace {

// Quiet unless SHADERFUZZ_LOG is set, which helps when replaying a crash.
class QuietLog : public Bv::Log
{
public:
    void Output(const char* text, int8_t) override
    {
        if (loud && text)
            std::fputs(text, stderr);
    }
    bool loud = std::getenv("SHADERFUZZ_LOG") != nullptr;
};

// Serves the one stage file "stage.glsl"; every other path is missing.
class StageFiles : public Bv::FileAccess
{
public:
    Handle Open(const char* path, Mode mode) override
    {
        if (mode != ModeRead || !path || std::strcmp(path, "stage.glsl") != 0)
            return nullptr;
        return new size_t(0);
    }
    int64_t Read(Handle file, void* buffer, int64_t size) override
    {
        size_t& position = *static_cast<size_t*>(file);
        const int64_t left = int64_t(sizeof(kText) - 1 - position);
        const int64_t n = size < left ? size : left;
        std::memcpy(buffer, kText + position, size_t(n));
        position += size_t(n);
        return n;
    }
    int64_t Write(Handle, const void*, int64_t) override { return -1; }
    int64_t GetSize(Handle) override { return int64_t(sizeof(kText) - 1); }
    void Close(Handle file) override { delete static_cast<size_t*>(file); }

private:
    static constexpr char kText[] = "void main() { gl_FragColor = vec4(1.0); }\n";
};

struct TagDeleter
{
    void operator()(nMetaTag* tag) const { nMetaTag::Delete(tag); }
};
using TagPtr = std::unique_ptr<nMetaTag, TagDeleter>;

// The NML text of one tag, written as the only root of a document; false
// when NML has no way to write it (a text holding a double quote, say),
// which is the text writer's limit and not the shader writers' fault.
bool TextOf(nMetaTag* tag, std::string& text)
{
    nMetaFile file;
    file.AddRoot(tag);
    const bool written = nMetaFile::Write(text, file);
    file.RemoveRoot(tag);
    return written;
}

// The NML writer puts 1e38 in place of an infinite float, which reads back
// as the float nearest to it and is then written with all its digits: the
// same value as far as the shader writers are concerned.
std::string WithoutInfinitySubstitutes(std::string text)
{
    static const std::string nearest = "99999996802856924650656260769173209088.000000";
    static const std::string written = "100000000000000000000000000000000000000.000000";
    for (size_t at = text.find(nearest); at != std::string::npos; at = text.find(nearest, at))
        text.replace(at, nearest.size(), written);
    return text;
}

// Stops the run when a written form does not come back the same.
void Mismatch(const std::string& first, const std::string& second)
{
    if (std::getenv("SHADERFUZZ_LOG"))
        std::fprintf(stderr, "written:\n%s\nread back and written again:\n%s\n", first.c_str(), second.c_str());
    __builtin_trap();
}

// Parses a written document back and hands its first root to read.
template <typename Read>
void ReadBack(const std::string& text, Read read)
{
    nMetaFile back;
    if (!nMetaFile::Parse(text.data(), int(text.size()), back) || back.GetRoots().GetCount() == 0)
        __builtin_trap(); // the written form does not parse
    if (!read(**back.GetRoots().begin()))
        __builtin_trap(); // the written form does not read back
}

// Writes `original`, reads the text back into a fresh object and writes
// that again; when nothing is lost on the way, both texts must agree.
template <typename T>
void CheckRoundTrip(const T& original, bool lossless)
{
    TagPtr written(original.ToMetaTag());
    std::string first;
    if (!written || !TextOf(written.get(), first))
        return;
    T again;
    ReadBack(first, [&](const nMetaTag& tag) { return again.FromMetaTag(tag); });
    TagPtr rewritten(again.ToMetaTag());
    std::string second;
    if (!rewritten || !TextOf(rewritten.get(), second))
        __builtin_trap(); // what was read back cannot be written
    if (lossless && WithoutInfinitySubstitutes(second) != WithoutInfinitySubstitutes(first))
        Mismatch(first, second);
}

void FuzzProgram(const nMetaTag& root)
{
    nShader program;
    if (!program.FromMetaTag(root))
        return;
    nString vertex, pixel;
    GenerateGLSLSource(program, vertex, pixel);
    // The writer leaves out the name, the declarations and each input's
    // count and value; everything it writes reads back unchanged.
    CheckRoundTrip(program, true);
    nShader copy;
    copy.CopyFrom(program);
}

// Whether writing the tree loses nothing: the text keeps only connected
// inputs, so a gap before a connected input moves it to another slot, and a
// link that no longer fits its port (a shared block re-linked after its
// user took it) is refused on the way back. Without either, the tree read
// back must write the very same text.
bool WritesLosslessly(const nShaderTree& tree)
{
    std::set<const nShaderBlock*> seen;
    nShaderTypeMemo types;
    std::vector<const nShaderBlock*> pending;
    for (uint32_t c = 0; c < ChannelCount; ++c)
        if (tree.GetChannel(c))
            pending.push_back(tree.GetChannel(c));
    while (!pending.empty())
    {
        const nShaderBlock* block = pending.back();
        pending.pop_back();
        if (!seen.insert(block).second)
            continue;
        bool gap = false;
        for (uint32_t i = 0; i < block->GetInputCount(); ++i)
        {
            const nShaderBlock* input = block->GetInput(i);
            if (!input)
            {
                gap = true;
                continue;
            }
            if (gap || (input->GetOutputType(types) & block->GetInputInfo(i)->mask) == 0)
                return false;
            pending.push_back(input);
        }
    }
    return true;
}

// Whether some block feeds itself: the reader must refuse such links.
bool HasCycle(const nShaderTree& tree)
{
    std::map<const nShaderBlock*, int> state; // 1 on the current path, 2 done
    struct Frame
    {
        const nShaderBlock* block;
        uint32_t next;
    };
    for (uint32_t c = 0; c < ChannelCount; ++c)
    {
        const nShaderBlock* channel = tree.GetChannel(c);
        if (!channel || state[channel] == 2)
            continue;
        std::vector<Frame> path{{channel, 0}};
        state[channel] = 1;
        while (!path.empty())
        {
            Frame& top = path.back();
            if (top.next == top.block->GetInputCount())
            {
                state[top.block] = 2;
                path.pop_back();
                continue;
            }
            const nShaderBlock* input = top.block->GetInput(top.next++);
            if (!input)
                continue;
            if (state[input] == 1)
                return true;
            if (state[input] == 0)
            {
                state[input] = 1;
                path.push_back({input, 0});
            }
        }
    }
    return false;
}

void FuzzTree(const nMetaTag& root)
{
    nShaderTree tree;
    if (!tree.FromMetaTag(root))
        return;
    if (HasCycle(tree))
        __builtin_trap(); // a link that makes a block its own input got through
    nShader compiled;
    if (CompileShaderTree(tree, compiled))
    {
        nString vertex, pixel;
        GenerateGLSLSource(compiled, vertex, pixel);
    }
    CheckRoundTrip(tree, WritesLosslessly(tree));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog log;
    static StageFiles files;
    Bv::Log::SetCurrent(&log);
    Bv::FileAccess::SetCurrent(&files);
    Fuzz::ForEachRoot(data, size, [](const nMetaTag& root) {
        FuzzProgram(root);
        FuzzTree(root);
    });
    return 0;
}
