// The plug-in loader against libraries built in the tree: one good renderer
// plug-in and one per broken contract.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>

#include <memory>
#include <string>

#include "FactoryTestSupport.h"
#include "core/FileAccess.h"
#include "platform/Platform.h"
#include "video/nPluginManager.h"
#include "video/nRenderer.h"

namespace {

using Manager = nPluginManager<nRenderer>;

// The loader hands plug-ins the platform, whose first use installs its file
// system for the core library's reads; the other suites of this program
// expect the plain one, so it is put back after each test.
class PluginManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_access = Bv::FileAccess::GetCurrent();
        Bv::Platform::Get();
    }
    void TearDown() override { Bv::FileAccess::SetCurrent(m_access); }

private:
    Bv::FileAccess* m_access = nullptr;
};

std::string PluginFolder()
{
    return std::string(ZZ_BIN_DIR) + "/test_plugins";
}

std::string PluginPath(const char* name)
{
    return PluginFolder() + "/" + name + ".so";
}

// What the library's own exports were asked, read from the library itself.
std::string CallsOf(const char* name)
{
    void* module = dlopen(PluginPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return "(not loaded)";
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(module, "getPluginCallLog"));
    std::string result = calls ? calls() : "(no log)";
    dlclose(module); // drops only the reference RTLD_NOLOAD took
    return result;
}

// What the library's exports were asked after an earlier CallsOf gave
// `before`: a library another test of this process loaded may still be loaded,
// its log with it.
std::string CallsSince(const char* name, const std::string& before)
{
    const std::string now = CallsOf(name);
    return now.rfind(before, 0) == 0 ? now.substr(before.size()) : now;
}

TEST_F(PluginManager, EveryBrokenContractIsRefusedAtItsCheck)
{
    const struct
    {
        const char* name;
        const char* calls; // what the loader asked before refusing
    } cases[] = {
        {"zz_plugin_lowercase", "class;"},
        {"zz_plugin_version2", "class;version;"},
        {"zz_plugin_no_platform", ""},
    };
    const uint32_t before = Manager::GetPlugins().GetCount();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(std::ifstream(PluginPath(c.name)).good()) << "plug-in not built: " << PluginPath(c.name);
        const std::string earlier = CallsOf(c.name);
        EXPECT_EQ(Manager::Load(PluginPath(c.name).c_str()), nullptr);
        EXPECT_EQ(CallsSince(c.name, earlier), c.calls);
    }
    EXPECT_EQ(Manager::Load(PluginPath("zz_plugin_missing").c_str()), nullptr);
    EXPECT_EQ(Manager::Load(nullptr), nullptr);
    EXPECT_EQ(Manager::GetPlugins().GetCount(), before);
}

TEST_F(PluginManager, GoodPluginIsRecordedGetsThePlatformAndMakesARenderer)
{
    const std::string path = PluginPath("zz_plugin_good");
    const std::string earlier = CallsOf("zz_plugin_good");
    Manager::Plugin* plugin = Manager::Load(path.c_str());
    ASSERT_NE(plugin, nullptr) << dlerror();
    EXPECT_STREQ(plugin->path.GetText(), path.c_str());
    EXPECT_EQ(Manager::GetPlugins().GetTail()->value, plugin);
    EXPECT_EQ(CallsSince("zz_plugin_good", earlier), "class;version;platform;");

    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto received = reinterpret_cast<Bv::Platform* (*)()>(dlsym(module, "getReceivedPlatform"));
    EXPECT_EQ(received(), Bv::Platform::Get());
    dlclose(module);

    std::unique_ptr<nRenderer> renderer(Manager::CreateInterface(plugin));
    ASSERT_NE(renderer, nullptr);
    EXPECT_STREQ(renderer->GetName(), "Test Plugin Renderer.");
    EXPECT_EQ(Manager::CreateInterface(nullptr), nullptr);
}

TEST_F(PluginManager, MissingOrNullInterfaceGivesNoRenderer)
{
    for (const char* name : {"zz_plugin_no_create", "zz_plugin_null_create"})
    {
        SCOPED_TRACE(name);
        Manager::Plugin* plugin = Manager::Load(PluginPath(name).c_str());
        ASSERT_NE(plugin, nullptr); // the interface export is not checked at load
        EXPECT_EQ(Manager::CreateInterface(plugin), nullptr);
    }
}

TEST_F(PluginManager, RendererSelectionLogsEachOutcome)
{
    const nString savedFolder = Bv::Platform::GetExecutableFolder();
    Bv::Platform::SetExecutableFolder(PluginFolder().c_str());
    CapturedLog log;

    std::unique_ptr<nRenderer> good(LoadRendererPlugin("@zz_plugin_good.so"));
    nRenderer* broken = LoadRendererPlugin("@zz_plugin_version2.so");
    nRenderer* empty = LoadRendererPlugin("@zz_plugin_null_create.so");
    nRenderer* missing = LoadRendererPlugin("@zz_plugin_no_create.so");
    // An absolute path is not put under the executable's folder.
    std::unique_ptr<nRenderer> absolute(LoadRendererPlugin(("@" + PluginPath("zz_plugin_good")).c_str()));

    Bv::Log::SetCurrent(nullptr);
    Bv::Platform::SetExecutableFolder(savedFolder.GetText());

    ASSERT_NE(good, nullptr);
    EXPECT_EQ(broken, nullptr);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(absolute, nullptr);
    const std::vector<std::string> expected = {
        "Loading renderer plugin '@zz_plugin_good.so'...\n",
        "    Done, renderer 'Test Plugin Renderer.' loaded.\n",
        "Loading renderer plugin '@zz_plugin_version2.so'...\n",
        "[!]     Renderer plugin failed.\n",
        "Loading renderer plugin '@zz_plugin_null_create.so'...\n",
        "[!]     Renderer plugin failed.\n",
        "Loading renderer plugin '@zz_plugin_no_create.so'...\n",
        "[!]     Renderer plugin failed.\n",
        "Loading renderer plugin '@" + PluginPath("zz_plugin_good") + "'...\n",
        "    Done, renderer 'Test Plugin Renderer.' loaded.\n",
    };
    EXPECT_EQ(log.lines, expected);
}

} // namespace
