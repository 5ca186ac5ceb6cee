#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/nString.h"

// The engine's typed value: tag values, registry keys, script globals from the
// command line. Holds one value of one kind, converts between the numeric
// kinds on request and carries an optional name that assignment never copies.
class nVariant
{
public:
    enum Type : int32_t
    {
        TypeNone = 0,
        TypeFloat = 1,
        TypeBool = 2,
        TypeInt = 3,
        TypeString = 4,
        TypeBinary = 5,
    };

    // Inline, like the destructor: every tag makes and drops one.
    nVariant() : m_type(TypeNone), m_size(0), m_value{} {}
    nVariant(bool value);
    nVariant(float value);
    nVariant(int value);
    nVariant(const char* text);
    // Copies the value, not the name.
    nVariant(const nVariant& other);
    ~nVariant()
    {
        if (m_type == TypeString || m_type == TypeBinary)
            ReleaseValue();
    }

    // Rebuild the variant with a name and a value ("-Ds", "-Di", "-Df").
    void SetNamedString(const char* name, const char* text);
    void SetNamedInt(const char* name, int value);
    void SetNamedFloat(const char* name, float value);

    void Reset();

    // Inline: a parsed document sets one per value tag.
    void SetFloat(float value)
    {
        ClearValue();
        m_type = TypeFloat;
        m_value.f = value;
    }
    void SetBool(bool value)
    {
        ClearValue();
        m_type = TypeBool;
        m_value.b = value ? 1 : 0;
    }
    void SetInt(int value)
    {
        ClearValue();
        m_type = TypeInt;
        m_value.i = value;
    }
    void SetInt(unsigned value);
    // Null or "" gives a string variant with an empty text.
    void SetString(const char* text);
    // At most length bytes of text, ending early at a zero byte.
    void SetString(const char* text, size_t length);
    // False, with the variant left empty (kind none), when the copy cannot be
    // allocated or size bytes are announced without data.
    bool SetBinary(uint32_t size, const void* data);

    // Copies other's value by kind; the name stays this variant's own.
    nVariant& operator=(const nVariant& other);

    bool GetFloat(float& out) const;
    bool GetInt(int& out) const;
    bool GetUnsigned(unsigned& out) const;
    bool GetBool(bool& out) const;
    // The text pointer, null when the text is empty.
    bool GetString(const char*& out) const;
    // A new[] copy of the block for the caller to delete[].
    bool GetBinary(uint32_t& size, uint8_t*& data) const;
    // The block itself, valid while the variant is unchanged; null for
    // other kinds. Readers that only look at the bytes skip the copy.
    const uint8_t* GetBinaryData() const { return m_type == TypeBinary ? m_value.data : nullptr; }

    // The string value's text, never null: "" when empty or not a string.
    const char* GetText() const;

    Type GetType() const { return Type(m_type); }
    const nString& GetName() const;
    // Byte count of a binary value, 0 for other kinds.
    uint32_t GetSize() const { return m_type == TypeBinary ? m_size : 0; }

    bool operator==(const nVariant& other) const;
    bool operator!=(const nVariant& other) const { return !(*this == other); }
    bool operator>(const nVariant& other) const;
    bool operator<=(const nVariant& other) const { return !(*this > other); }

    // Float to 32-bit int, truncated toward zero; NaN and values outside the
    // int range give INT_MIN instead of undefined behaviour.
    static int32_t FloatToInt(float value);
    // Truncated through a 64-bit integer, low 32 bits kept; NaN and values
    // outside the 64-bit range give the bits of INT_MIN.
    static uint32_t FloatToUnsigned(float value);

private:
    // Frees a string or binary value ahead of a kind change.
    void ReleaseValue();
    // ReleaseValue, with the call only for the kinds that own memory.
    void ClearValue()
    {
        if (m_type == TypeString || m_type == TypeBinary)
        {
            ReleaseValue();
            return;
        }
        m_size = 0;
        m_value = {};
    }
    bool Aliases(const void* pointer) const;
    // Kind string with a copy of at most length bytes of text, stopping at a
    // zero byte; text must not lie inside this variant's own value.
    void TakeText(const char* text, size_t length);

    // Every tag holds a variant, so it is kept small: the string value is a
    // bare text in the value word (its length in the size field) and the
    // name, which only the named initialisers set, lives on the heap.
    int32_t m_type;
    uint32_t m_size; // binary: byte count; string: text length
    // A pointer comes first: `{}` zeroes only the first member, and a float
    // first would leave half of a stale pointer in the word.
    union
    {
        char* text; // null for an empty text
        uint8_t* data;
        float f;
        uint8_t b;
        int32_t i;
    } m_value;
    // Null for no name, so an unnamed variant costs no string.
    std::unique_ptr<nString> m_name;
};
