// nMetaTag's typed reads: one family, so every reader of a tag value states
// its contract (which kinds it takes, whether a mismatch is logged) instead
// of writing its own helper.
#include "core/Log.h"
#include "core/nMetaTag.h"

namespace {

bool IsNumber(int type)
{
    return type == nVariant::TypeFloat || type == nVariant::TypeInt || type == nVariant::TypeBool;
}

// Reads through the variant's conversion when the contract takes the value's
// kind; reports a refused or unconvertible value when the contract asks.
template <class T, class Convert>
bool ReadValue(const nMetaTag& tag, T& field, const nTagRead& read, int exactType, const char* wanted,
               Convert convert)
{
    const int type = tag.GetType();
    const bool taken = read.kind == nTagKind::Exact ? type == exactType : IsNumber(type);
    T value = field;
    if (taken && convert(tag.GetValue(), value))
    {
        field = value;
        return true;
    }
    if (read.mismatch == nTagMismatch::Report)
    {
        Bv::Log::Warning() << "Tag '" << tag.GetName() << "'";
        if (read.owner)
            Bv::Log::Out() << " in <" << read.owner << ">";
        Bv::Log::Out() << " holds no " << wanted << ", value left unchanged.\n";
    }
    return false;
}

const char* Wanted(const nTagRead& read, const char* exact)
{
    return read.kind == nTagKind::Exact ? exact : "number";
}

} // namespace

bool nMetaTag::ReadFloat(float& field, const nTagRead& read) const
{
    return ReadValue(*this, field, read, nVariant::TypeFloat, Wanted(read, "float"),
                     [](const nVariant& v, float& out) { return v.GetFloat(out); });
}

bool nMetaTag::ReadInt(int& field, const nTagRead& read) const
{
    return ReadValue(*this, field, read, nVariant::TypeInt, Wanted(read, "integer"),
                     [](const nVariant& v, int& out) { return v.GetInt(out); });
}

bool nMetaTag::ReadBool(bool& field, const nTagRead& read) const
{
    return ReadValue(*this, field, read, nVariant::TypeBool, Wanted(read, "boolean"),
                     [](const nVariant& v, bool& out) { return v.GetBool(out); });
}

bool nMetaTag::ReadChildFloat(const char* path, float& field, const nTagRead& read, nTagReport lookup) const
{
    const nMetaTag* tag = GetTag(path, lookup);
    return tag && tag->ReadFloat(field, read);
}

bool nMetaTag::ReadChildInt(const char* path, int& field, const nTagRead& read, nTagReport lookup) const
{
    const nMetaTag* tag = GetTag(path, lookup);
    return tag && tag->ReadInt(field, read);
}

bool nMetaTag::ReadChildBool(const char* path, bool& field, const nTagRead& read, nTagReport lookup) const
{
    const nMetaTag* tag = GetTag(path, lookup);
    return tag && tag->ReadBool(field, read);
}
