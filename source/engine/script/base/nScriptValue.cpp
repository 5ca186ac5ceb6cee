/*
 * Keeps one value and, for script handles, tracks ownership: m_object always names the current
 * handle, while m_ownedObject is set only when operator= took it. Reset and the destructor
 * therefore delete taken handles and leave borrowed ones. ReleaseObject lets a caller take over a
 * handle the record owned.
 */
#include "script/base/nScriptValue.h"

#include "script/base/nScriptObject.h"

nScriptValue::nScriptValue() = default;

nScriptValue::~nScriptValue()
{
    Reset();
}

nScriptValue::nScriptValue(const nVariant& value) : m_kind(KindVariant)
{
    m_variant = value;
}

nScriptValue::nScriptValue(bool value) : m_kind(KindVariant), m_variant(value) {}

nScriptValue::nScriptValue(int value) : m_kind(KindVariant), m_variant(value) {}

nScriptValue::nScriptValue(float value) : m_kind(KindVariant), m_variant(value) {}

nScriptValue::nScriptValue(const char* text) : m_kind(KindVariant), m_variant(text) {}

nScriptValue::nScriptValue(nScriptObject* object) : m_kind(KindObject), m_object(object) {}

nScriptValue::nScriptValue(void* pointer, int32_t typeId)
    : m_kind(KindUserPointer), m_userPointer(pointer), m_typeId(typeId)
{
}

// Only the handle fields and kind are cleared; the variant, user pointer and type id keep their
// old values, so GetKind decides which field counts.
void nScriptValue::Reset()
{
    m_ownedObject.reset();
    m_object = nullptr;
    m_kind = KindNone;
}

nScriptObject* nScriptValue::ReleaseObject()
{
    (void)m_ownedObject.release();
    return m_object;
}

nScriptValue& nScriptValue::operator=(bool value)
{
    Reset();
    m_kind = KindVariant;
    m_variant.SetBool(value);
    return *this;
}

nScriptValue& nScriptValue::operator=(int value)
{
    Reset();
    m_kind = KindVariant;
    m_variant.SetInt(value);
    return *this;
}

nScriptValue& nScriptValue::operator=(float value)
{
    Reset();
    m_kind = KindVariant;
    m_variant.SetFloat(value);
    return *this;
}

nScriptValue& nScriptValue::operator=(const char* text)
{
    Reset();
    m_kind = KindVariant;
    m_variant.SetString(text);
    return *this;
}

nScriptValue& nScriptValue::operator=(const nVariant& value)
{
    Reset();
    m_kind = KindVariant;
    m_variant = value;
    return *this;
}

nScriptValue& nScriptValue::operator=(nScriptObject* object)
{
    // Assigning the owned handle to itself returns early; resetting first would delete it and
    // leave m_object pointing at freed memory.
    if (object == m_object && IsOwned())
        return *this;
    // A borrowed handle handed over as owned is not deleted by the reset.
    Reset();
    m_kind = KindObject;
    m_ownedObject.reset(object);
    m_object = object;
    return *this;
}

void nScriptValue::SetUserPointer(void* pointer, int32_t typeId)
{
    Reset();
    m_kind = KindUserPointer;
    m_userPointer = pointer;
    m_typeId = typeId;
}

bool nScriptValue::operator==(const nScriptValue& other) const
{
    // Ownership is part of equality: the same handle held owned and held borrowed compares
    // unequal.
    return m_kind == other.m_kind && m_variant == other.m_variant && IsOwned() == other.IsOwned() &&
           m_object == other.m_object && m_userPointer == other.m_userPointer && m_typeId == other.m_typeId;
}
