#pragma once
// Records read from and written to NML through a table of their fields.

#include <cstdint>

class nMetaTag;
struct nTagRead;

// The tables are static data: their names and enumerations are literals and
// other static tables.

// A row's own read, for a value no kind covers or one a form reads under
// its own contract (its own log lines): field is the record's field at the
// row's offset, the record itself at offset 0.
using nMetaFieldReader = void (*)(const nMetaTag& child, void* field);

// One value-name pair of an enumeration; a table ends with a null name.
struct nMetaEnumDesc
{
    int32_t value;
    const char* name;
};

// One field of a record; a table ends with a null name.
struct nMetaFieldDesc
{
    enum Kind : uint32_t
    {
        KindBool = 1,   // 8-bit
        KindChar = 2,   // signed 8-bit
        KindShort = 3,  // signed 16-bit
        KindInt = 4,    // signed 32-bit
        KindFloat = 5,
        KindString = 6, // nString
        KindEnum = 7,   // signed 32-bit, stored by name
        // Read only (forms write these themselves). From a vector tag, the
        // components it lacks kept:
        KindColor = 8,  // nColor
        KindVector = 9, // nVector
        // By the row's reader, under the form's own contract:
        KindCustom = 10,
    };

    uint32_t kind;
    const char* name;
    uint32_t offset;
    const nMetaEnumDesc* enumeration;
    nMetaFieldReader reader = nullptr; // KindCustom rows; a row without one is known and skipped
};

// Fills fields from the children of tag named after table rows. Numbers
// convert between int, float and bool tags by value; a child of another kind
// leaves a numeric field unchanged with a warning.
bool FieldsFromMetaTag(const nMetaTag& tag, void* record, const nMetaFieldDesc* table);
// Reads one child into the field of the first row named after it; numbers by
// the contract read (a refused value keeps the field, logged when read asks),
// a KindCustom row by its reader. False when no row names the child, so a
// form handles its other tags itself.
bool FieldFromMetaTag(const nMetaTag& child, void* record, const nMetaFieldDesc* table, const nTagRead& read);
// Appends one child per row to tag; returns tag (null for a null tag).
nMetaTag* FieldsToMetaTag(nMetaTag* tag, const void* record, const nMetaFieldDesc* table);
bool LoadFields(const char* path, void* record, const nMetaFieldDesc* table, const char* rootPath);
bool SaveFields(const char* path, const void* record, const nMetaFieldDesc* table, const char* rootName);
const char* EnumToName(const nMetaEnumDesc* table, int value);
int EnumFromName(const char* name, const nMetaEnumDesc* table);
