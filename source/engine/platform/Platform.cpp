#include "platform/Platform.h"

#include <atomic>
#include <bit>

#include "core/Log.h"
#include "core/TimeSource.h"
#include "platform/JobSystem.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "platform/linux/PlatformLinux.h"

namespace Bv {

namespace {

std::atomic<Platform*> s_sharedPlatform{nullptr};
int32_t s_startTicks = 0;
Time s_startTime;

nString& ExecutableFolder()
{
    static nString folder;
    return folder;
}

// Routes core's time readers (log, clock, stopwatch) to the platform clock.
class PlatformTimeProvider : public TimeSource::Provider
{
public:
    explicit PlatformTimeProvider(Platform* platform) : m_platform(platform) {}
    int64_t GetTicks() override { return m_platform->GetTicks(); }
    int32_t GetTickFrequency() override { return m_platform->GetTickFrequency(); }
    Time& GetTime(Time& out) override { return m_platform->GetTime(out); }

private:
    Platform* m_platform;
};

// Built on the first Get and torn down at process exit. The log's global
// slot is never destroyed, so the platform may still log while it goes.
struct PlatformInstance
{
    PlatformLinux platform;
    PlatformTimeProvider provider{&platform};

    PlatformInstance()
    {
        TimeSource::Install(&provider);
        // Core's NML reader then sees the mount points like everyone else.
        IO::FileSystemAccess::Install(platform.GetFileSystem());
        s_startTicks = int32_t(platform.GetTicks());
        platform.GetTime(s_startTime);
        platform.GetJobSystem()->Start(Platform::GetDefaultWorkerCount(platform.GetCoreCount()));
    }
    ~PlatformInstance()
    {
        // Workers may still read the time while they stop.
        platform.GetJobSystem()->Stop();
        IO::FileSystemAccess::Install(nullptr);
        if (TimeSource::GetProvider() == &provider)
            TimeSource::Install(nullptr);
    }
};

} // namespace

Platform* Platform::Get()
{
    if (Platform* shared = s_sharedPlatform.load(std::memory_order_acquire))
        return shared;
    // A function-local static: constructed once, destroyed at process exit.
    static PlatformInstance instance;
    return &instance.platform;
}

void Platform::SetSharedPlatform(Platform* platform)
{
    s_sharedPlatform.store(platform, std::memory_order_release);
}

Platform* Platform::GetSharedPlatform()
{
    return s_sharedPlatform.load(std::memory_order_acquire);
}

int32_t Platform::GetStartTicks()
{
    return s_startTicks;
}

Time& Platform::GetStartTime(Time& out)
{
    out = s_startTime;
    return out;
}

void Platform::SetExecutableFolder(const char* folder)
{
    ExecutableFolder() = folder ? folder : "";
}

const nString& Platform::GetExecutableFolder()
{
    return ExecutableFolder();
}

uint32_t Platform::GetDefaultWorkerCount(int32_t cores)
{
    return cores > 2 ? uint32_t(cores - 1) : 1u;
}

Platform::Platform()
    : m_jobSystem(new Threading::JobSystem()), m_fileSystem(new IO::FileSystem()), m_handler(new Handler())
{
}

Platform::~Platform()
{
    // Workers first: a job still running may read files or call the handler.
    // The members then go in the order their declaration states.
    m_jobSystem->Stop();
}

bool Platform::OpenURL(const char*)
{
    return false;
}

bool Platform::GetUserPath(nString&, int32_t)
{
    return false;
}

void Platform::GetExecutablePath(nString& out, const char* relative)
{
    // An executable started through PATH leaves no folder: the path is then
    // relative to the current folder, never to the file-system root.
    const nString& folder = ExecutableFolder();
    out = folder;
    if (folder.GetLength() > 0)
        out += "/";
    out += relative ? relative : "";
    out.NormalizePath();
}

void Platform::SetHandler(Handler* handler)
{
    if (handler == m_handler)
        return;
    m_handler = handler ? handler : new Handler();
}

int32_t GetMemoryByteOrder()
{
    static const int32_t order = [] {
        if constexpr (std::endian::native == std::endian::little)
        {
            Log::Out() << "Memory configuration: Little endian.\n";
            return int32_t(Platform::LittleEndian);
        }
        else
        {
            Log::Out() << "Memory configuration: Big endian.\n";
            return int32_t(Platform::BigEndian);
        }
    }();
    return order;
}

} // namespace Bv
