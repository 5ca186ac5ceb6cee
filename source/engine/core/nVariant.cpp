/*
 * Holds one tagged value, which is a bool, int, float, text or binary block, plus an optional name
 * kept in an nString created on first use. Text values live in buffers from nString's allocator,
 * sized length plus one and freed with that same size; binary blocks come from new[]. Setters
 * release the old value through ReleaseValue. The text and binary setters copy their source first,
 * and SetString uses Aliases to spot a pointer into the value being replaced. Numeric getters
 * convert among bool, int and float, while text and binary are readable only as themselves;
 * GetBinary hands out a copy the caller owns.
 */
#include "core/nVariant.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>

#include "core/Log.h"

nVariant::nVariant(bool value) : nVariant()
{
    SetBool(value);
}

nVariant::nVariant(float value) : nVariant()
{
    SetFloat(value);
}

nVariant::nVariant(int value) : nVariant()
{
    SetInt(value);
}

nVariant::nVariant(const char* text) : nVariant()
{
    SetString(text);
}

// Starts empty so that the assignment has a valid value to release.
nVariant::nVariant(const nVariant& other) : nVariant()
{
    *this = other;
}


namespace {

// The name of every variant that has none.
const nString& NoName()
{
    static const nString* none = new nString; // outlives every static variant
    return *none;
}

// Gives a variant's name slot the text, making the slot on first use; a
// slot that cannot be made leaves the variant unnamed, as a failed text
// assignment would.
void Rename(std::unique_ptr<nString>& slot, const char* name)
{
    // With no slot yet, a null or empty name creates nothing. An existing slot is always assigned,
    // so such a name then leaves it holding an empty text.
    if (!slot)
    {
        if (!name || !*name)
            return;
        slot.reset(new (std::nothrow) nString);
        if (!slot)
            return;
    }
    *slot = name;
}

} // namespace

const nString& nVariant::GetName() const
{
    return m_name ? *m_name : NoName();
}

// Reset comes first so the old value is gone before the name and new value go in. The name slot
// itself is reused, not dropped.
void nVariant::SetNamedString(const char* name, const char* text)
{
    Reset();
    Rename(m_name, name);
    SetString(text);
}

void nVariant::SetNamedInt(const char* name, int value)
{
    Reset();
    Rename(m_name, name);
    SetInt(value);
}

void nVariant::SetNamedFloat(const char* name, float value)
{
    Reset();
    Rename(m_name, name);
    SetFloat(value);
}

// m_size + 1 is the size TakeText asked for. A text value with no buffer passes null, which
// FreeText ignores.
void nVariant::ReleaseValue()
{
    if (m_type == TypeString)
    {
        nString::FreeTextBuffer(m_value.text, uint64_t(m_size) + 1);
    }
    else if (m_type == TypeBinary)
    {
        delete[] m_value.data;
    }
    m_size = 0;
    m_value = {};
}

// std::less gives a total order even for pointers into unrelated blocks, so testing any pointer is
// well defined. A text's range includes its terminator.
bool nVariant::Aliases(const void* pointer) const
{
    if (!pointer)
        return false;
    const char* begin = nullptr;
    const char* end = nullptr;
    if (m_type == TypeString && m_value.text)
    {
        begin = m_value.text;
        end = begin + m_size + 1;
    }
    else if (m_type == TypeBinary && m_value.data)
    {
        begin = reinterpret_cast<const char*>(m_value.data);
        end = begin + m_size;
    }
    if (!begin)
        return false;
    const char* p = static_cast<const char*>(pointer);
    std::less<const char*> less;
    return !less(p, begin) && less(p, end);
}

void nVariant::Reset()
{
    ReleaseValue();
    m_type = TypeNone;
}




// The value is cast, so 3000000000u is stored as the int -1294967296.
void nVariant::SetInt(unsigned value)
{
    SetInt(int(value));
}

void nVariant::SetString(const char* text)
{
    SetString(text, text ? strlen(text) : 0);
}

void nVariant::SetString(const char* text, size_t length)
{
    // The text may be this variant's own (v.SetString(v.GetText())): copy it
    // before the old value is freed.
    if (Aliases(text))
    {
        const nString copy(text, int(strnlen(text, length)));
        TakeText(copy.GetText(), length);
        return;
    }
    TakeText(text, length);
}

// Measures at most length bytes, stopping at a zero, then frees the old value before copying,
// which is why SetString copies an aliasing text first. An empty, oversized or unallocatable text
// still sets the string type, with no buffer and size 0.
void nVariant::TakeText(const char* text, size_t length)
{
    length = text ? strnlen(text, length) : 0;
    ReleaseValue();
    m_type = TypeString;
    // Lengths are ints elsewhere; a longer text is refused like nString does.
    if (length == 0 || length >= 0x7FFFFFFFu)
        return;
    char* copy = nString::NewTextBuffer(uint64_t(length) + 1);
    if (!copy)
        return;
    memcpy(copy, text, length);
    copy[length] = 0;
    m_value.text = copy;
    m_size = uint32_t(length);
}

// A size of 0 still allocates one byte, so a binary value always has a block. Null data with a
// nonzero size resets the variant to no value.
bool nVariant::SetBinary(uint32_t size, const void* data)
{
    if (size > 0 && !data)
    {
        Reset();
        Bv::Log::Error() << "Binary value of " << size << " bytes without data.\n";
        return false;
    }
    // Copy first: data may be this variant's own block.
    uint8_t* block = new (std::nothrow) uint8_t[size > 0 ? size : 1];
    if (!block)
    {
        Reset();
        Bv::Log::Error() << "Failed to allocate a binary value of " << size << " bytes.\n";
        return false;
    }
    if (size > 0)
        memcpy(block, data, size);
    ReleaseValue();
    m_type = TypeBinary;
    m_value.data = block;
    m_size = size;
    return true;
}

nVariant& nVariant::operator=(const nVariant& other)
{
    if (this == &other)
        return *this;
    switch (other.m_type)
    {
    case TypeFloat: SetFloat(other.m_value.f); break;
    case TypeBool: SetBool(other.m_value.b != 0); break;
    case TypeInt: SetInt(other.m_value.i); break;
    // Passing m_size spares a strlen; TakeText still stops at the first zero.
    case TypeString: SetString(other.m_value.text, other.m_size); break;
    case TypeBinary: SetBinary(other.m_size, other.m_value.data); break;
    default: Reset(); break;
    }
    return *this;
}

// NaN fails both tests and gives INT_MIN, as do values at or beyond 2^31. Example: 3.9f gives 3,
// and -3.9f gives -3.
int32_t nVariant::FloatToInt(float value)
{
    // Every float in [-2^31, 2^31) truncates into the int range.
    if (!(value >= -2147483648.0f && value < 2147483648.0f))
        return INT_MIN;
    return int32_t(value);
}

// Goes through int64, so negative and large values wrap instead of failing. Example: -1.0f gives
// 4294967295, and 5e9f gives 5000000000 - 4294967296 = 705032704.
uint32_t nVariant::FloatToUnsigned(float value)
{
    if (!(value >= -9223372036854775808.0f && value < 9223372036854775808.0f))
        return uint32_t(INT_MIN);
    return uint32_t(uint64_t(int64_t(value)));
}

bool nVariant::GetFloat(float& out) const
{
    switch (m_type)
    {
    case TypeFloat: out = m_value.f; return true;
    case TypeBool: out = m_value.b ? 1.0f : 0.0f; return true;
    case TypeInt: out = float(m_value.i); return true;
    default: return false;
    }
}

bool nVariant::GetInt(int& out) const
{
    switch (m_type)
    {
    case TypeFloat: out = FloatToInt(m_value.f); return true;
    case TypeBool: out = m_value.b ? 1 : 0; return true;
    case TypeInt: out = m_value.i; return true;
    default: return false;
    }
}

bool nVariant::GetUnsigned(unsigned& out) const
{
    switch (m_type)
    {
    case TypeFloat: out = FloatToUnsigned(m_value.f); return true;
    case TypeBool: out = m_value.b ? 1u : 0u; return true;
    case TypeInt: out = unsigned(m_value.i); return true;
    default: return false;
    }
}

bool nVariant::GetBool(bool& out) const
{
    switch (m_type)
    {
    case TypeFloat: out = m_value.f != 0.0f; return true; // NaN counts as true
    case TypeBool: out = m_value.b != 0; return true;
    case TypeInt: out = m_value.i != 0; return true;
    default: return false;
    }
}

bool nVariant::GetString(const char*& out) const
{
    if (m_type != TypeString)
        return false;
    out = m_value.text;
    return true;
}

// The caller owns the copy and frees it with delete[]. A size-0 value still gets a one-byte block.
bool nVariant::GetBinary(uint32_t& size, uint8_t*& data) const
{
    if (m_type != TypeBinary)
        return false;
    uint8_t* copy = new (std::nothrow) uint8_t[m_size > 0 ? m_size : 1];
    if (!copy)
    {
        size = 0;
        Bv::Log::Error() << "Failed to allocate a copy of a binary value of " << m_size << " bytes.\n";
        return false;
    }
    if (m_size > 0)
        memcpy(copy, m_value.data, m_size);
    size = m_size;
    data = copy;
    return true;
}

// Never null: a non-text variant or an empty text gives "".
const char* nVariant::GetText() const
{
    const char* text = m_type == TypeString ? m_value.text : nullptr;
    return text ? text : "";
}

namespace {

// An int against a float truncated toward zero, in double so that NaN and
// floats beyond the int range compare as what they are.
double Truncated(float value)
{
    return std::trunc(double(value));
}

} // namespace

// An int compared with a float uses the float truncated toward zero, so int 3 equals float 3.7f.
// Binary values and empty variants never compare equal, even to themselves.
bool nVariant::operator==(const nVariant& other) const
{
    switch (m_type)
    {
    case TypeFloat:
        if (other.m_type == TypeFloat)
            return m_value.f == other.m_value.f;
        if (other.m_type == TypeInt)
            return m_value.f == float(other.m_value.i);
        return false;
    case TypeInt:
        if (other.m_type == TypeInt)
            return m_value.i == other.m_value.i;
        if (other.m_type == TypeFloat)
            return double(m_value.i) == Truncated(other.m_value.f);
        return false;
    case TypeBool:
        return other.m_type == TypeBool && (m_value.b != 0) == (other.m_value.b != 0);
    case TypeString:
        return other.m_type == TypeString && m_size == other.m_size &&
               (m_size == 0 || memcmp(m_value.text, other.m_value.text, m_size) == 0);
    default:
        return false;
    }
}

// Dispatches on the right-hand type. Text, binary and empty values are never greater, and among
// bools only true > false holds.
bool nVariant::operator>(const nVariant& other) const
{
    switch (other.m_type)
    {
    case TypeFloat:
        if (m_type == TypeFloat)
            return m_value.f > other.m_value.f;
        if (m_type == TypeInt)
            return float(m_value.i) > other.m_value.f;
        return false;
    case TypeInt:
        if (m_type == TypeInt)
            return m_value.i > other.m_value.i;
        if (m_type == TypeFloat)
            return Truncated(m_value.f) > double(other.m_value.i);
        return false;
    case TypeBool:
        return m_type == TypeBool && (m_value.b != 0) && (other.m_value.b == 0);
    default:
        return false;
    }
}
