#include "platform/linux/PlatformLinux.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

#include <dirent.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Log.h"
#include "core/TimeSource.h"
#include "platform/linux/ChildProcess.h"

namespace Bv {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int32_t kTickFrequency = 10000;
constexpr int64_t kNanosecondsPerTick = kNanosecondsPerSecond / kTickFrequency;

// Counted from the same origin as the core's clock, so times read here and
// stamps converted there line up.
int64_t ElapsedNanoseconds()
{
    return TimeSource::GetMonotonicNanoseconds() - TimeSource::GetProcessStartNanoseconds();
}

bool ReadSmallInt(const char* path, long& value)
{
    FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    const bool ok = std::fscanf(file, "%ld", &value) == 1;
    std::fclose(file);
    return ok;
}

bool IsCpuEntry(const char* name)
{
    if (std::strncmp(name, "cpu", 3) != 0 || !name[3])
        return false;
    for (const char* c = name + 3; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// Waits for a spawned opener so that it does not linger as a zombie; the
// caller does not wait, as a desktop shell would not.
void* ReapChild(void* arg)
{
    WaitChild(pid_t(reinterpret_cast<intptr_t>(arg)));
    return nullptr;
}

void ReapInBackground(pid_t pid)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attr, &ReapChild, reinterpret_cast<void*>(intptr_t(pid))) != 0)
    {
        // No thread to spare: reap now rather than leave a zombie.
        ReapChild(reinterpret_cast<void*>(intptr_t(pid)));
    }
    pthread_attr_destroy(&attr);
}

// mkdir -p, owner-only as the XDG folders are meant to be.
bool CreateFolders(const nString& path)
{
    const char* text = path.GetText();
    const size_t length = std::strlen(text);
    char* buffer = new char[length + 1];
    std::memcpy(buffer, text, length + 1);
    bool ok = true;
    for (size_t i = 1; i <= length && ok; ++i)
    {
        if (buffer[i] != '/' && buffer[i] != 0)
            continue;
        const char saved = buffer[i];
        buffer[i] = 0;
        if (mkdir(buffer, 0700) != 0 && errno != EEXIST)
            ok = false;
        buffer[i] = saved;
    }
    struct stat info{};
    ok = ok && stat(buffer, &info) == 0 && S_ISDIR(info.st_mode);
    delete[] buffer;
    return ok;
}

} // namespace

PlatformLinux::PlatformLinux()
{
    Log::Headline() << "Platform: Linux\n";

    int32_t cores = 0;
    int32_t threads = 0;
    if (CountProcessors("/sys/devices/system/cpu", cores, threads))
    {
        // sysconf knows the processors this process may see when sysfs is
        // only partly readable.
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        if (online > threads)
            threads = int32_t(online);
        m_cores = cores;
        m_hardwareThreads = threads;
        Log::Headline() << "Running on " << m_cores << " core(s) and " << m_hardwareThreads << " hardware thread(s).\n";
    }
    else
    {
        m_cores = 1;
        m_hardwareThreads = 2;
        Log::Warning() << "Unable to get processor information, assuming 1 core and 2 HW thread.\n";
    }

    // Numbers are written and read with "." whatever the user's settings.
    std::setlocale(LC_NUMERIC, "C");
}

PlatformLinux::~PlatformLinux() = default;

void PlatformLinux::GetName(nString& out)
{
    out = "Linux";
}

void PlatformLinux::GetDeviceName(nString& out)
{
    out = "PC";
}

void PlatformLinux::GetLocale(nString& out)
{
    // The POSIX order of precedence for message texts.
    static const char* const kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* variable : kVariables)
    {
        const char* value = std::getenv(variable);
        if (value && *value)
        {
            out = CountryFromLocaleName(value);
            return;
        }
    }
    out = "";
}

bool PlatformLinux::OpenURL(const char* target)
{
    // An argument starting with "-" would be read by xdg-open as an option.
    if (!target || !*target || target[0] == '-')
        return false;
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(target), nullptr};
    pid_t pid = 0;
    // No shell: the target reaches xdg-open as one argument, whatever it holds.
    if (!SpawnChild(pid, argv))
        return false;
    ReapInBackground(pid);
    return true;
}

bool PlatformLinux::GetUserPath(nString& out, int32_t)
{
    const char* home = std::getenv("HOME");
    char buffer[4096];
    passwd entry{};
    passwd* found = nullptr;
    if ((!home || !*home) && getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found)
        home = found->pw_dir;

    nString folder;
    if (!ResolveUserDataFolder(std::getenv("XDG_DATA_HOME"), home, folder))
        return false;
    if (!CreateFolders(folder))
        return false;
    out = folder;
    return true;
}

Time& PlatformLinux::GetTime(Time& out)
{
    const int64_t elapsed = ElapsedNanoseconds();
    out = Time(int32_t(elapsed / kNanosecondsPerSecond), int32_t(elapsed % kNanosecondsPerSecond));
    return out;
}

int32_t PlatformLinux::GetTickFrequency()
{
    return kTickFrequency;
}

int64_t PlatformLinux::GetTicks()
{
    return ElapsedNanoseconds() / kNanosecondsPerTick;
}

void PlatformLinux::Sleep(int32_t milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    timespec remaining{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

bool PlatformLinux::CountProcessors(const char* cpuFolder, int32_t& cores, int32_t& hardwareThreads)
{
    DIR* folder = cpuFolder ? opendir(cpuFolder) : nullptr;
    if (!folder)
        return false;
    std::set<std::pair<long, long>> physicalCores;
    int32_t threads = 0;
    char path[1024];
    while (dirent* entry = readdir(folder))
    {
        if (!IsCpuEntry(entry->d_name))
            continue;
        // cpu0 usually has no "online" file: it cannot be taken offline.
        long online = 1;
        std::snprintf(path, sizeof(path), "%s/%s/online", cpuFolder, entry->d_name);
        ReadSmallInt(path, online);
        if (online != 1)
            continue;
        long package = 0;
        long core = 0;
        std::snprintf(path, sizeof(path), "%s/%s/topology/physical_package_id", cpuFolder, entry->d_name);
        const bool hasPackage = ReadSmallInt(path, package);
        std::snprintf(path, sizeof(path), "%s/%s/topology/core_id", cpuFolder, entry->d_name);
        const bool hasCore = ReadSmallInt(path, core);
        if (!hasPackage || !hasCore)
        {
            // Without topology each processor counts as a core of its own.
            package = -1;
            core = threads;
        }
        physicalCores.insert({package, core});
        ++threads;
    }
    closedir(folder);
    if (threads == 0)
        return false;
    cores = int32_t(physicalCores.size());
    hardwareThreads = threads;
    return true;
}

nString PlatformLinux::CountryFromLocaleName(const char* name)
{
    if (!name)
        return nString("");
    const char* territory = std::strchr(name, '_');
    if (!territory)
        return nString("");
    ++territory;
    char country[16];
    size_t length = 0;
    for (const char* c = territory; *c && *c != '.' && *c != '@'; ++c)
    {
        const bool letter = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z');
        const bool digit = *c >= '0' && *c <= '9';
        // ISO 3166 codes and UN M.49 regions are letters or digits, 2 or 3 of them.
        if (!letter && !digit)
            return nString("");
        if (length == 3)
            return nString("");
        country[length++] = (*c >= 'a' && *c <= 'z') ? char(*c - 'a' + 'A') : *c;
    }
    if (length < 2)
        return nString("");
    country[length] = 0;
    return nString(country);
}

bool PlatformLinux::ResolveUserDataFolder(const char* xdgDataHome, const char* home, nString& out)
{
    // Relative values are invalid for the XDG variables and are ignored.
    if (xdgDataHome && xdgDataHome[0] == '/')
    {
        out = xdgDataHome;
    }
    else if (home && home[0] == '/')
    {
        size_t length = std::strlen(home);
        while (length > 0 && home[length - 1] == '/')
            --length;
        out = nString(home, int(length));
        out += "/.local/share";
    }
    else
    {
        return false;
    }
    // Trailing separators only get in the way of callers that append "/name".
    while (out.GetLength() > 1 && out.GetText()[out.GetLength() - 1] == '/')
        out = nString(out.GetText(), out.GetLength() - 1);
    return true;
}

} // namespace Bv
