#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace Bv {

// The platform on Linux: the monotonic clock, sysfs processor topology, the
// POSIX locale variables, the XDG data folder and xdg-open.
class PlatformLinux : public Platform
{
public:
    PlatformLinux();
    ~PlatformLinux() override;

    void GetName(nString& out) override;
    void GetDeviceName(nString& out) override;
    void GetLocale(nString& out) override;
    int32_t GetHardwareThreadCount() override { return m_hardwareThreads; }
    int32_t GetCoreCount() override { return m_cores; }
    bool OpenURL(const char* target) override;
    bool GetUserPath(nString& out, int32_t option) override;
    Time& GetTime(Time& out) override;
    int32_t GetTickFrequency() override;
    int64_t GetTicks() override;
    void Sleep(int32_t milliseconds) override;

    // Counts the online processors below a sysfs cpu folder
    // ("/sys/devices/system/cpu"): hardware threads are the cpuN entries,
    // cores the distinct (package, core) pairs of their topology. False when
    // no processor could be read.
    static bool CountProcessors(const char* cpuFolder, int32_t& cores, int32_t& hardwareThreads);
    // The country part of a POSIX locale name ("fr_FR.UTF-8@euro" gives
    // "FR"); empty for "C", "POSIX" or a name without a territory.
    static nString CountryFromLocaleName(const char* name);
    // The per-user data folder: $XDG_DATA_HOME when it is an absolute path,
    // else home + "/.local/share". False when neither gives an absolute path.
    static bool ResolveUserDataFolder(const char* xdgDataHome, const char* home, nString& out);

private:
    int32_t m_cores = 1;
    int32_t m_hardwareThreads = 2;
};

} // namespace Bv
