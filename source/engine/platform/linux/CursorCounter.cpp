/*
 * Keeps the cursor's display counter in one process-wide value and tells the sink only when the
 * counter crosses between -1 and 0.
 */
#include "platform/linux/CursorCounter.h"

#include <SDL.h>

namespace Bv {

namespace {

void ShowWithSDL(bool shown)
{
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

int32_t s_count = 0;
CursorCounter::Sink s_sink = ShowWithSDL;

} // namespace

int32_t CursorCounter::Show(bool show)
{
    const bool shownBefore = s_count >= 0;
    // Saturating: a script hiding in a loop never wraps the counter round.
    if (show && s_count < INT32_MAX)
        ++s_count;
    else if (!show && s_count > INT32_MIN)
        --s_count;
    // From 0, a hide gives -1 and calls the sink with false; a second hide gives -2 with no call.
    const bool shownNow = s_count >= 0;
    if (shownNow != shownBefore)
        s_sink(shownNow);
    return s_count;
}

int32_t CursorCounter::GetCount()
{
    return s_count;
}

CursorCounter::Sink CursorCounter::SetSink(Sink sink)
{
    Sink previous = s_sink;
    s_sink = sink ? sink : ShowWithSDL;
    return previous;
}

} // namespace Bv
