#include "viewer/DesktopViewer.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>

#include <pthread.h>

#include "audio/nMixer.h"
#include "audio/nNullMixer.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/Thread.h"
#include "platform/input/nSDLInputSource.h"
#include "video/nNullRenderer.h"
#include "video/nPluginManager.h"
#include "video/nRenderer.h"
#include "viewer/CommandLineOption.h"
#include "viewer/DesktopViewerPlatformEventHandler.h"
#include "viewer/LogPopupSink.h"
#include "viewer/ViewerEventHookTable.h"
#include "viewer/ViewerSubsystems.h"
#include "scene/nProject.h"

namespace Bv {

namespace {

std::atomic<bool> s_stopRequested{false};
std::atomic<int> s_stopSignals{0};
sigset_t s_stopSignalSet;

// The first stop signal asks; a second ends the process at once, as the
// signal's default does. Called by the waiting thread, and as the handler on
// a thread that has the signals unblocked (one started before they were
// blocked).
void OnStopSignal(int signal)
{
    s_stopRequested.store(true);
    if (s_stopSignals.fetch_add(1) == 0)
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

// A handler runs on whichever thread the signal lands on, and a sanitizer
// may hold it back until that thread next calls into the C library, which a
// script spinning in the interpreter never does. So the signals stay blocked
// and one thread waits for them, for the life of the process.
class StopSignalWaiter : public Threading::Thread
{
public:
    void Run() override
    {
        Threading::SetThreadName("stop signals");
        for (;;)
        {
            int signal = 0;
            if (sigwait(&s_stopSignalSet, &signal) == 0)
                OnStopSignal(signal);
        }
    }
};

} // namespace

DesktopViewer::DesktopViewer(nInputSource* keys)
    : m_keys(keys ? keys : new nSDLInputSource(&EventPump::Get()))
{
    settings.rendererId = "egl";
    settings.mixerId = "al";
    settings.width = 1280;
    settings.height = 720;
    settings.fullscreen = false;
    EventPump::Get().Subscribe(this);
}

DesktopViewer::~DesktopViewer()
{
    EventPump::Get().Unsubscribe(this);
    // The platform keeps its handler after we are gone: leave it none that
    // points at this viewer.
    Platform* platform = Platform::Get();
    auto* handler = dynamic_cast<DesktopViewerPlatformEventHandler*>(platform->GetHandler());
    if (handler && handler->GetViewer() == this)
        platform->SetHandler(nullptr);
    if (fileLog)
    {
        if (Log::GetCurrent() == fileLog)
            Log::SetCurrent(nullptr);
        fileLog.Reset();
    }
}

void DesktopViewer::InstallStopSignals()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);

        sigemptyset(&s_stopSignalSet);
        sigaddset(&s_stopSignalSet, SIGINT);
        sigaddset(&s_stopSignalSet, SIGTERM);
        // Threads started from here on inherit the mask, the waiter included.
        pthread_sigmask(SIG_BLOCK, &s_stopSignalSet, nullptr);
        // Never destroyed: its thread runs until the process ends.
        static StopSignalWaiter* waiter = new StopSignalWaiter;
        if (waiter->Start())
            waiter->Detach();
        else
            pthread_sigmask(SIG_UNBLOCK, &s_stopSignalSet, nullptr); // the handler alone, then
    });
}

void DesktopViewer::RequestStop()
{
    s_stopRequested.store(true);
}

bool DesktopViewer::IsStopRequested()
{
    return s_stopRequested.load();
}

void DesktopViewer::ClearStopRequest()
{
    s_stopRequested.store(false);
    s_stopSignals.store(0);
}

void DesktopViewer::OnSessionOpening()
{
    Platform* platform = Platform::Get();
    m_watchdog.SetDeadline(settings.timeToLive != 0 ? platform->GetTicks() + int64_t(settings.timeToLive) * platform->GetTickFrequency()
                                          : 0);
}

void DesktopViewer::OnEvent(const SDL_Event& event)
{
    if (event.type == SDL_QUIT)
        RequestStop();
}

bool DesktopViewer::OpenDisplay()
{
    if (!renderer)
        return false;
    return renderer->Open(uint32_t(settings.width), uint32_t(settings.height), 32, settings.fullscreen, nullptr) && renderer->Setup(true);
}

bool DesktopViewer::OpenMixer()
{
    if (!mixer)
        return false;
    if (mixer->Open())
        return true;
    // A machine without a sound device still plays the session, silently.
    Log::Warning() << "No audio device, using mixer 'none'.\n";
    // The sound factory over the failed mixer goes first: its sounds free
    // their samples through that mixer.
    nAutoPtr<nMixer> failed(mixer.Detach());
    mixer = new nNullMixer();
    SetMixerFactory();
    failed->Close();
    failed.Reset();
    return mixer->Open();
}

bool DesktopViewer::PumpMessages()
{
    // Keys count only while our own window has the focus: Escape pressed in
    // another program must not end the session.
    void* window = renderer ? reinterpret_cast<void*>(renderer->GetOutputWindowHandle()) : nullptr;
    bool focused = window && m_keys->HasFocus(window);
    if (!settings.ignoreEscape && focused && m_keys->IsScancodeDown(SDL_SCANCODE_ESCAPE))
        return false;
    bool pauseDown = focused && m_keys->IsScancodeDown(SDL_SCANCODE_PAUSE);
    if (pauseDown && !m_pauseWasDown && session.project)
        TogglePause();
    m_pauseWasDown = pauseDown;
    EventPump::Get().Pump();
    return !IsStopRequested();
}

void DesktopViewer::TogglePause()
{
    Clock& clock = session.project->GetClock();
    float scale = clock.GetScale();
    if (scale != 0.0f)
    {
        m_pausedScale = scale;
        clock.SetScale(0.0f);
    }
    else
        clock.SetScale(m_pausedScale);
}

namespace {

// The desktop viewer's own options, after the shared ones in the usage text.
const CommandLineOption<DesktopViewer> kDesktopOptions[] = {
    {nullptr, 0, nullptr, nullptr, nullptr, "Usability:\n\n"},
    {"-no_log_popup", 0, nullptr, nullptr,
     [](DesktopViewer& v, const nString&, const nString&) {
         v.showLogPopups = false;
         return true;
     },
     "-no_log_popup      : Disable all log popup (error/warning).\n"},
    {"-log_file", 1, "-log_file: Missing file path.\n", nullptr,
     [](DesktopViewer& v, const nString& path, const nString&) {
         // The log file is created now; one that cannot be would swallow
         // every later line, so the log stays where it is.
         FILE* probe = path.GetText() ? std::fopen(path.GetText(), "a") : nullptr;
         if (!probe)
         {
             Log::Warning() << "-log_file: cannot write '" << path << "', the log stays here.\n";
             return true;
         }
         std::fclose(probe);
         FileLog* next = new FileLog(path.GetText());
         Log::SetCurrent(next);
         v.fileLog = next;
         return true;
     },
     "-log_file <path>   : Output execution log to a file.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "Software mixer:\n\n"},
    {"-Mf", 1, "-Mf: Missing mixer output file.\n", nullptr,
     [](DesktopViewer& v, const nString& path, const nString&) {
         v.mixerOutputFile = path;
         return true;
     },
     "-Mf <path>         : Output file.\n"},
    {nullptr, 0, nullptr, nullptr, nullptr, "\n"},
};

} // namespace

bool DesktopViewer::ParseOption(nStack<nString>& arguments, uint32_t& index)
{
    // A value that is missing fails like an unknown option: the caller names it.
    return ApplyCommandLineOption(kDesktopOptions, *this, arguments, index) == OptionMatch::Applied;
}

void DesktopViewer::PrintUsage()
{
    for (const CommandLineOption<DesktopViewer>& option : kDesktopOptions)
        Log::Out() << option.usage;
}

void DesktopViewer::ShowLogPopup(LogPopupSink::Type type, const char* text)
{
    if (!showLogPopups)
        return;
    LogPopupSink::Get()->Show(type, LogPopupSink::GetCaption(type), text ? text : "");
}

nScriptVM::EventHookTable* DesktopViewer::NewEventHookTable()
{
    return new ViewerEventHookTable(this);
}

bool DesktopViewer::Open()
{
    Platform::Get()->SetHandler(new DesktopViewerPlatformEventHandler(this));
    return ViewerBase::Open();
}

bool DesktopViewer::CreateRenderer()
{
    if (settings.rendererId == "list")
    {
        Log::Out() << "Available renderer:\n";
        Log::Out() << "\n";
        Log::Out() << "'none'\t\t\t\t: No video output.\n";
        Log::Out() << "'egl'\t\t\t\t: OpenGL based hardware renderer.\n";
        Log::Out() << "\n";
        Log::Out() << "'@{so}'\t\t\t: Shared library provided renderer (.so).\n";
        Log::Out() << "\n";
        return false;
    }
    if (settings.rendererId == "none")
        ReplaceRenderer(new nNullRenderer());
    else if (settings.rendererId == "egl")
    {
        nRenderer* egl = GetSubsystems()->NewEGLRenderer();
        if (!egl)
            Log::Error() << "Renderer 'egl' is not available in this build.\n";
        else
            ReplaceRenderer(egl);
    }
    else if (settings.rendererId.StartsWith("@"))
    {
        nRenderer* loaded = LoadRendererPlugin(settings.rendererId.GetText());
        if (!loaded)
            return false;
        ReplaceRenderer(loaded);
    }
    else
        Log::Error() << "Unknown renderer id '" << settings.rendererId << "' ('list' shows the available ones).\n";
    SetRendererFactories();
    return renderer != nullptr;
}

bool DesktopViewer::CreateMixer()
{
    if (settings.mixerId == "list")
    {
        Log::Out() << "Available mixer ID:\n";
        Log::Out() << "\n";
        Log::Out() << "'none'\t\t\t\t: No sound output.\n";
        Log::Out() << "'al'\t\t\t\t: OpenAL based hardware mixer.\n";
        Log::Out() << "\n";
        return false;
    }
    if (settings.mixerId == "none")
        ReplaceMixer(new nNullMixer());
    else if (settings.mixerId == "al")
    {
        nMixer* al = GetSubsystems()->NewOpenALMixer();
        if (!al)
            Log::Error() << "Mixer 'al' is not available in this build.\n";
        else
            ReplaceMixer(al);
    }
    else
        Log::Error() << "Unknown mixer id '" << settings.mixerId << "' ('list' shows the available ones).\n";
    SetMixerFactory();
    return mixer != nullptr;
}

} // namespace Bv
