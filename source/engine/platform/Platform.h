#pragma once

#include <cstdint>

#include "core/Time.h"
#include "core/nAutoPtr.h"
#include "core/nString.h"

class nInputSystem;

namespace Bv {

namespace Threading {
class JobSystem;
}
namespace IO {
class FileSystem;
}

// Store fronts, where a platform has one. None exists here: the services stay
// null and script calls report their absence.
class BillingService
{
public:
    virtual ~BillingService() = default;
    virtual void RequestPurchase(const char* product) = 0;
    virtual void ConfirmEvent(const char* text) = 0;
    virtual void RestorePurchases() = 0;
};

class AnalyticsService
{
public:
    virtual ~AnalyticsService() = default;
    virtual void LogEvent(const char* text) = 0;
    virtual void ServeFullscreenAd(const char* text) = 0;
};

// The one object through which the engine reaches the operating system. It
// owns the job system, the file system and the event handler; engine code
// only sees this abstract class, obtained from Get.
class Platform
{
public:
    // Told when the output window goes away; the viewer installs its own.
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void OnOutputClosed() {}
    };

    enum ByteOrder : int32_t
    {
        BigEndian = 1,
        LittleEndian = 2,
    };

    // The singleton, created and started on the first call (which must come
    // from the main thread before any other thread exists). When a host has
    // shared its own platform, that one is returned and nothing is created.
    static Platform* Get();
    // A plug-in's copy of this layer answers with the host's platform.
    static void SetSharedPlatform(Platform* platform);
    static Platform* GetSharedPlatform();

    // Recorded by the first Get.
    static int32_t GetStartTicks();
    static Time& GetStartTime(Time& out);

    // The executable's folder with its trailing separator, set by program
    // entry from the first command-line argument.
    static void SetExecutableFolder(const char* folder);
    static const nString& GetExecutableFolder();

    // Workers the platform starts for a machine with this many cores: one
    // core is left to the main thread, but there is always one worker.
    static uint32_t GetDefaultWorkerCount(int32_t cores);

    Platform();
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    virtual void GetName(nString& out) = 0;
    virtual void GetDeviceName(nString& out) = 0;
    // The user's country as a code such as "FR", not a language; empty when
    // the user's settings name no country.
    virtual void GetLocale(nString& out) = 0;
    virtual int32_t GetHardwareThreadCount() { return 1; }
    virtual int32_t GetCoreCount() { return 1; }
    // Opens a document or URL with the user's preferred application.
    virtual bool OpenURL(const char* target);
    virtual bool OpenAppPage() { return false; }
    virtual bool SendToBackground(bool) { return false; }
    // The per-user writable folder, created when missing; `out` is left
    // untouched on failure. The option is unused (callers pass 0).
    virtual bool GetUserPath(nString& out, int32_t option);
    virtual void ReservedOperation(int32_t, int32_t, int32_t) {}
    // Executable folder + "/" + relative, normalised; just the relative path
    // when the folder is unknown.
    virtual void GetExecutablePath(nString& out, const char* relative);
    // Monotonic time since process start, exact to the nanosecond.
    virtual Time& GetTime(Time& out) = 0;
    virtual int32_t GetTickFrequency() = 0;
    // Ticks since process start, 64 bits: never wraps in practice.
    virtual int64_t GetTicks() = 0;
    virtual void Sleep(int32_t milliseconds) = 0;

    Threading::JobSystem* GetJobSystem() const { return m_jobSystem; }
    // Created empty with the platform; every file the engine reads goes
    // through it.
    IO::FileSystem* GetFileSystem() const { return m_fileSystem; }
    // The input system the viewer polls, borrowed from the viewer that owns
    // it; null while none is bound. Scripts reach their devices through it.
    nInputSystem* GetInputSystem() const { return m_input; }
    void SetInputSystem(nInputSystem* input) { m_input = input; }
    BillingService* GetBillingService() const { return m_billing; }
    AnalyticsService* GetAnalyticsService() const { return m_analytics; }

    // Always non-null: the base handler until someone installs theirs.
    Handler* GetHandler() const { return m_handler; }
    // Takes ownership; the previous handler is deleted (installing the same
    // one again changes nothing, null puts a base handler back).
    void SetHandler(Handler* handler);

private:
    // Owned, and gone in the reverse of this order: the handler and the
    // services first, then the files (every mounted driver), the workers last.
    nAutoPtr<Threading::JobSystem> m_jobSystem;
    nAutoPtr<IO::FileSystem> m_fileSystem;
    nAutoPtr<AnalyticsService> m_analytics;
    nAutoPtr<BillingService> m_billing;
    nAutoPtr<Handler> m_handler;
    nInputSystem* m_input = nullptr; // borrowed: the viewer's, which unbinds it before deleting it
};

// The machine's byte order, found once; the first call logs
// "Memory configuration: Little endian.".
int32_t GetMemoryByteOrder();

} // namespace Bv
