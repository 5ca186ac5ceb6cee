#include "viewer/LogPopupSink.h"

#include <SDL.h>

#include "core/Log.h"

namespace Bv {

namespace {

LogPopupSink s_default;
LogPopupSink* s_sink = &s_default;

// A box needs a display; without one (offscreen, tests, no X) SDL would fail
// or pick a driver that blocks, so the text only goes to the log.
bool HasDisplay()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        return false;
    return SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0 && SDL_GetNumVideoDisplays() > 0;
}

} // namespace

void LogPopupSink::Show(Type type, const char* caption, const char* text)
{
    if (HasDisplay())
    {
        Uint32 flags = type == TypeWarning ? SDL_MESSAGEBOX_WARNING
                       : type == TypeError ? SDL_MESSAGEBOX_ERROR
                                           : SDL_MESSAGEBOX_INFORMATION;
        if (SDL_ShowSimpleMessageBox(flags, caption, text, nullptr) == 0)
            return;
    }
    Log::Out() << caption << ": " << text << "\n";
}

const char* LogPopupSink::GetCaption(Type type)
{
    switch (type)
    {
    case TypeWarning: return "Warning";
    case TypeError: return "Error";
    default: return "Info";
    }
}

LogPopupSink* LogPopupSink::Get()
{
    return s_sink;
}

void LogPopupSink::Install(LogPopupSink* sink)
{
    s_sink = sink ? sink : &s_default;
}

} // namespace Bv
