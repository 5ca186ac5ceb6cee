// The VM's slots, tables and arrays, the calls into scripts and the values
// that cross between them; opening, running and reporting are in
// nSquirrelVM.cpp.
#include "script/nSquirrelVM.h"

#include "core/Log.h"
#include "script/nSquirrelObject.h"

namespace {

// Every handle passed to this VM must be an nSquirrelObject. The object is returned by value,
// without a reference of its own.
HSQOBJECT ObjectOf(nScriptObject* handle)
{
    return static_cast<nSquirrelObject*>(handle)->GetSquirrelObject();
}

} // namespace

// A null container means the root table.
void nSquirrelVM::PushContainer(nScriptObject* container)
{
    if (container)
        sq_pushobject(m_vm, ObjectOf(container));
    else
        sq_pushroottable(m_vm);
}

// A found slot gives a new handle holding its own strong reference, which the caller deletes; a
// missing slot gives null. Either way the stack is restored.
nScriptObject* nSquirrelVM::GetObject(const char* name, nScriptObject* container)
{
    if (!m_vm || !name)
        return nullptr;
    const SQInteger top = sq_gettop(m_vm);
    PushContainer(container);
    sq_pushstring(m_vm, name, -1);
    nScriptObject* handle = nullptr;
    if (SQ_SUCCEEDED(sq_get(m_vm, -2)))
    {
        HSQOBJECT object;
        sq_getstackobj(m_vm, -1, &object);
        handle = new nSquirrelObject(this, object);
    }
    sq_settop(m_vm, top);
    return handle;
}

bool nSquirrelVM::GetSlot(const char* name, nScriptValue& out, nScriptObject* container)
{
    if (!m_vm || !name)
        return false;
    const SQInteger top = sq_gettop(m_vm);
    PushContainer(container);
    sq_pushstring(m_vm, name, -1);
    bool found = false;
    // GetValue can create a handle in out for a value that is not a primitive.
    if (SQ_SUCCEEDED(sq_get(m_vm, -2)))
        found = GetValue(-1, out);
    sq_settop(m_vm, top);
    return found;
}

bool nSquirrelVM::SetSlot(const char* name, const nScriptValue& value, nScriptObject* container)
{
    if (!m_vm)
        return false;
    const SQInteger top = sq_gettop(m_vm);
    PushContainer(container);
    if (name)
        sq_pushstring(m_vm, name, -1);
    else
        sq_pushnull(m_vm);
    if (!PushValue(value))
    {
        sq_settop(m_vm, top);
        return false;
    }
    // The container sits below the key and value. Tables and classes use newslot, which creates a
    // missing key; other containers use sq_set, which needs the slot to exist.
    const SQObjectType type = sq_gettype(m_vm, -3);
    if (type == OT_TABLE || type == OT_CLASS)
        sq_newslot(m_vm, -3, SQFalse);
    else
        sq_set(m_vm, -3);
    sq_settop(m_vm, top);
    return true;
}

nScriptObject* nSquirrelVM::NewTable()
{
    if (!m_vm)
        return nullptr;
    // The handle's reference keeps the table alive once the stack copy is popped.
    sq_newtable(m_vm);
    HSQOBJECT object;
    sq_getstackobj(m_vm, -1, &object);
    nScriptObject* handle = new nSquirrelObject(this, object);
    sq_pop(m_vm, 1);
    return handle;
}

nScriptObject* nSquirrelVM::NewArray()
{
    if (!m_vm)
        return nullptr;
    sq_newarray(m_vm, 0);
    HSQOBJECT object;
    sq_getstackobj(m_vm, -1, &object);
    nScriptObject* handle = new nSquirrelObject(this, object);
    sq_pop(m_vm, 1);
    return handle;
}

bool nSquirrelVM::ArrayAppend(const nScriptValue& value, nScriptObject* array)
{
    if (!m_vm || !array)
        return false;
    const SQInteger top = sq_gettop(m_vm);
    sq_pushobject(m_vm, ObjectOf(array));
    if (!PushValue(value))
    {
        sq_settop(m_vm, top);
        return false;
    }
    // sq_arrayappend consumes the value; resetting the top also drops the array.
    const bool appended = SQ_SUCCEEDED(sq_arrayappend(m_vm, -2));
    sq_settop(m_vm, top);
    return appended;
}

bool nSquirrelVM::CanBeginCall(const char* name) const
{
    // A base of 0 or more means BeginCall has pushed a function and Call has not run yet.
    if (m_callBase < 0)
        return true;
    Bv::Log::Error() << "Script call to '" << (name ? name : "") << "' refused: another call is being prepared.\n";
    return false;
}

bool nSquirrelVM::CanEnter()
{
    // Natives that raise events which call scripts which call those natives
    // again would run into the runtime's own native-call limit, whose error
    // is lost when its handler cannot run any more: stop well before it.
    if (m_entryDepth < kMaxEntryDepth)
        return true;
    ReportRuntimeError("Script calls nested too deeply");
    return false;
}

bool nSquirrelVM::BeginCall(const char* name, nScriptObject* function, nScriptObject* thisObject)
{
    if (!m_vm || GetState() != StateNormal || !CanBeginCall(name))
        return false;
    // After success the stack holds the function, then "this" (the container or the root table),
    // and then the arguments pushed by the Push*Arg calls.
    const SQInteger top = sq_gettop(m_vm);
    if (function)
        sq_pushobject(m_vm, ObjectOf(function));
    else
    {
        // Nothing has been pushed yet in this branch, so returning leaves the stack unchanged.
        if (!name)
            return false;
        PushContainer(thisObject);
        sq_pushstring(m_vm, name, -1);
        if (SQ_FAILED(sq_get(m_vm, -2)))
        {
            sq_settop(m_vm, top);
            return false;
        }
        // Removes the container from below the fetched function. For BeginCall("f", nullptr, obj):
        // obj and f become f, then obj is pushed again as "this".
        sq_remove(m_vm, -2);
    }
    PushContainer(thisObject);
    // The count starts at 1 because "this" is passed as the first parameter.
    m_pendingArgs = 1;
    m_callBase = top;
    m_callName = name;
    return true;
}

bool nSquirrelVM::PushNullArg()
{
    if (!m_vm || m_callBase < 0)
        return false;
    ++m_pendingArgs;
    sq_pushnull(m_vm);
    return true;
}

bool nSquirrelVM::PushArg(const nScriptValue& value)
{
    if (!m_vm || m_callBase < 0)
        return false;
    ++m_pendingArgs;
    if (PushValue(value))
        return true;
    // One value per counted argument, whatever failed.
    sq_pushnull(m_vm);
    return false;
}

bool nSquirrelVM::PushStringArg(const char* bytes, size_t length)
{
    if (!m_vm || m_callBase < 0)
        return false;
    ++m_pendingArgs;
    // The explicit length keeps embedded zero bytes; null bytes become an empty string.
    sq_pushstring(m_vm, bytes ? bytes : "", bytes ? SQInteger(length) : 0);
    return true;
}

void nSquirrelVM::AbandonCall()
{
    // Resets the stack to its height before BeginCall, dropping the function, "this" and every
    // argument.
    if (m_vm && m_callBase >= 0)
        sq_settop(m_vm, m_callBase);
    m_callBase = -1;
    m_pendingArgs = 0;
}

bool nSquirrelVM::Call(nScriptValue* result)
{
    if (!m_vm || m_callBase < 0)
        return false;
    if (GetState() != StateNormal)
    {
        AbandonCall();
        return false;
    }
    if (!CanEnter())
    {
        AbandonCall();
        return false;
    }
    // For example, BeginCall followed by two PushArg calls gives a count of 3: "this" plus two
    // arguments.
    const SQInteger base = m_callBase;
    const int32_t count = m_pendingArgs;
    // The call may run natives that begin calls of their own.
    m_callBase = -1;
    m_pendingArgs = 0;
    EnterScript(m_callName);
    // Keeping the result leaves it on top for GetValue, and resetting to base then drops it along
    // with the function and its arguments.
    const bool called = RunBounded(count, true);
    if (called && result)
        GetValue(-1, *result);
    sq_settop(m_vm, base);
    LeaveScript();
    return called;
}

bool nSquirrelVM::CallObjects(const char* name, const HSQOBJECT& function, const HSQOBJECT& thisObject,
                              const HSQOBJECT& owner, const nScriptValue* extra)
{
    if (!m_vm || GetState() != StateNormal || !CanBeginCall(name) || !CanEnter())
        return false;
    const SQInteger top = sq_gettop(m_vm);
    sq_pushobject(m_vm, function);
    sq_pushobject(m_vm, thisObject);
    sq_pushobject(m_vm, owner);
    // params counts "this" and owner, plus the extra value when there is one. No preparation state
    // is touched, so a call being prepared is left as it was.
    int32_t params = 2;
    if (extra)
    {
        PushValue(*extra);
        ++params;
    }
    EnterScript(name);
    const bool called = RunBounded(params, false);
    // The runtime leaves the function on the stack after the call.
    if (sq_gettop(m_vm) == top + 1)
        sq_pop(m_vm, 1);
    else
        sq_settop(m_vm, top);
    LeaveScript();
    return called;
}

bool nSquirrelVM::PushNull()
{
    if (!m_vm)
        return false;
    sq_pushnull(m_vm);
    return true;
}

// Integers push as SQInteger and strings are measured up to their zero byte. Any kind without a
// mapping falls through to null and still returns true.
bool nSquirrelVM::PushValue(const nScriptValue& value)
{
    if (!m_vm)
        return false;
    switch (value.GetKind())
    {
    case nScriptValue::KindVariant: {
        const nVariant& variant = value.GetVariant();
        int i = 0;
        float f = 0.0f;
        bool b = false;
        switch (variant.GetType())
        {
        case nVariant::TypeFloat:
            variant.GetFloat(f);
            sq_pushfloat(m_vm, f);
            return true;
        case nVariant::TypeBool:
            variant.GetBool(b);
            sq_pushbool(m_vm, b ? SQTrue : SQFalse);
            return true;
        case nVariant::TypeInt:
            variant.GetInt(i);
            sq_pushinteger(m_vm, i);
            return true;
        case nVariant::TypeString:
            sq_pushstring(m_vm, variant.GetText(), -1);
            return true;
        default:
            break;
        }
        break;
    }
    case nScriptValue::KindObject:
        if (value.GetObject())
        {
            sq_pushobject(m_vm, ObjectOf(value.GetObject()));
            return true;
        }
        break;
    default:
        break;
    }
    // No script value for none, binary data or a user pointer this VM cannot
    // turn into a reference: null keeps one value per argument.
    sq_pushnull(m_vm);
    return true;
}

bool nSquirrelVM::GetValue(SQInteger index, nScriptValue& out)
{
    if (!m_vm)
        return false;
    switch (sq_gettype(m_vm, index))
    {
    case OT_BOOL: {
        SQBool b = SQFalse;
        sq_getbool(m_vm, index, &b);
        out = b != SQFalse;
        return true;
    }
    case OT_INTEGER: {
        SQInteger i = 0;
        sq_getinteger(m_vm, index, &i);
        // Low 32 bits, two's complement, as every 32-bit engine value.
        out = int(int32_t(uint32_t(uint64_t(i))));
        return true;
    }
    case OT_FLOAT: {
        SQFloat f = 0.0f;
        sq_getfloat(m_vm, index, &f);
        out = float(f);
        return true;
    }
    case OT_STRING: {
        const SQChar* text = nullptr;
        sq_getstring(m_vm, index, &text);
        out = text;
        return true;
    }
    // Every other type, null included, gives a new handle holding a strong reference, owned by
    // whoever holds out.
    default: {
        HSQOBJECT object;
        sq_getstackobj(m_vm, index, &object);
        out = static_cast<nScriptObject*>(new nSquirrelObject(this, object));
        return true;
    }
    }
}
