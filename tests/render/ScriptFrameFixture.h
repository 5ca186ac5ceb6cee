#pragma once
// A script VM carrying the whole script API over an OpenGL renderer opened
// hidden at 128 x 128: the fixture of frame tests that draw through the
// natives.

#include "CoreFrameFixture.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "../support/NativeTestSupport.h"
#include "../support/ScriptHarness.h"
#include "platform/io/CFile.h"
#include "script/api/ScriptApi.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

namespace egltest {

inline constexpr uint32_t kScriptFrameSide = 128;

// The renderer as "r" and factories over it as "f" in a script VM, the
// generated fonts under "@gen/", the script fixtures under "@test/" and a
// writable folder under "@frames/".
class ScriptFrame : public CoreFrame<kScriptFrameSide>
{
protected:
    void SetUp() override
    {
        CoreFrame<kScriptFrameSide>::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        output = std::filesystem::temp_directory_path() / ("zz_script_frames_" + std::to_string(::getpid()));
        std::filesystem::create_directories(output);
        ASSERT_TRUE(core.fileSystem.Mount(new Bv::IO::CFile(ZZ_BIN_DIR "/../core"), "@gen/"));
        ASSERT_TRUE(core.fileSystem.Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/script"), "@test/"));
        ASSERT_TRUE(core.fileSystem.Mount(new Bv::IO::CFile(output.string().c_str()), "@frames/"));
        // The VM carries the whole script API, as the viewer's.
        harness = std::make_unique<zztest::ScriptHarness>(WholeScriptApi());
        factories = new nResourceFactories;
        factories->AddRef();
        factories->SetRendererFactory(new nRendererResourceFactory(renderer.get()));
        zztest::BindReference<objectTypeRenderer>(*harness, "r", renderer.get());
        zztest::BindReference<objectTypeResourceFactories>(*harness, "f", factories);
    }
    void TearDown() override
    {
        // The script's textures and fonts go before the renderer.
        harness.reset();
        nSharedObject::Release(factories);
        factories = nullptr;
        std::filesystem::remove_all(output);
        CoreFrame<kScriptFrameSide>::TearDown();
    }

    // The script's exceptions, one a line.
    std::string Events() const
    {
        std::string text;
        for (const std::string& event : harness->events)
            text += event + "\n";
        return text;
    }

    // The engine object a root-table reference carries, null when the slot
    // holds none of that kind.
    template <int32_t Type>
    typename NativeKind<Type>::Object* RootObject(const char* slot)
    {
        HSQUIRRELVM v = harness->Sq();
        const SQInteger top = sq_gettop(v);
        sq_pushroottable(v);
        sq_pushstring(v, slot, -1);
        void* stand = nullptr;
        if (SQ_SUCCEEDED(sq_get(v, -2)))
            GetNativeReference(v, -1, Type, &stand);
        sq_settop(v, top);
        return stand ? NativeObjectOf<Type>(stand) : nullptr;
    }

    std::unique_ptr<zztest::ScriptHarness> harness;
    nResourceFactories* factories = nullptr;
    std::filesystem::path output;
};

} // namespace egltest
