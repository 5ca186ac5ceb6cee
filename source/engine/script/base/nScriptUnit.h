#pragma once

#include <cstdint>

#include "core/nAutoList.h"
#include "core/nAutoPtr.h"
#include "core/nList.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "core/nVariant.h"

class nMetaTag;
class nScriptObject;
class nScriptValue;
class nScriptVM;

// One script attached to an engine object: a file, a class it defines and
// named parameters. Setup constructs one instance of the class; events then
// call its methods with the owner as first argument.
//
// Shared so that an event can hold the units it is walking: a callback may
// remove its own unit, which then dies when the event lets go of it.
class nScriptUnit : public nSharedObject
{
public:
    // Holds one reference on the VM for the unit's life.
    nScriptUnit(nScriptVM* vm, void* owner, int32_t ownerType);
    ~nScriptUnit() override;
    nScriptUnit(const nScriptUnit&) = delete;
    nScriptUnit& operator=(const nScriptUnit&) = delete;

    // Runs the file, constructs the class and writes the parameters into the
    // instance. True with nothing to do when already set up or when path or
    // class is empty; a failed construction kills the VM.
    virtual bool Setup();
    virtual void ReleaseInstance();
    // Begins a call of an instance method (the cached handle, or the name
    // looked up in the instance) and pushes the owner as first argument.
    virtual bool BeginMethodCall(const char* name, nScriptObject* method);
    virtual bool PushUserPointerArg(void* pointer, int32_t typeId);
    virtual bool PushArg(const nScriptValue& value);
    virtual bool Call(nScriptValue* result);
    // The method handle a unit class caches for an event slot at Setup;
    // null when it caches none or the class lacks the method.
    virtual nScriptObject* GetCachedMethod(int32_t) const { return nullptr; }
    // An event's call of the method cached for a slot, with the owner and
    // an optional extra argument, made by the unit class straight from what
    // it cached. NotCached leaves the call to BeginMethodCall.
    enum class CachedCall : uint8_t
    {
        NotCached,
        NoMethod,
        Called,
    };
    virtual CachedCall CallCached(int32_t, const char*, const nScriptValue*) { return CachedCall::NotCached; }
    // Asks for the memory a cached call is about to read (the objects it
    // pushes), ahead of an event walk reaching the unit.
    virtual void PrefetchCachedCall() const {}

    // The "ScriptUnit" form. Reading appends parameters to those already held.
    bool FromMetaTag(const nMetaTag& tag);
    // Null (and nothing logged) when the unit has nothing to write.
    nMetaTag* ToMetaTag() const;

    nScriptObject* GetInstance() const { return m_instance; }
    void* GetOwner() const { return m_owner; }
    int32_t GetOwnerType() const { return m_ownerType; }
    nScriptVM* GetVM() const { return m_vm; }
    const nString& GetScriptPath() const { return m_scriptPath; }
    void SetScriptPath(const char* path) { m_scriptPath = path; }
    const nString& GetClassName() const { return m_className; }
    void SetClassName(const char* name) { m_className = name; }
    // The unit's own; each variant's name is the parameter's name.
    nList<nVariant*>& GetParameters() { return m_parameters; }
    const nList<nVariant*>& GetParameters() const { return m_parameters; }
    // Appends a named copy of the value.
    void AddParameter(const char* name, const nVariant& value);

    // Set when the unit left its scripted object; events skip it.
    bool IsRemoved() const { return m_removed; }
    void MarkRemoved() { m_removed = true; }

    // The owner as a script value, made once and pushed for every call;
    // null without an owner or when it could not be made.
    nScriptObject* GetOwnerReference();

private:
    // One reference; declared before the script objects, so it outlives them.
    nSharedPtr<nScriptVM> m_vm;
    nAutoPtr<nScriptObject> m_instance;
    nAutoPtr<nScriptObject> m_ownerReference;
    int32_t m_ownerType = -1;
    void* m_owner = nullptr; // borrowed: the object this unit scripts, which owns the unit
    nAutoList<nVariant*> m_parameters;
    nString m_scriptPath;
    nString m_className;
    bool m_removed = false;
};
