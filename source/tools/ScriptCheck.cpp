// zz-scriptcheck SCRIPT STAMP
// Runs the core class script in a bare Squirrel VM and checks the classes the
// engine relies on, so a broken script fails the build instead of every
// session start. Writes STAMP when the script passes.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include <squirrel.h>
#include <sqstdaux.h>
#include <sqstdio.h>

namespace {
void Print(HSQUIRRELVM, const SQChar* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

std::set<std::string> RootKeys(HSQUIRRELVM vm)
{
    std::set<std::string> keys;
    sq_pushroottable(vm);
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, -2)))
    {
        const SQChar* key = nullptr;
        if (SQ_SUCCEEDED(sq_getstring(vm, -2, &key)))
            keys.insert(key);
        sq_pop(vm, 2);
    }
    sq_pop(vm, 2);
    return keys;
}

// Each corner is its own table with settable x, y, z; Rect has class-level
// defaults and is usable without running a constructor.
const char* kChecks = R"(
local a = MinMax();
local b = MinMax();
foreach (k in ["x", "y", "z"])
{
	if (!(k in a.min) || !(k in a.max)) throw "MinMax corner lacks " + k;
	a.min[k] = 1.5;
	a.max[k] = -2.0;
}
if (b.min.x != 0.0 || b.max.z != 0.0) throw "MinMax instances share their corners";
if (a.min.y != 1.5 || a.max.y != -2.0) throw "MinMax corners are not settable";
local r = Rect.instance();
foreach (k in ["sx", "sy", "ex", "ey"])
{
	if (!(k in r) || r[k] != 0.0 || typeof r[k] != "float") throw "Rect default " + k + " is not 0.0";
}
r.ex = 3.0;
if (Rect().ex != 0.0) throw "Rect defaults changed through an instance";
)";
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: zz-scriptcheck SCRIPT STAMP\n");
        return 2;
    }
    HSQUIRRELVM vm = sq_open(1024);
    sq_setprintfunc(vm, Print, Print);
    sqstd_seterrorhandlers(vm);
    const std::set<std::string> before = RootKeys(vm);

    sq_pushroottable(vm);
    bool ok = SQ_SUCCEEDED(sqstd_dofile(vm, argv[1], SQFalse, SQTrue));
    sq_pop(vm, 1);
    if (!ok)
        std::fprintf(stderr, "zz-scriptcheck: '%s' does not run\n", argv[1]);

    if (ok)
    {
        std::set<std::string> added;
        for (const std::string& key : RootKeys(vm))
        {
            if (!before.count(key))
                added.insert(key);
        }
        if (added != std::set<std::string>{"MinMax", "Rect"})
        {
            std::fprintf(stderr, "zz-scriptcheck: '%s' must declare exactly MinMax and Rect\n", argv[1]);
            ok = false;
        }
    }
    if (ok)
    {
        ok = SQ_SUCCEEDED(sq_compilebuffer(vm, kChecks, SQInteger(std::strlen(kChecks)), "checks", SQTrue));
        if (ok)
        {
            sq_pushroottable(vm);
            ok = SQ_SUCCEEDED(sq_call(vm, 1, SQFalse, SQTrue));
            sq_pop(vm, 1);
        }
        if (!ok)
            std::fprintf(stderr, "zz-scriptcheck: '%s' fails the class checks\n", argv[1]);
    }
    sq_close(vm);
    if (!ok)
        return 1;

    std::FILE* stamp = std::fopen(argv[2], "wb");
    if (!stamp || std::fputs("ok\n", stamp) < 0 || std::fclose(stamp) != 0)
    {
        std::fprintf(stderr, "zz-scriptcheck: cannot write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
