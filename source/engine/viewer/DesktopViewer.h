#pragma once

#include <memory>

#include "core/FileLog.h"
#include "core/nAutoPtr.h"
#include "platform/linux/EventPump.h"
#include "viewer/QuitWatchdog.h"
#include "viewer/ViewerBase.h"

class nInputSource;

namespace Bv {

// The desktop viewer: an SDL window made by the renderer, the shared event
// pump, the Escape and Pause keys, message boxes, and the choice of renderer
// and mixer by identifier.
class DesktopViewer : public ViewerBase, public EventPump::Subscriber
{
public:
    // The key source is owned; null reads SDL's keyboard and focus.
    explicit DesktopViewer(nInputSource* keys = nullptr);
    ~DesktopViewer() override;

    bool OpenDisplay() override;
    bool OpenMixer() override;
    bool PumpMessages() override;
    bool ParseOption(nStack<nString>& arguments, uint32_t& index) override;
    void PrintUsage() override;
    void ShowLogPopup(LogPopupSink::Type type, const char* text) override;
    bool CreateRenderer() override;
    bool CreateMixer() override;
    bool Open() override;

    // SDL's quit request asks the session to stop.
    void OnEvent(const SDL_Event& event) override;

    // SIGINT and SIGTERM ask the running session to stop at the next step;
    // a second one ends the process at once, as the signal's default does.
    static void InstallStopSignals();
    static void RequestStop();
    static bool IsStopRequested();
    static void ClearStopRequest();

    bool showLogPopups = true;
    // The "-log_file" log, current while this viewer lives.
    nAutoPtr<FileLog> fileLog;
    nString mixerOutputFile = "mix_out.pcm";

protected:
    nScriptVM::EventHookTable* NewEventHookTable() override;
    // Arms the watchdog with the session's time limit.
    void OnSessionOpening() override;

private:
    // Pause toggles the project clock between stopped and the scale it had.
    void TogglePause();

    std::unique_ptr<nInputSource> m_keys;
    QuitWatchdog m_watchdog{&DesktopViewer::IsStopRequested};
    bool m_pauseWasDown = false;
    float m_pausedScale = 1.0f;
};

} // namespace Bv
