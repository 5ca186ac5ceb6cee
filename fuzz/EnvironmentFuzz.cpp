// libFuzzer target for project files: every root is read as the project's
// "Environment" form into a project without a script VM and written back;
// the writing read into a fresh project must write the same text again.
// The input is also instantiated as a project scene (from a memory file
// system holding only it), which reads whichever root it finds, then
// updated and rendered on the null renderer and unloaded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "core/nMetaTag.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "platform/io/Handle.h"
#include "platform/io/Memory.h"
#include "scene/nProject.h"
#include "scene/nStandardItemKinds.h"
#include "video/nNullRenderer.h"

namespace {

std::string Text(const nMetaTag* tag)
{
    std::string text;
    if (tag)
        nMetaTag::Write(text, *tag, 1, 0);
    return text;
}

struct Stage
{
    Stage() : memory(new Bv::IO::Memory())
    {
        files.Mount(memory, "@fuzz/");
        Bv::IO::FileSystemAccess::Install(&files);
        nStandardItemKinds::Register();
        renderer.Open(320, 240, 32, false, nullptr);
    }

    void PutInput(const uint8_t* data, size_t size)
    {
        memory->Clear();
        if (Bv::IO::Handle* file = memory->Open("input.nms", Bv::IO::OpenWrite))
        {
            file->Write(data, int32_t(size));
            delete file;
        }
    }

    Bv::IO::FileSystem files;
    Bv::IO::Memory* memory; // owned by the mount
    nNullRenderer renderer;
};

void RoundTrip(const nMetaTag& root)
{
    nProject project(nullptr, nullptr);
    if (!project.FromMetaTag(root))
        return;
    nMetaTag* first = project.ToMetaTag();
    if (!first)
        return;
    nProject again(nullptr, nullptr);
    if (!again.FromMetaTag(*first))
        std::abort();
    nMetaTag* second = again.ToMetaTag();
    if (Text(first) != Text(second))
        std::abort();
    nMetaTag::Delete(first);
    nMetaTag::Delete(second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    static Stage stage;
    if (size > (1u << 20))
        return 0;
    Fuzz::ForEachRoot(data, size, [](const nMetaTag& root) { RoundTrip(root); });
    stage.PutInput(data, size);
    nProject project(nullptr, nullptr);
    if (nProjectSceneInstance* instance = project.Instantiate("@fuzz/input.nms"))
    {
        project.AddLayer(instance, 1.0f);
        project.Update();
        project.Render(&stage.renderer);
        project.Unload(instance);
    }
    return 0;
}
