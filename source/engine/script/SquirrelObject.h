#pragma once

#include <cstdint>

#include <squirrel.h>

// A handle natives use to hold one script value across runtime calls: one
// strong reference while it lives, typed access to the slots of what it
// holds. Must not outlive its Squirrel VM.
class SquirrelObject
{
public:
    explicit SquirrelObject(HSQUIRRELVM vm = nullptr);
    SquirrelObject(HSQUIRRELVM vm, const HSQOBJECT& object);
    SquirrelObject(const SquirrelObject& other);
    virtual ~SquirrelObject();
    SquirrelObject& operator=(const SquirrelObject& other);
    SquirrelObject& operator=(SQInteger value);

    // Holds the stack value (negative: from the top).
    void TakeStackValue(SQInteger index);

    SquirrelObject GetSlotObject(const char* key) const;
    SquirrelObject GetSlotObject(SQInteger key) const;
    SQInteger GetIntSlot(const char* key) const;
    SQInteger GetIntSlot(SQInteger key) const;
    SQFloat GetFloatSlot(const char* key) const;
    SQFloat GetFloatSlot(SQInteger key) const;
    bool GetBoolSlot(const char* key) const;
    bool GetBoolSlot(SQInteger key) const;
    // Null for an absent slot or one that is not a string.
    const SQChar* GetTextSlot(const char* key) const;
    const SQChar* GetTextSlot(SQInteger key) const;
    bool HasSlot(const char* key) const;
    // Raw set, no metamethods.
    bool SetSlotValue(const char* key, const SquirrelObject& value);
    bool SetSlotValue(const char* key, SQInteger value);
    bool SetSlotValue(const char* key, SQFloat value);
    bool SetSlotValue(const char* key, const SQChar* value);
    bool SetSlotValue(const char* key, bool value);
    bool SetSlotValue(SQInteger key, const SquirrelObject& value);
    bool SetSlotValue(SQInteger key, SQInteger value);
    bool SetSlotValue(SQInteger key, SQFloat value);
    bool SetSlotValue(SQInteger key, const SQChar* value);
    bool SetSlotValue(SQInteger key, bool value);
    bool SetSlotValue(const SquirrelObject& key, const SquirrelObject& value);

    bool AppendToArray(const SquirrelObject& value);
    // A shallow copy of a table or an array; an empty handle otherwise.
    SquirrelObject CopyContainer() const;
    // The delegate of a table or user data; an empty handle otherwise.
    SquirrelObject GetDelegateObject() const;
    // For a table or user data and a table (or null) delegate.
    bool SetDelegateObject(const SquirrelObject& delegate);
    // The attributes of a class member, or of the class for a null key.
    SquirrelObject GetMemberAttributes(const char* key) const;
    // Iteration over a table, array or class: BeginIterate pushes the value
    // and an iterator, NextEntry takes each key and value, EndIterate pops.
    bool BeginIterate();
    bool NextEntry(SquirrelObject& key, SquirrelObject& value);
    void EndIterate();
    SQInteger GetLength() const;
    bool IsNullValue() const { return m_object._type == OT_NULL; }
    bool IsNumber() const { return m_object._type == OT_INTEGER || m_object._type == OT_FLOAT; }
    SQObjectType GetTypeWord() const { return m_object._type; }
    const SQChar* AsText() const;
    SQInteger AsInteger() const;
    SQFloat AsFloat() const;
    bool AsBool() const;
    SQUserPointer GetInstancePointer(SQUserPointer typeTag) const;
    bool SetInstancePointer(SQUserPointer pointer);

    const HSQOBJECT& GetObject() const { return m_object; }
    HSQUIRRELVM GetVM() const { return m_vm; }
    // Pushes the held value.
    void Push() const;

private:
    void Hold(const HSQOBJECT& object);
    void Drop();
    template <typename Key>
    bool PushSlot(const Key& key) const;
    void PushKey(const char* key) const;
    void PushKey(SQInteger key) const;
    template <typename Key, typename Value>
    bool RawSet(const Key& key, const Value& value);
    void PushValue(const SquirrelObject& value) const { value.Push(); }
    void PushValue(SQInteger value) const { sq_pushinteger(m_vm, value); }
    void PushValue(SQFloat value) const { sq_pushfloat(m_vm, value); }
    void PushValue(const SQChar* value) const;
    void PushValue(bool value) const { sq_pushbool(m_vm, value ? SQTrue : SQFalse); }
    void PushKey(const SquirrelObject& key) const { key.Push(); }

    HSQOBJECT m_object;
    HSQUIRRELVM m_vm;
};
