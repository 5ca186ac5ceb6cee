#pragma once

class nScriptVM;

// What a script-binding plug-in hands over: its first operation adds the
// plug-in's natives, classes and constants to the VM given. The VM that
// loaded the plug-in keeps the interface and deletes it when it goes; the
// library itself stays loaded.
class nIScriptBinding
{
public:
    virtual void Register(nScriptVM* vm) = 0;
    virtual ~nIScriptBinding() = default;
};

// The class name a script-binding plug-in reports (nPluginManager).
template <class T>
struct nPluginTraits;

template <>
struct nPluginTraits<nIScriptBinding>
{
    static constexpr const char* kClassName = "ScriptBinding";
};
