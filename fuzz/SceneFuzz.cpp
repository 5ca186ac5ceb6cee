// libFuzzer target for scene files: every root is read as a "Scene" tag into
// a fresh scene without a script VM, in a load mode the input picks, then
// prepared as a loader prepares it (instances, render set-up, set-up, reset),
// updated once, rendered on a recording renderer and written back; what was
// written must read again. Instance templates resolve in a memory file
// system holding the input itself as "@fuzz/scene.nms" (and nothing else),
// so plain, nested and self-including instances all run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "platform/io/Handle.h"
#include "platform/io/Memory.h"
#include "scene/nGroup.h"
#include "scene/nMItem.h"
#include "scene/nItemKinds.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "scene/nStandardItemKinds.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nResourceFactories.h"

namespace {

struct Stage
{
    Stage() : memory(new Bv::IO::Memory())
    {
        files.Mount(memory, "@fuzz/");
        Bv::IO::FileSystemAccess::Install(&files);
        nStandardItemKinds::Register();
        renderer.Open(320, 240, 32, false, nullptr);
        factories = new nResourceFactories();
        factories->SetRendererFactory(new nCachedRendererResourceFactory(&renderer));
    }

    void PutInput(const uint8_t* data, size_t size)
    {
        memory->Clear();
        if (Bv::IO::Handle* file = memory->Open("scene.nms", Bv::IO::OpenWrite))
        {
            file->Write(data, int32_t(size));
            delete file;
        }
    }

    Bv::IO::FileSystem files;
    Bv::IO::Memory* memory; // owned by the mount
    nRecordingRenderer renderer;
    nSharedPtr<nResourceFactories> factories;
};

void Exercise(Stage& stage, const nMetaTag& root, nSceneLoadMode mode)
{
    nSharedPtr<nScene> scene(new nScene(nullptr));
    nGroup* group = nullptr;
    if (!LoadSceneFromNml(SceneLoadAll, mode, scene.Get(), &root, &group))
        return;
    scene->SetupInstances();
    scene->RenderSetup(stage.factories.Get(), true);
    scene->Setup(mode == SceneLoadNoDefaultCamera ? SceneLoadNoDefaultCamera : SceneLoadRuntime);
    scene->Reset();
    scene->Update();
    scene->Render(&stage.renderer);
    stage.renderer.ClearCalls();
    nMetaTag* written = SaveSceneToNml(scene.Get());
    if (!written)
        return;
    nSharedPtr<nScene> again(new nScene(nullptr));
    if (!LoadSceneFromNml(SceneLoadAll, mode, again.Get(), written, nullptr))
        std::abort();
    nMetaTag::Delete(written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    static Stage stage;
    stage.PutInput(data, size);
    const auto mode = nSceneLoadMode(size % 4);
    Fuzz::ForEachRoot(data, size, [mode](const nMetaTag& root) {
        if (root.GetName() == "Scene")
            Exercise(stage, root, mode);
    });
    return 0;
}
