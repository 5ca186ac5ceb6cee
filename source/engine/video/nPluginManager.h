#pragma once
// Loads plug-in libraries that provide an engine interface. A library
// exports "getPluginClass", "getPluginVersion", "setSharedPlatform" and
// "createPluginInterface". A library once loaded is never unloaded: objects
// it created may outlive any record of it, and their code lives in it.

#include <cstring>

#include "core/nAutoList.h"
#include "core/nString.h"
#include "platform/DynamicLibrary.h"
#include "platform/Platform.h"

class nRenderer;

// The interface class a plug-in must name for each interface type.
template <class T>
struct nPluginTraits;

template <>
struct nPluginTraits<nRenderer>
{
    static constexpr const char* kClassName = "Renderer";
};

template <class T>
class nPluginManager
{
public:
    static constexpr int kVersion = 1;

    using GetClassFunction = const char* (*)();
    using GetVersionFunction = int (*)();
    using SetPlatformFunction = void (*)(Bv::Platform*);
    using CreateFunction = T* (*)();

    struct Plugin
    {
        nString path;
        void* module = nullptr; // the loaded library, left open for the life of the process
    };

    // The library at path, checked and recorded; null when it cannot be
    // loaded, lacks an export, names another class or another version.
    static Plugin* Load(const char* path)
    {
        Plugin* plugin = Open(path, InterfaceExport::CheckedLater);
        if (plugin && !GetPlugins().InsertAfter(plugin, nullptr))
        {
            delete plugin;
            return nullptr;
        }
        return plugin;
    }

    // Whether a library must export "createPluginInterface" to be accepted.
    // Required, it is looked up with the other exports, before the
    // platform is handed over.
    enum class InterfaceExport
    {
        CheckedLater,
        Required,
    };

    // The library at path, checked, in a record the caller owns (not listed
    // among the process's plug-ins); null as for Load.
    static Plugin* Open(const char* path, InterfaceExport interfaceExport)
    {
        Plugin* plugin = new (std::nothrow) Plugin();
        if (!plugin)
            return nullptr;
        plugin->module = Bv::LoadDynamicLibrary(path);
        if (!plugin->module || !Accept(plugin->module, interfaceExport))
        {
            delete plugin;
            return nullptr;
        }
        plugin->path = path;
        return plugin;
    }

    // A new interface from the plug-in (the caller owns it), or null for a
    // null record, a missing export or a null result.
    static T* CreateInterface(Plugin* plugin)
    {
        if (!plugin || !plugin->module)
            return nullptr;
        auto create = reinterpret_cast<CreateFunction>(Bv::GetDynamicLibrarySymbol(plugin->module, "createPluginInterface"));
        if (!create)
            return nullptr;
        return create();
    }

    // Every plug-in loaded in this process; clearing it deletes the records
    // but unloads nothing.
    static nAutoList<Plugin*>& GetPlugins()
    {
        static nAutoList<Plugin*> plugins;
        return plugins;
    }

private:
    static bool Accept(void* module, InterfaceExport interfaceExport)
    {
        auto getClass = reinterpret_cast<GetClassFunction>(Bv::GetDynamicLibrarySymbol(module, "getPluginClass"));
        auto getVersion = reinterpret_cast<GetVersionFunction>(Bv::GetDynamicLibrarySymbol(module, "getPluginVersion"));
        auto setPlatform = reinterpret_cast<SetPlatformFunction>(Bv::GetDynamicLibrarySymbol(module, "setSharedPlatform"));
        if (!getClass || !getVersion || !setPlatform)
            return false;
        if (interfaceExport == InterfaceExport::Required &&
            !Bv::GetDynamicLibrarySymbol(module, "createPluginInterface"))
            return false;
        const char* className = getClass();
        if (!className || std::strcmp(className, nPluginTraits<T>::kClassName) != 0)
            return false;
        if (getVersion() != kVersion)
            return false;
        setPlatform(Bv::Platform::Get());
        return true;
    }
};

// Renderer selection by identifier for plug-ins ("@" + a path relative to
// the executable's folder): logs the attempt and its outcome and returns
// the new renderer, or null.
nRenderer* LoadRendererPlugin(const char* identifier);
