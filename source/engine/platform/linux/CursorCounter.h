#pragma once

#include <cstdint>

namespace Bv {

// The mouse cursor's display counter, as the engine's callers expect it:
// each show raises it, each hide lowers it, and the cursor shows while it is
// at least 0 (it starts at 0). The host hears only of the flips. Main thread.
class CursorCounter
{
public:
    // Told whether the cursor now shows; SDL_ShowCursor unless replaced.
    using Sink = void (*)(bool shown);

    // The counter after the change.
    static int32_t Show(bool show);
    static int32_t GetCount();
    // Returns the sink it replaces; null puts SDL's back.
    static Sink SetSink(Sink sink);
};

} // namespace Bv
