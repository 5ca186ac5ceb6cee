/*
 * Reads and writes plain records by walking a table of rows, each giving a kind, a tag name and a
 * byte offset into the record. ReadRow is the one place that turns a child tag into a field value.
 * FieldFromMetaTag and FieldsFromMetaTag find rows by tag name and pass each match to ReadRow.
 * FieldsToMetaTag writes the scalar, string and enum kinds back as children. LoadFields and
 * SaveFields wrap these around a whole NML file, and the enum helpers map values to names and back
 * through a table ended by a null name.
 */
#include "core/nMetaFieldDesc.h"

#include <cstring>
#include <new>

#include "core/Log.h"
#include "core/nColor.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"

namespace {

// Addresses a field by its byte offset from the record's start; the row's kind must match the type
// actually stored at that offset.
template <class T>
T* FieldAt(void* record, uint32_t offset)
{
    return reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}

template <class T>
const T* FieldAt(const void* record, uint32_t offset)
{
    return reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

void WarnNotNumber(const nMetaTag& child)
{
    Bv::Log::Warning() << "Tag '" << child.GetName() << "' holds no number; field left unchanged.\n";
}

// One row's read; false when the contract refused the child's value (the
// field then keeps what it held).
bool ReadRow(const nMetaTag& child, void* record, const nMetaFieldDesc& row, const nTagRead& read)
{
    const nVariant& value = child.GetValue();
    switch (row.kind)
    {
    // A bool field is always stored as one byte, 0 or 1, whatever kind of tag held the value.
    case nMetaFieldDesc::KindBool: *FieldAt<uint8_t>(record, row.offset) = child.GetBool() ? 1 : 0; return true;
    case nMetaFieldDesc::KindChar:
    case nMetaFieldDesc::KindShort:
    case nMetaFieldDesc::KindInt:
    {
        // Char, Short and Int share one int read and are then narrowed by static_cast, so a value
        // outside the field's range does not fit: under C++20's modular conversion, 300 read into
        // a KindChar field becomes 44.
        int number = 0;
        // A refused number returns before anything is written, so the field keeps its previous
        // value.
        if (!child.ReadInt(number, read))
            return false;
        if (row.kind == nMetaFieldDesc::KindChar)
            *FieldAt<int8_t>(record, row.offset) = static_cast<int8_t>(number);
        else if (row.kind == nMetaFieldDesc::KindShort)
            *FieldAt<int16_t>(record, row.offset) = static_cast<int16_t>(number);
        else
            *FieldAt<int32_t>(record, row.offset) = number;
        return true;
    }
    case nMetaFieldDesc::KindFloat: return child.ReadFloat(*FieldAt<float>(record, row.offset), read);
    case nMetaFieldDesc::KindString:
        *FieldAt<nString>(record, row.offset) = child.GetType() == nVariant::TypeString ? value.GetText() : "";
        return true;
    case nMetaFieldDesc::KindEnum:
        *FieldAt<int32_t>(record, row.offset) =
            EnumFromName(child.GetType() == nVariant::TypeString ? value.GetText() : "", row.enumeration);
        return true;
    case nMetaFieldDesc::KindColor:
    {
        nColor& color = *FieldAt<nColor>(record, row.offset);
        // The current colour seeds the vector, so components the tag lacks keep their old values.
        nVector v(color.r, color.g, color.b, color.a);
        nVector::FromMetaTag(&child, v);
        color = nColor(v.x, v.y, v.z, v.w);
        return true;
    }
    case nMetaFieldDesc::KindVector: nVector::FromMetaTag(&child, *FieldAt<nVector>(record, row.offset)); return true;
    case nMetaFieldDesc::KindCustom:
        // A custom row without a reader is still reported as read, so its tag counts as known.
        if (row.reader)
            row.reader(child, FieldAt<char>(record, row.offset));
        return true;
    // Kinds not listed leave the field unchanged and still report success.
    default: return true;
    }
}

} // namespace

bool FieldFromMetaTag(const nMetaTag& child, void* record, const nMetaFieldDesc* table, const nTagRead& read)
{
    // A null record or table gives the same false as a child that no row names.
    if (!record || !table)
        return false;
    for (const nMetaFieldDesc* row = table; row->name; ++row)
    {
        if (child.GetName() == row->name)
        {
            // ReadRow's refusal is not passed on: true only means that a row claimed the child.
            // The first row with a matching name wins.
            ReadRow(child, record, *row, read);
            return true;
        }
    }
    return false;
}

bool FieldsFromMetaTag(const nMetaTag& tag, void* record, const nMetaFieldDesc* table)
{
    // With nothing to fill, this reports success, unlike FieldFromMetaTag.
    if (!record || !table)
        return true;
    for (nList<nMetaTag*>::Node* node = tag.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag* child = node->value;
        if (!child)
            continue;
        // Every row carrying this name is read, not just the first one.
        for (const nMetaFieldDesc* row = table; row->name; ++row)
        {
            if (!(child->GetName() == row->name))
                continue;
            // The read is quiet on a mismatch, so the warning below is the only log line for a
            // refused number.
            if (!ReadRow(*child, record, *row, {nTagKind::Number, nTagMismatch::Quiet}))
                WarnNotNumber(*child);
        }
    }
    return true;
}

nMetaTag* FieldsToMetaTag(nMetaTag* tag, const void* record, const nMetaFieldDesc* table)
{
    if (!tag)
        return nullptr;
    if (!record || !table)
        return tag;
    // Color, Vector and Custom rows fall through to default and add no child.
    for (const nMetaFieldDesc* row = table; row->name; ++row)
    {
        switch (row->kind)
        {
        case nMetaFieldDesc::KindBool:
            tag->AddChild(row->name, *FieldAt<uint8_t>(record, row->offset) != 0);
            break;
        case nMetaFieldDesc::KindChar:
            tag->AddChild(row->name, int(*FieldAt<int8_t>(record, row->offset)));
            break;
        case nMetaFieldDesc::KindShort:
            tag->AddChild(row->name, int(*FieldAt<int16_t>(record, row->offset)));
            break;
        case nMetaFieldDesc::KindInt:
            tag->AddChild(row->name, int(*FieldAt<int32_t>(record, row->offset)));
            break;
        case nMetaFieldDesc::KindFloat:
            tag->AddChild(row->name, *FieldAt<float>(record, row->offset));
            break;
        case nMetaFieldDesc::KindString:
        {
            const char* text = FieldAt<nString>(record, row->offset)->GetText();
            // A null text pointer is written as an empty string.
            tag->AddChild(row->name, text ? text : "");
            break;
        }
        case nMetaFieldDesc::KindEnum:
        {
            const char* name = EnumToName(row->enumeration, *FieldAt<int32_t>(record, row->offset));
            // A value missing from the enum table is written as an empty name, which reads back as
            // -1.
            tag->AddChild(row->name, name ? name : "");
            break;
        }
        default:
            break;
        }
    }
    return tag;
}

bool LoadFields(const char* path, void* record, const nMetaFieldDesc* table, const char* rootPath)
{
    nMetaFile* file = nMetaFile::CreateFromFile(path);
    if (!file)
        return false;
    // A missing root path is not an error: the record keeps its values and the call returns true
    // once the file itself has loaded.
    if (const nMetaTag* root = file->GetTag(rootPath, nTagReport::Quiet))
        FieldsFromMetaTag(*root, record, table);
    nMetaFile::Delete(file);
    return true;
}

bool SaveFields(const char* path, const void* record, const nMetaFieldDesc* table, const char* rootName)
{
    nMetaFile file;
    nMetaTag* root = file.AddRoot(rootName);
    if (!root)
        return false;
    FieldsToMetaTag(root, record, table);
    return nMetaFile::Save(path, file);
}

const char* EnumToName(const nMetaEnumDesc* table, int value)
{
    if (!table)
        return nullptr;
    // If two rows share a value, the first row's name is returned.
    for (const nMetaEnumDesc* row = table; row->name; ++row)
    {
        if (row->value == value)
            return row->name;
    }
    return nullptr;
}

int EnumFromName(const char* name, const nMetaEnumDesc* table)
{
    if (!table || !name)
        return -1;
    for (const nMetaEnumDesc* row = table; row->name; ++row)
    {
        // Names must match exactly, including case; the first matching row wins.
        if (std::strcmp(row->name, name) == 0)
            return row->value;
    }
    return -1;
}
