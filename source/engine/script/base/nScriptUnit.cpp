/*
 * Runs one script class on behalf of one engine object. Setup loads the file, constructs the class
 * and writes the stored parameters into the instance. An event then calls BeginMethodCall, the
 * push methods and Call in that order, with the owner always first. FromMetaTag and ToMetaTag use
 * the same tag names, so path, class and parameters round-trip.
 */
#include "script/base/nScriptUnit.h"

#include <cstdio>
#include <cstring>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "script/base/nScriptVM.h"

using Bv::Log;

namespace {

bool IsParameterType(int type)
{
    return type == nVariant::TypeFloat || type == nVariant::TypeBool || type == nVariant::TypeInt ||
           type == nVariant::TypeString;
}

} // namespace

nScriptUnit::nScriptUnit(nScriptVM* vm, void* owner, int32_t ownerType)
    : m_vm(vm), m_ownerType(ownerType), m_owner(owner)
{
}

nScriptUnit::~nScriptUnit()
{
    // The parameters, the owner reference, the instance and then the VM go
    // in the reverse of their declaration.
}

bool nScriptUnit::Setup()
{
    if (!m_vm)
        return false;
    // Calling Setup twice constructs once; after ReleaseInstance the next Setup builds a fresh
    // instance.
    if (m_instance || m_scriptPath.IsTextEmpty() || m_className.IsTextEmpty())
        return true;
    if (!m_vm->ExecuteFile(m_scriptPath.GetText()))
        return false;
    // Calling the class name with no object constructs it; a failed load or begin returns false
    // without Kill.
    if (!m_vm->BeginCall(m_className.GetText(), nullptr, nullptr))
        return false;
    nScriptValue result;
    if (m_vm->Call(&result) && result.GetKind() == nScriptValue::KindObject)
    {
        // A constructor that set this unit up again gave it an instance
        // already: that one stays, this one goes with the result.
        if (m_instance)
            return true;
        // ReleaseObject stops the result from deleting the handle when it goes out of scope,
        // leaving m_instance its only owner.
        m_instance = result.ReleaseObject();
        // For a name added twice, the later value is the one the instance keeps.
        for (nVariant* parameter : m_parameters)
            m_vm->SetSlot(parameter->GetName().GetText(), nScriptValue(*parameter), m_instance);
        return true;
    }
    // Reached when the call failed or gave back something other than an object.
    char text[512];
    std::snprintf(text, sizeof text, "Function call to '%s' failed.", m_className.GetText());
    m_vm->Kill(text);
    return false;
}

void nScriptUnit::ReleaseInstance()
{
    m_ownerReference.Reset();
    m_instance.Reset();
}

bool nScriptUnit::BeginMethodCall(const char* name, nScriptObject* method)
{
    if (!m_vm || !m_instance)
        return false;
    // Fetched before BeginCall because making the reference runs NewTable, SetSlot and GetObject,
    // and nothing may run on the VM between BeginCall and Call.
    nScriptObject* owner = GetOwnerReference();
    if (!m_vm->BeginCall(name, method, m_instance))
        return false;
    if (owner)
        return m_vm->PushArg(nScriptValue(owner));
    // Without a reference, the owner goes as a raw pointer with its type id.
    return m_vm->PushArg(nScriptValue(m_owner, m_ownerType));
}

nScriptObject* nScriptUnit::GetOwnerReference()
{
    // One reference per unit rather than a new one per event: events reach
    // every unit every frame. It is invalidated with the owner like any other.
    if (m_ownerReference || !m_owner)
        return m_ownerReference;
    // The owner is stored in a scratch table and read back as a handle, which is the only part
    // kept; on failure the member stays null and the next call tries again.
    nScriptObject* holder = m_vm->NewTable();
    if (holder && m_vm->SetSlot("owner", nScriptValue(m_owner, m_ownerType), holder))
        m_ownerReference = m_vm->GetObject("owner", holder);
    delete holder;
    return m_ownerReference;
}

bool nScriptUnit::PushUserPointerArg(void* pointer, int32_t typeId)
{
    return m_vm && m_vm->PushArg(nScriptValue(pointer, typeId));
}

bool nScriptUnit::PushArg(const nScriptValue& value)
{
    return m_vm && m_vm->PushArg(value);
}

bool nScriptUnit::Call(nScriptValue* result)
{
    return m_vm && m_vm->Call(result);
}

void nScriptUnit::AddParameter(const char* name, const nVariant& value)
{
    // The new variant belongs to m_parameters; appending at the tail keeps declaration order.
    nVariant* parameter = new nVariant;
    parameter->SetNamedInt(name, 0);
    *parameter = value;
    m_parameters.InsertAfter(parameter, m_parameters.GetTail());
}

bool nScriptUnit::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("ScriptUnit"))
    {
        Bv::Log::Error() << "Could not parse script unit, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    // Path and class are cleared so a tag lacking them leaves them empty, while parameters are
    // only appended; when a child tag repeats, the last one wins.
    m_scriptPath = "";
    m_className = "";
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (child->HasName("ScriptPath"))
            m_scriptPath = child->GetValue().GetText();
        else if (child->HasName("Script"))
        {
            const char* path = child->GetValue().GetText();
            // A path such as builtin/x.nut becomes @core/builtin/x.nut; 8 is the length of the
            // prefix.
            if (std::strncmp(path, "builtin/", 8) == 0)
            {
                m_scriptPath = "@core/";
                m_scriptPath += path;
            }
            else
                m_scriptPath = path;
        }
        else if (child->HasName("Class"))
            m_className = child->GetValue().GetText();
        else if (child->HasName("ParmList"))
        {
            for (const nMetaTag* parm : child->GetChildren())
            {
                const nMetaTag* id = parm->FindChild("Id");
                const nMetaTag* value = parm->FindChild("Value");
                if (!id || !value)
                {
                    Bv::Log::Warning() << "Incomplete script parameter declaration ignored.\n";
                    continue;
                }
                if (!IsParameterType(value->GetType()))
                {
                    Bv::Log::Warning() << "parameter '" << id->GetValue().GetText() << "' type is invalid.\n";
                    continue;
                }
                AddParameter(id->GetValue().GetText(), value->GetValue());
            }
        }
        else
            Bv::Log::Warning() << "Unknown tag '" << child->GetName() << "' in <ScriptUnit>.\n";
    }
    return true;
}

nMetaTag* nScriptUnit::ToMetaTag() const
{
    // Null when there is nothing to write; partial failures below are logged, but the root is
    // still returned.
    if (m_scriptPath.IsTextEmpty() && m_className.IsTextEmpty() && !m_parameters.GetHead())
        return nullptr;
    nMetaTag* root = new (std::nothrow) nMetaTag("ScriptUnit");
    if (!root)
    {
        Bv::Log::Error() << "Could not serialize script unit. Failed to create root tag.\n";
        return nullptr;
    }
    if (!m_scriptPath.IsTextEmpty())
        root->AddChild("ScriptPath", m_scriptPath.GetText());
    if (!m_className.IsTextEmpty())
        root->AddChild("Class", m_className.GetText());
    if (!m_parameters.GetHead())
        return root;
    nMetaTag* list = root->AddChild("ParmList");
    if (!list)
    {
        Bv::Log::Warning() << "Failed to serialize instance parameter list.\n";
        return root;
    }
    for (const nVariant* parameter : m_parameters)
    {
        nMetaTag* parm = list->AddChild("Parm");
        nMetaTag* value = nullptr;
        // A parameter whose Id or Value tag could not be added is warned about and skipped; the
        // others are still written.
        if (parm && parm->AddChild("Id", parameter->GetName().GetText()))
        {
            value = parm->AddChild("Value");
            if (value)
                value->GetValue() = *parameter;
        }
        if (!value)
            Bv::Log::Warning() << "Failed to serialize instance parameter '" << parameter->GetName() << "'.\n";
    }
    return root;
}
