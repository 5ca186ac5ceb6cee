// libFuzzer target for UI scene files: every root is read into a fresh UI
// scene, written back, read again, and the second writing must equal the
// first; the items read are laid out, drawn on a recording renderer and
// pushed a cursor over.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "ui/nUICursor.h"
#include "ui/nUIScene.h"
#include "ui/nUISceneFile.h"
#include "video/testing/nRecordingRenderer.h"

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
        // The cursor finds its way over whatever geometry was read.
        nSharedPtr<nUICursor> cursor(new nUICursor(1));
        const float pushes[][3] = {{0.5f, 0.5f, 1}, {0.1f, 0.9f, 1}, {0.9f, 0.1f, 0}, {0.5f, 0.5f, 0}};
        for (const auto& push : pushes)
        {
            cursor->current.x = push[0];
            cursor->current.y = push[1];
            cursor->current.down = push[2] != 0;
            scene->SetCursorState(cursor);
        }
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
