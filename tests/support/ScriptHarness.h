#pragma once
// An opened engine script VM for tests: recording hooks, the log captured,
// the core script run, and helpers that evaluate a script expression into
// text ("error: <message>" when it raised one) without disturbing the VM.

#include <string>
#include <vector>

#include <squirrel.h>

#include "CapturedLog.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "script/ZedezivVM.h"

namespace zztest {

// Each hook call as one line: "compile <description>|<source>|<line>",
// "exception <description>", "killed <description>", "debug <event>|<function>".
class RecordingHooks : public nScriptVM::EventHookTable
{
public:
    explicit RecordingHooks(std::vector<std::string>& events, bool* destroyed = nullptr)
        : m_events(events), m_destroyed(destroyed)
    {
    }
    ~RecordingHooks() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    void OnDebugHook(int32_t event, const char*, int32_t, const char* function) override
    {
        m_events.push_back("debug " + std::string(1, char(event)) + "|" + function);
    }
    void OnVMKilled(const char* description) override { m_events.push_back(std::string("killed ") + description); }
    void OnCompilerError(const char* description, const char* source, int32_t line) override
    {
        m_events.push_back(std::string("compile ") + description + "|" + source + "|" + std::to_string(line));
    }
    void OnRuntimeException(const char* description) override
    {
        m_events.push_back(std::string("exception ") + description);
    }

private:
    std::vector<std::string>& m_events;
    bool* m_destroyed;
};

// "@core/" serves content/core and "@test/" tests/data/script, once per
// process.
inline void MountScriptFolders()
{
    static bool mounted = false;
    if (mounted)
        return;
    mounted = true;
    Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
    files->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/../../content/core"), "@core/");
    files->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/script"), "@test/");
}

// The script API the suite's harnesses carry unless given one: each suite
// that opens them says which (the script suite the whole API, the others the
// bare runtime) in its SuiteScriptApi.cpp.
const nScriptApi& SuiteScriptApi();

class ScriptHarness
{
public:
    explicit ScriptHarness(bool runCore = true) : ScriptHarness(SuiteScriptApi(), runCore) {}
    // An observer sees what the API registers as the VM opens.
    explicit ScriptHarness(const nScriptApi& api, bool runCore = true, NativeRegistrationObserver* observer = nullptr)
    {
        MountScriptFolders();
        vm = new ZedezivVM;
        vm->AddRef();
        vm->SetRegistrationObserver(observer);
        vm->Open(api);
        vm->SetRegistrationObserver(nullptr);
        vm->SetEventHooks(new RecordingHooks(events), false);
        if (runCore)
            coreRan = vm->ExecuteFile("@core/script/nad.nut");
    }
    ~ScriptHarness()
    {
        vm->Close();
        vm->Release();
    }
    ScriptHarness(const ScriptHarness&) = delete;
    ScriptHarness& operator=(const ScriptHarness&) = delete;

    HSQUIRRELVM Sq() const { return vm->GetSquirrelVM(); }

    // Runs statements through the VM (errors reach the hooks).
    bool Run(const std::string& text) { return vm->ExecuteBuffer(text.c_str(), int32_t(text.size()), nullptr, "test"); }

    // The value of an expression as text; a raised error gives
    // "error: <message>". Errors bypass the hooks, so the VM stays usable.
    std::string Eval(const std::string& expression)
    {
        HSQUIRRELVM v = Sq();
        const SQInteger top = sq_gettop(v);
        const std::string text = "return (" + expression + ");";
        std::string result;
        if (SQ_FAILED(sq_compilebuffer(v, text.c_str(), SQInteger(text.size()), "eval", SQFalse)))
            result = "compile error";
        else
        {
            sq_pushroottable(v);
            if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)))
                result = "error: " + LastError();
            else
                result = ToText(-1);
        }
        sq_settop(v, top);
        return result;
    }

    // The text of the value at a stack index, as the language's tostring,
    // with the type's name in front for null and booleans to tell them apart.
    std::string ToText(SQInteger index)
    {
        HSQUIRRELVM v = Sq();
        if (sq_gettype(v, index) == OT_NULL)
            return "null";
        const SQInteger top = sq_gettop(v);
        std::string text;
        const SQChar* s = nullptr;
        if (SQ_SUCCEEDED(sq_tostring(v, index)) && SQ_SUCCEEDED(sq_getstring(v, -1, &s)))
            text = s;
        sq_settop(v, top);
        return text;
    }

    std::string LastError()
    {
        HSQUIRRELVM v = Sq();
        sq_getlasterror(v);
        std::string text = "null";
        const SQChar* s = nullptr;
        if (SQ_SUCCEEDED(sq_getstring(v, -1, &s)))
            text = s;
        sq_pop(v, 1);
        return text;
    }

    CapturedLog log;
    std::vector<std::string> events;
    ZedezivVM* vm = nullptr;
    bool coreRan = false;
};

} // namespace zztest
