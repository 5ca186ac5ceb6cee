#pragma once

#include <cstdint>

namespace Bv {

// Where the desktop viewer's message boxes go. The default shows an SDL
// message box when a display exists and only logs otherwise; tests install
// their own to see what would have been shown.
class LogPopupSink
{
public:
    enum Type : int32_t
    {
        TypeInfo = 0,
        TypeWarning = 1,
        TypeError = 2,
    };

    virtual ~LogPopupSink() = default;
    // Returns when the user has closed the box.
    virtual void Show(Type type, const char* caption, const char* text);

    // "Warning", "Error", and "Info" for anything else.
    static const char* GetCaption(Type type);
    // The process-wide sink, never null. Install does not take ownership;
    // null puts the default back.
    static LogPopupSink* Get();
    static void Install(LogPopupSink* sink);
};

} // namespace Bv
