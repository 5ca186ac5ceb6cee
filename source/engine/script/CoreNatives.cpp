#include "script/CoreNatives.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/nCObject.h"

using Bv::Log;

namespace {

SQInteger Assert(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    bool condition = false;
    const char* message = nullptr;
    if (!ctx.Bool(1, condition) || !ctx.String(2, message))
        return ctx.Fail();
    return condition ? ctx.ReturnNone() : ctx.ThrowError(message);
}

SQInteger Pow(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    float base = 0.0f;
    float exponent = 0.0f;
    if (!ctx.Float(1, base) || !ctx.Float(2, exponent))
        return ctx.Fail();
    return ctx.ReturnFloat(std::pow(base, exponent));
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

SQInteger Mod(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    int64_t a = 0;
    int64_t b = 0;
    int64_t r = 0;
    if (!ctx.I64(1, a) || !ctx.I64(2, b))
        return ctx.Fail();
    if (!Remainder(a, b, r))
        return ctx.ThrowError("Division by zero");
    return ctx.ReturnInt(r);
}

SQInteger AbsMod(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    int64_t a = 0;
    int64_t b = 0;
    int64_t r = 0;
    if (!ctx.I64(1, a) || !ctx.I64(2, b))
        return ctx.Fail();
    if (!Remainder(a, b, r))
        return ctx.ThrowError("Division by zero");
    // r + b cannot overflow: r and b have opposite signs here.
    return ctx.ReturnInt(r < 0 ? r + b : r);
}

SQInteger ObjectIsValid(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    void* object = nullptr;
    if (!ctx.RefOrNull(1, 0, object))
        return ctx.Fail();
    return ctx.ReturnBool(object != nullptr);
}

SQInteger ObjectIsSame(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    void* a = nullptr;
    void* b = nullptr;
    if (!ctx.RefOrNull(1, 0, a) || !ctx.RefOrNull(2, 0, b))
        return ctx.Fail();
    return ctx.ReturnBool(a == b);
}

SQInteger ShellExecute(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    const char* command = nullptr;
    const char* arguments = nullptr;
    if (!ctx.String(1, command) || !ctx.String(2, arguments))
        return ctx.Fail();
    // Built whole: a command cut at a fixed length would run something else.
    const std::string line = std::string(command) + " " + arguments;
    return ctx.ReturnInt(RunShellCommand(line.c_str()));
}

SQInteger FileRename(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    const char* from = nullptr;
    const char* to = nullptr;
    if (!ctx.String(1, from) || !ctx.String(2, to))
        return ctx.Fail();
    // POSIX rename replaces an existing target; the engine's never did.
    struct stat info;
    if (lstat(to, &info) == 0)
        return ctx.ReturnBool(false);
    return ctx.ReturnBool(std::rename(from, to) == 0);
}

SQInteger FileDelete(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    const char* path = nullptr;
    if (!ctx.String(1, path))
        return ctx.Fail();
    return ctx.ReturnBool(Bv::Platform::Get()->GetFileSystem()->Delete(path));
}

SQInteger Sleep(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    int32_t milliseconds = 0;
    if (!ctx.I32(1, milliseconds))
        return ctx.Fail();
    if (milliseconds > 0)
        Bv::Platform::Get()->Sleep(milliseconds);
    return ctx.ReturnNone();
}

const NativeFunctionRow kCoreNatives[] = {
    {"__Assert", ".bs", Assert},
    {"Pow", ".ff", Pow},
    {"Mod", ".ii", Mod},
    {"AbsMod", ".ii", AbsMod},
    {"ObjectIsValid", ".x", ObjectIsValid},
    {"ObjectIsSame", ".xx", ObjectIsSame},
    {"ShellExecute", ".ss", ShellExecute},
    {"FileRename", ".ss", FileRename},
    {"FileDelete", ".s", FileDelete},
    {"_Sleep", ".i", Sleep},
    {"AIPathIsValid", ".x", ObjectIsValid},
    {"GeometryIsValid", ".x", ObjectIsValid},
    {"ItemIsValid", ".x", ObjectIsValid},
    {"MetatagIsValid", ".x", ObjectIsValid},
    {"TextureIsValid", ".x", ObjectIsValid},
    {"WidgetIsValid", ".x", ObjectIsValid},
    {"WindowIsValid", ".x", ObjectIsValid},
};

} // namespace

int RunShellCommand(const char* commandLine)
{
    Bv::Log::Out() << "[H] Execute command '" << commandLine << "'\n";
    Bv::Log::Out() << "\n";
    FILE* pipe = popen(commandLine, "r");
    if (!pipe)
        return -1;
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
    const int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void RegisterCoreNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kCoreNatives);
}
