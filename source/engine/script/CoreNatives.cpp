#include "script/CoreNatives.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "platform/linux/ChildProcess.h"
#include "script/NativeFunction.h"

using Bv::Log;

namespace {

// Any engine reference, whatever its objectType; its object may be null.
struct AnyReference
{
    void* object = nullptr;

    static constexpr NativeParam kParam{NativeParam::Kind::NullableReference, 0, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, AnyReference& out) { return ctx.RefOrNull(arg, 0, out.object); }
};

constexpr const char* kDivisionByZero = "Division by zero";

NativeResult<void> Assert(bool condition, const char* message)
{
    if (!condition)
        return NativeFail(message);
    return {};
}

float Pow(float base, float exponent)
{
    return std::pow(base, exponent);
}

// a % b in 64 bits; false for a zero divisor. -1 gives 0 (INT64_MIN % -1
// traps on this processor).
bool Remainder(int64_t a, int64_t b, int64_t& out)
{
    if (b == 0)
        return false;
    out = b == -1 ? 0 : a % b;
    return true;
}

NativeResult<int64_t> Mod(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (!Remainder(a, b, r))
        return NativeFail(kDivisionByZero);
    return r;
}

NativeResult<int64_t> AbsMod(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (!Remainder(a, b, r))
        return NativeFail(kDivisionByZero);
    // r + b cannot overflow: r and b have opposite signs here.
    return r < 0 ? r + b : r;
}

bool ObjectIsValid(AnyReference object)
{
    return object.object != nullptr;
}

bool ObjectIsSame(AnyReference a, AnyReference b)
{
    return a.object == b.object;
}

int64_t ShellExecute(const char* command, const char* arguments)
{
    // Built whole: a command cut at a fixed length would run something else.
    const std::string line = std::string(command) + " " + arguments;
    return RunShellCommand(line.c_str());
}

bool FileRename(const char* from, const char* to)
{
    // POSIX rename replaces an existing target; the engine's never did.
    struct stat info;
    if (lstat(to, &info) == 0)
        return false;
    return std::rename(from, to) == 0;
}

bool FileDelete(const char* path)
{
    // The file system asks the driver that served the path to delete it as
    // that driver saw it, without a mount prefix. The script's whole path
    // would name another file below a prefix mount's folder: the script's
    // file would stay, and a file of that literal name would be lost.
    return Bv::Platform::Get()->GetFileSystem()->Delete(path);
}

void Sleep(int32_t milliseconds)
{
    if (milliseconds > 0)
        Bv::Platform::Get()->Sleep(milliseconds);
}

const NativeFunctionRow kCoreNatives[] = {
    Native<Assert>("__Assert", ".bs"),
    Native<Pow>("Pow", ".ff"),
    Native<Mod>("Mod", ".ii"),
    Native<AbsMod>("AbsMod", ".ii"),
    Native<ObjectIsValid>("ObjectIsValid", ".x"),
    Native<ObjectIsSame>("ObjectIsSame", ".xx"),
    Native<ShellExecute>("ShellExecute", ".ss"),
    Native<FileRename>("FileRename", ".ss"),
    Native<FileDelete>("FileDelete", ".s"),
    Native<Sleep>("_Sleep", ".i"),
    Native<ObjectIsValid>("AIPathIsValid", ".x"),
    Native<ObjectIsValid>("GeometryIsValid", ".x"),
    Native<ObjectIsValid>("ItemIsValid", ".x"),
    Native<ObjectIsValid>("MetatagIsValid", ".x"),
    Native<ObjectIsValid>("TextureIsValid", ".x"),
    Native<ObjectIsValid>("WidgetIsValid", ".x"),
    Native<ObjectIsValid>("WindowIsValid", ".x"),
};

} // namespace

int RunShellCommand(const char* commandLine)
{
    Bv::Log::Headline() << "Execute command '" << commandLine << "'\n";
    Bv::Log::Out() << "\n";
    // Not popen: the shell gets a fresh signal mask whatever shell it is,
    // where popen would hand on the stop signals the viewer keeps blocked.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    char shell[] = "sh";
    char option[] = "-c";
    char* argv[] = {shell, option, const_cast<char*>(commandLine), nullptr};
    pid_t child = 0;
    const bool started = Bv::SpawnChild(child, argv, ends[1]);
    close(ends[1]);
    FILE* pipe = started ? fdopen(ends[0], "r") : nullptr;
    if (!pipe)
    {
        close(ends[0]);
        if (started)
            Bv::WaitChild(child);
        return -1;
    }
    char piece[256];
    bool lineOpen = false;
    while (std::fgets(piece, sizeof piece, pipe))
    {
        Bv::Log::Out() << piece;
        const size_t length = std::char_traits<char>::length(piece);
        lineOpen = length > 0 && piece[length - 1] != '\n';
    }
    // The log writes finished lines only.
    if (lineOpen)
        Bv::Log::Out() << "\n";
    std::fclose(pipe);
    const int status = Bv::WaitChild(child);
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void RegisterCoreNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kCoreNatives);
}
