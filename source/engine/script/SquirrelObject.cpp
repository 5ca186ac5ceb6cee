/*
 * Implements the reference-holding handle for one Squirrel value. Every constructor starts from a
 * reset null object; Hold and TakeStackValue add a VM reference for ref-counted types and Drop
 * releases it. Slot access pushes the held value and a key on the VM stack, calls sq_get or
 * sq_rawset, and restores the recorded stack top, so each call leaves the stack as it found it.
 * Without a VM, calls do nothing and return an empty handle, null, zero or false. Iteration
 * differs: BeginIterate leaves two values that NextEntry works against and EndIterate pops.
 */
#include "script/SquirrelObject.h"

#include "script/NativeValues.h"

namespace {

// A reset object has null type, which is not ref-counted, so Hold and Drop add or release nothing
// for it.
HSQOBJECT NullObject()
{
    HSQOBJECT object;
    sq_resetobject(&object);
    return object;
}

} // namespace

SquirrelObject::SquirrelObject(HSQUIRRELVM vm) : m_object(NullObject()), m_vm(vm) {}

SquirrelObject::SquirrelObject(HSQUIRRELVM vm, const HSQOBJECT& object) : m_object(NullObject()), m_vm(vm)
{
    Hold(object);
}

// The copy shares the source's VM and takes its own reference, so either handle can be destroyed
// first.
SquirrelObject::SquirrelObject(const SquirrelObject& other) : m_object(NullObject()), m_vm(other.m_vm)
{
    Hold(other.m_object);
}

SquirrelObject::~SquirrelObject()
{
    Drop();
}

SquirrelObject& SquirrelObject::operator=(const SquirrelObject& other)
{
    if (this == &other)
        return *this;
    // The new value is retained before the old one goes: they may be one.
    HSQOBJECT old = m_object;
    // The old reference is released on the VM that took it, which may differ from the new one.
    HSQUIRRELVM oldVM = m_vm;
    m_vm = other.m_vm;
    m_object = other.m_object;
    if (m_vm && ISREFCOUNTED(m_object._type))
        sq_addref(m_vm, &m_object);
    if (oldVM && ISREFCOUNTED(old._type))
        sq_release(oldVM, &old);
    return *this;
}

SquirrelObject& SquirrelObject::operator=(SQInteger value)
{
    // Without a VM the assignment is ignored and the old value stays held.
    if (!m_vm)
        return *this;
    sq_pushinteger(m_vm, value);
    TakeStackValue(-1);
    sq_pop(m_vm, 1);
    return *this;
}

void SquirrelObject::Hold(const HSQOBJECT& object)
{
    m_object = object;
    if (m_vm && ISREFCOUNTED(m_object._type))
        sq_addref(m_vm, &m_object);
}

void SquirrelObject::Drop()
{
    if (m_vm && ISREFCOUNTED(m_object._type))
        sq_release(m_vm, &m_object);
    m_object = NullObject();
}

void SquirrelObject::TakeStackValue(SQInteger index)
{
    // On a missing VM or a bad index the old value stays held.
    if (!m_vm)
        return;
    HSQOBJECT object;
    if (SQ_FAILED(sq_getstackobj(m_vm, index, &object)))
        return;
    // The new value is referenced before Drop, so taking a value equal to the held one never
    // releases its last reference in between.
    if (ISREFCOUNTED(object._type))
        sq_addref(m_vm, &object);
    Drop();
    m_object = object;
}

void SquirrelObject::Push() const
{
    sq_pushobject(m_vm, m_object);
}

void SquirrelObject::PushKey(const char* key) const
{
    sq_pushstring(m_vm, key, -1);
}

void SquirrelObject::PushKey(SQInteger key) const
{
    sq_pushinteger(m_vm, key);
}

// A null pointer is stored as script null rather than an empty string.
void SquirrelObject::PushValue(const SQChar* value) const
{
    if (value)
        sq_pushstring(m_vm, value, -1);
    else
        sq_pushnull(m_vm);
}

// Pushes the slot's value above the held value on success; the caller
// restores the stack.
template <typename Key>
bool SquirrelObject::PushSlot(const Key& key) const
{
    if (!m_vm)
        return false;
    Push();
    PushKey(key);
    // Push left the held value at -2 under the key, which sq_get consumes.
    return SQ_SUCCEEDED(sq_get(m_vm, -2));
}

template <typename Key, typename Value>
bool SquirrelObject::RawSet(const Key& key, const Value& value)
{
    if (!m_vm)
        return false;
    // The top is saved so the stack is restored whether the set succeeds or fails.
    const SQInteger top = sq_gettop(m_vm);
    Push();
    PushKey(key);
    PushValue(value);
    const bool set = SQ_SUCCEEDED(sq_rawset(m_vm, -3));
    sq_settop(m_vm, top);
    return set;
}

// Generates the readers for both key types. A missing slot gives an empty handle, so GetIntSlot
// and GetFloatSlot return 0 and a float slot is converted by AsInteger.
#define ZZ_SLOT_READERS(KeyType)                                                                                   \
    SquirrelObject SquirrelObject::GetSlotObject(KeyType key) const                                                \
    {                                                                                                              \
        SquirrelObject result(m_vm);                                                                               \
        if (!m_vm)                                                                                                 \
            return result;                                                                                         \
        const SQInteger top = sq_gettop(m_vm);                                                                     \
        if (PushSlot(key))                                                                                         \
            result.TakeStackValue(-1);                                                                             \
        sq_settop(m_vm, top);                                                                                      \
        return result;                                                                                             \
    }                                                                                                              \
    SQInteger SquirrelObject::GetIntSlot(KeyType key) const { return GetSlotObject(key).AsInteger(); }             \
    SQFloat SquirrelObject::GetFloatSlot(KeyType key) const { return GetSlotObject(key).AsFloat(); }               \
    bool SquirrelObject::GetBoolSlot(KeyType key) const                                                            \
    {                                                                                                              \
        const SquirrelObject slot = GetSlotObject(key);                                                            \
        return slot.GetTypeWord() == OT_BOOL && slot.AsBool();                                                     \
    }                                                                                                              \
    const SQChar* SquirrelObject::GetTextSlot(KeyType key) const                                                   \
    {                                                                                                              \
        if (!m_vm)                                                                                                 \
            return nullptr;                                                                                        \
        const SQInteger top = sq_gettop(m_vm);                                                                     \
        const SQChar* text = nullptr;                                                                              \
        /* The text lives in the held container, not in the popped copy. */                                      \
        if (PushSlot(key) && SQ_FAILED(sq_getstring(m_vm, -1, &text)))                                             \
            text = nullptr;                                                                                        \
        sq_settop(m_vm, top);                                                                                      \
        return text;                                                                                               \
    }

ZZ_SLOT_READERS(const char*)
ZZ_SLOT_READERS(SQInteger)
#undef ZZ_SLOT_READERS

bool SquirrelObject::HasSlot(const char* key) const
{
    // A slot counts as present when sq_get finds it.
    if (!m_vm)
        return false;
    const SQInteger top = sq_gettop(m_vm);
    const bool found = PushSlot(key);
    sq_settop(m_vm, top);
    return found;
}

// Every overload goes through RawSet, so no metamethod runs and the stack is restored.
bool SquirrelObject::SetSlotValue(const char* key, const SquirrelObject& value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(const char* key, SQInteger value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(const char* key, SQFloat value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(const char* key, const SQChar* value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(const char* key, bool value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(SQInteger key, const SquirrelObject& value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(SQInteger key, SQInteger value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(SQInteger key, SQFloat value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(SQInteger key, const SQChar* value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(SQInteger key, bool value) { return RawSet(key, value); }
bool SquirrelObject::SetSlotValue(const SquirrelObject& key, const SquirrelObject& value) { return RawSet(key, value); }

bool SquirrelObject::AppendToArray(const SquirrelObject& value)
{
    // Only an array accepts an append; a table returns false.
    if (!m_vm || m_object._type != OT_ARRAY)
        return false;
    const SQInteger top = sq_gettop(m_vm);
    Push();
    value.Push();
    const bool appended = SQ_SUCCEEDED(sq_arrayappend(m_vm, -2));
    sq_settop(m_vm, top);
    return appended;
}

SQInteger SquirrelObject::GetLength() const
{
    // Other types and a missing VM give 0, the same as an empty container.
    if (!m_vm || (m_object._type != OT_ARRAY && m_object._type != OT_TABLE && m_object._type != OT_STRING))
        return 0;
    Push();
    const SQInteger size = sq_getsize(m_vm, -1);
    sq_pop(m_vm, 1);
    return size;
}

const SQChar* SquirrelObject::AsText() const
{
    return m_object._type == OT_STRING ? sq_objtostring(&m_object) : nullptr;
}

SQInteger SquirrelObject::AsInteger() const
{
    // A float is converted with ScriptFloatToI64; any type other than float or integer, such as
    // the string "3", gives 0.
    if (m_object._type == OT_FLOAT)
        return ScriptFloatToI64(sq_objtofloat(&m_object));
    return m_object._type == OT_INTEGER ? sq_objtointeger(&m_object) : 0;
}

SQFloat SquirrelObject::AsFloat() const
{
    // An integer is widened to float; a non-number gives 0.
    return IsNumber() ? sq_objtofloat(&m_object) : 0.0f;
}

bool SquirrelObject::AsBool() const
{
    // Reads the raw payload, so any type with a non-zero payload counts as true, such as integer
    // 2.
    return m_object._unVal.raw != 0;
}

SQUserPointer SquirrelObject::GetInstancePointer(SQUserPointer typeTag) const
{
    // Null for a non-instance, or when sq_getinstanceup fails, such as on a type tag mismatch.
    if (!m_vm || m_object._type != OT_INSTANCE)
        return nullptr;
    Push();
    SQUserPointer pointer = nullptr;
    if (SQ_FAILED(sq_getinstanceup(m_vm, -1, &pointer, typeTag)))
        pointer = nullptr;
    sq_pop(m_vm, 1);
    return pointer;
}

bool SquirrelObject::SetInstancePointer(SQUserPointer pointer)
{
    if (!m_vm)
        return false;
    Push();
    const bool set = SQ_SUCCEEDED(sq_setinstanceup(m_vm, -1, pointer));
    sq_pop(m_vm, 1);
    return set;
}

// sq_clone yields a shallow copy: nested containers stay shared with the original.
SquirrelObject SquirrelObject::CopyContainer() const
{
    SquirrelObject copy(m_vm);
    if (!m_vm || (m_object._type != OT_TABLE && m_object._type != OT_ARRAY))
        return copy;
    const SQInteger top = sq_gettop(m_vm);
    Push();
    if (SQ_SUCCEEDED(sq_clone(m_vm, -1)))
        copy.TakeStackValue(-1);
    sq_settop(m_vm, top);
    return copy;
}

SquirrelObject SquirrelObject::GetDelegateObject() const
{
    SquirrelObject delegate(m_vm);
    if (!m_vm || (m_object._type != OT_TABLE && m_object._type != OT_USERDATA))
        return delegate;
    const SQInteger top = sq_gettop(m_vm);
    Push();
    if (SQ_SUCCEEDED(sq_getdelegate(m_vm, -1)))
        delegate.TakeStackValue(-1);
    sq_settop(m_vm, top);
    return delegate;
}

bool SquirrelObject::SetDelegateObject(const SquirrelObject& delegate)
{
    // The delegate must be a table or null; any other type returns false before the stack is
    // touched.
    if (!m_vm || (m_object._type != OT_TABLE && m_object._type != OT_USERDATA) ||
        (delegate.GetTypeWord() != OT_TABLE && delegate.GetTypeWord() != OT_NULL))
        return false;
    const SQInteger top = sq_gettop(m_vm);
    Push();
    delegate.Push();
    const bool set = SQ_SUCCEEDED(sq_setdelegate(m_vm, -2));
    sq_settop(m_vm, top);
    return set;
}

SquirrelObject SquirrelObject::GetMemberAttributes(const char* key) const
{
    SquirrelObject attributes(m_vm);
    if (!m_vm || m_object._type != OT_CLASS)
        return attributes;
    const SQInteger top = sq_gettop(m_vm);
    Push();
    // A null key pushes script null, which asks for the class's own attributes.
    if (key)
        sq_pushstring(m_vm, key, -1);
    else
        sq_pushnull(m_vm);
    if (SQ_SUCCEEDED(sq_getattributes(m_vm, -2)))
        attributes.TakeStackValue(-1);
    sq_settop(m_vm, top);
    return attributes;
}

bool SquirrelObject::BeginIterate()
{
    // On false nothing is pushed, so EndIterate must only follow a true return.
    if (!m_vm || (m_object._type != OT_TABLE && m_object._type != OT_ARRAY && m_object._type != OT_CLASS))
        return false;
    Push();
    // The null is the iterator: it starts iteration at the first entry.
    sq_pushnull(m_vm);
    return true;
}

bool SquirrelObject::NextEntry(SquirrelObject& key, SquirrelObject& value)
{
    // The held value sits at -2 under the iterator; on success sq_next advances the iterator in
    // place and pushes key and value above it.
    if (!m_vm || SQ_FAILED(sq_next(m_vm, -2)))
        return false;
    // Both are reset first, so a failed stack read leaves null rather than the previous entry.
    key = SquirrelObject(m_vm);
    value = SquirrelObject(m_vm);
    key.TakeStackValue(-2);
    value.TakeStackValue(-1);
    // Popping the key and value restores the layout the next call expects.
    sq_pop(m_vm, 2);
    return true;
}

void SquirrelObject::EndIterate()
{
    // Pops the iterator and the held value that BeginIterate pushed.
    if (m_vm)
        sq_pop(m_vm, 2);
}
