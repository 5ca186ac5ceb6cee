// Compiles and runs arbitrary bytes as a script in a fresh engine VM under a
// lowered memory ceiling. Squirrel 3.1 cannot stop a loop, so inputs that
// could run without end (loop keywords, functions that may recurse or call
// each other, regular expressions that may backtrack for ever) are only
// compiled; the files and processes the standard libraries reach are taken
// away first. A script that passes the ceiling is escaped from (the VM is
// closed as it stands) instead of ending the process.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <squirrel.h>

#include "FuzzSupport.h"
#include "script/ScriptMemory.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"

namespace {

// Above what the VM holds once open: room for real work, little to waste.
constexpr uint64_t kHeadroom = uint64_t(32) << 20;

sigjmp_buf g_escape;

[[noreturn]] void Escape()
{
    siglongjmp(g_escape, 1);
}

bool MayRunForEver(const std::string& text)
{
    for (const char* word : {"while", "for", "do", "function", "class", "@", "regexp", "constructor", "_call"})
        if (text.find(word) != std::string::npos)
            return true;
    return false;
}

// The natives that touch files or the process are not the scripts' to fuzz.
void DropOutsideNatives(HSQUIRRELVM vm)
{
    sq_pushroottable(vm);
    for (const char* name :
         {"file", "dofile", "loadfile", "writeclosuretofile", "system", "remove", "rename", "getenv", "exit"})
    {
        sq_pushstring(vm, name, -1);
        sq_deleteslot(vm, -2, SQFalse);
    }
    sq_pop(vm, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    static const bool installed = [] {
        Bv::Log::SetCurrent(&log);
        ScriptMemory::SetEndHandler(Escape);
        return true;
    }();
    (void)installed;
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Restores the thread's account however the run ends.
    ScriptMemory::Scope uncharged(ScriptMemory::kNoAccount);
    ZedezivVM* vm = new ZedezivVM;
    vm->AddRef();
    if (vm->Open(WholeScriptApi()))
    {
        DropOutsideNatives(vm->GetSquirrelVM());
        vm->SetMemoryCeiling(ScriptMemory::GetUsed(vm->GetMemoryAccount()) + kHeadroom);
        if (sigsetjmp(g_escape, 0) == 0)
        {
            if (MayRunForEver(text))
            {
                HSQUIRRELVM sq = vm->GetSquirrelVM();
                const SQInteger top = sq_gettop(sq);
                sq_compilebuffer(sq, text.data(), SQInteger(text.size()), "fuzz", SQFalse);
                sq_settop(sq, top);
            }
            else
                vm->ExecuteBuffer(text.data(), int32_t(text.size()), nullptr, "fuzz");
        }
    }
    vm->Close();
    vm->Release();
    return 0;
}
