#include "script/base/nScriptValue.h"

#include "script/base/nScriptObject.h"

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

void nScriptValue::Reset()
{
    if (m_owned)
        delete m_object;
    m_owned = false;
    m_object = nullptr;
    m_kind = KindNone;
}

nScriptObject* nScriptValue::ReleaseObject()
{
    m_owned = false;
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
    if (object == m_object && m_owned)
        return *this;
    Reset();
    m_kind = KindObject;
    m_object = object;
    m_owned = true;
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
    return m_kind == other.m_kind && m_variant == other.m_variant && m_owned == other.m_owned &&
           m_object == other.m_object && m_userPointer == other.m_userPointer && m_typeId == other.m_typeId;
}
