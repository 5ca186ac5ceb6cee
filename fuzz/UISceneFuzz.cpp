// libFuzzer target for UI scene files: every root is read into a fresh UI
// scene, written back, read again, and the second writing must equal the
// first; the items read are then laid out and drawn on a recording renderer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "ui/nUIScene.h"
#include "ui/nUISceneFile.h"
#include "video/nRecordingRenderer.h"

namespace {

std::string Text(const nMetaTag* tag)
{
    std::string text;
    if (tag)
        nMetaTag::Write(text, *tag, 1, 0);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    static nRecordingRenderer renderer;
    static bool opened = renderer.Open(640, 480, 32, false, nullptr);
    (void)opened;
    Fuzz::ForEachRoot(data, size, [](const nMetaTag& root) {
        nSharedPtr<nUIScene> scene(new nUIScene(nullptr));
        if (!LoadUISceneFromNml(scene, &root))
            return;
        scene->Render(&renderer, nullptr);
        renderer.ClearCalls();
        nMetaTag* first = SaveUISceneToNml(scene, nullptr);
        nSharedPtr<nUIScene> again(new nUIScene(nullptr));
        if (first == nullptr || !LoadUISceneFromNml(again, first))
            std::abort();
        nMetaTag* second = SaveUISceneToNml(again, nullptr);
        if (Text(first) != Text(second))
            std::abort();
        nMetaTag::Delete(first);
        nMetaTag::Delete(second);
    });
    return 0;
}
