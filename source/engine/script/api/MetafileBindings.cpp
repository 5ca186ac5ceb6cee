/*
 * Exposes metafile documents and their tag trees to scripts. MetafileNew makes a document owned by
 * the script reference it returns. Tags come back as references to nodes of the tree, added as
 * roots or as children of other tags. A tag can be bare or hold a bool, integer, float or string
 * converted from the script value. Loading, parsing and saving go through nMetaFile, and path
 * lookups log a missing tag and return a reference holding null.
 */
#include "script/api/MetafileBindings.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/NativeValues.h"

namespace {

using TagRef = NativeRef<objectTypeMetatag>;

constexpr const char* kFailedToAllocateTag = "Failed to allocate metatag.";

TagRef RefTo(nMetaTag* tag)
{
    TagRef ref;
    ref.object = tag;
    return ref;
}

// A new tag named name holding the script value: null gives a pure tag.
// Null (after the conversion's log line) for a value of another kind or
// when the tag cannot be allocated.
nMetaTag* NewValueTag(const char* name, const NativeArg& value)
{
    HSQUIRRELVM vm = value.vm;
    switch (value.GetType())
    {
    case OT_NULL:
        // A name-only tag, the kind that can take children.
        return new (std::nothrow) nMetaTag(name);
    case OT_BOOL: {
        SQBool b = SQFalse;
        sq_getbool(vm, value.index, &b);
        return new (std::nothrow) nMetaTag(name, b != SQFalse);
    }
    case OT_INTEGER: {
        SQInteger i = 0;
        sq_getinteger(vm, value.index, &i);
        // Integers keep their low 32 bits as a signed int: 4294967297 becomes 1 and 2147483648
        // becomes -2147483648.
        return new (std::nothrow) nMetaTag(name, int(int32_t(uint32_t(i))));
    }
    case OT_FLOAT: {
        SQFloat f = 0.0f;
        sq_getfloat(vm, value.index, &f);
        return new (std::nothrow) nMetaTag(name, float(f));
    }
    case OT_STRING: {
        const SQChar* text = nullptr;
        sq_getstring(vm, value.index, &text);
        return new (std::nothrow) nMetaTag(name, text);
    }
    default: Bv::Log::Error() << "Cannot convert input Squirrel type to metatag value.\n"; return nullptr;
    }
}

// Appends a new tag to the parent; a child the parent refuses (it holds a
// value: logged by AddChild) is freed and the reference holds no object.
TagRef Adopt(nMetaTag& parent, nMetaTag* child)
{
    if (!parent.AddChild(child))
    {
        // The refused child was never linked into the tree, so it must be freed here or nothing
        // would free it.
        delete child;
        return {};
    }
    return RefTo(child);
}

NativeResult<NativeRef<objectTypeMetafile>> MetafileNew()
{
    nMetaFile* file = new (std::nothrow) nMetaFile;
    // A null from nothrow new becomes a script error rather than a reference to nothing.
    if (!file)
        return NativeFail(NativeTexts::kCouldNotAllocateReference);
    NativeRef<objectTypeMetafile> ref;
    ref.object = file;
    ref.managed = true;
    return ref;
}

// The file goes when its reference is released.
void MetafileDelete(nMetaFile&) {}

bool MetafileLoadFromString(nMetaFile& file, const char* text)
{
    // The length comes from strlen, so text after an embedded NUL is not parsed. The result is
    // Parse's own success flag.
    return nMetaFile::Parse(text, int(std::strlen(text)), file);
}

bool MetafileLoad(nMetaFile& file, const char* path)
{
    // A file that cannot be read leaves the document as it was; only a
    // readable one replaces it (the loader empties the document first).
    Bv::FileAccess* access = Bv::FileAccess::GetCurrent();
    // Opened only to learn whether the path is readable, then closed at once before the real load.
    Bv::FileAccess::Handle probe = access->Open(path, Bv::FileAccess::ModeRead);
    if (!probe)
    {
        // The loader's own report of the unreadable file.
        std::unique_ptr<char[]> unused;
        int64_t size = 0;
        // The result and the buffer are dropped, and the native returns false either way.
        Bv::FileAccess::LoadWholeFile(path, unused, size, true);
        return false;
    }
    access->Close(probe);
    return nMetaFile::Load(path, file, true);
}

bool MetafileSave(nMetaFile& file, const char* path)
{
    return nMetaFile::Save(path, file);
}

NativeResult<TagRef> MetafileAddRoot(nMetaFile& file, const char* name)
{
    // A null from AddRoot becomes a script error.
    nMetaTag* tag = file.AddRoot(name);
    if (!tag)
        return NativeFail(kFailedToAllocateTag);
    return RefTo(tag);
}

NativeResult<TagRef> MetafileAddRootWithValue(nMetaFile& file, const char* name, NativeArg value)
{
    nMetaTag* tag = NewValueTag(name, value);
    // Both failures end here. A tag AddRoot refused is freed because the file did not take it, and
    // deleting a null tag from NewValueTag does nothing.
    if (!tag || !file.AddRoot(tag))
    {
        delete tag;
        return NativeFail("Failed to add root tag to metafile.");
    }
    return RefTo(tag);
}

NativeRefList<objectTypeMetatag> ListOf(const nList<nMetaTag*>& tags)
{
    NativeRefList<objectTypeMetatag> list;
    // Pointers are copied in list order; an empty list gives an empty result.
    for (auto* node = tags.GetHead(); node; node = node->next)
        list.objects.push_back(node->value);
    return list;
}

NativeRefList<objectTypeMetatag> MetafileGetRoots(nMetaFile& file)
{
    return ListOf(file.GetRoots());
}

TagRef MetafileGetTag(nMetaFile& file, const char* path)
{
    return RefTo(file.GetTag(path, nTagReport::ReportMissing));
}

TagRef MetafileGetTypedTag(nMetaFile& file, const char* path, int32_t type)
{
    // The type is compared against the TagType values. A tag of another type gives the same null
    // reference as a missing one.
    nMetaTag* tag = file.GetTag(path, nTagReport::ReportMissing);
    return RefTo(tag && tag->GetType() == type ? tag : nullptr);
}

const char* MetatagGetName(nMetaTag& tag)
{
    return tag.GetName().GetText();
}

int32_t MetatagGetType(nMetaTag& tag)
{
    return tag.GetType();
}

NativePushed MetatagGetValue(NativeCallContext& ctx, nMetaTag& tag)
{
    // The value goes back in the script type that matches its variant type, and the result is
    // whatever the push reports.
    const nVariant& value = tag.GetValue();
    switch (value.GetType())
    {
    case nVariant::TypeFloat: {
        float f = 0.0f;
        value.GetFloat(f);
        return {ctx.ReturnFloat(f)};
    }
    case nVariant::TypeBool: {
        bool b = false;
        value.GetBool(b);
        return {ctx.ReturnBool(b)};
    }
    case nVariant::TypeInt: {
        int i = 0;
        value.GetInt(i);
        return {ctx.ReturnI32(i)};
    }
    case nVariant::TypeString:
        return {ctx.ReturnString(value.GetText())};
    default:
        Bv::Log::Error() << "Cannot get value from tag '" << tag.GetName() << "'. Unsupported type.\n";
        // Binary, none and any other type are logged and pushed as the integer -1.
        return {ctx.ReturnI32(-1)};
    }
}

NativeResult<void> MetatagSetValue(nMetaTag& tag, NativeArg value)
{
    HSQUIRRELVM vm = value.vm;
    // The value is changed in place, so the tag's name and children stay. Unlike NewValueTag, this
    // path refuses a null script value.
    nVariant& variant = tag.GetValue();
    switch (value.GetType())
    {
    case OT_BOOL: {
        SQBool b = SQFalse;
        sq_getbool(vm, value.index, &b);
        variant.SetBool(b != SQFalse);
        return {};
    }
    case OT_INTEGER: {
        SQInteger i = 0;
        sq_getinteger(vm, value.index, &i);
        variant.SetInt(int(int32_t(uint32_t(i))));
        return {};
    }
    case OT_FLOAT: {
        SQFloat f = 0.0f;
        sq_getfloat(vm, value.index, &f);
        variant.SetFloat(float(f));
        return {};
    }
    case OT_STRING: {
        const SQChar* text = nullptr;
        sq_getstring(vm, value.index, &text);
        variant.SetString(text);
        return {};
    }
    default:
        return NativeFail("Type cannot be converted to metatag value.");
    }
}

NativeResult<TagRef> MetatagAddChild(nMetaTag& parent, const char* name)
{
    // Allocated before touching the parent, so a failed allocation leaves the tree unchanged.
    nMetaTag* child = new (std::nothrow) nMetaTag(name);
    if (!child)
        return NativeFail(kFailedToAllocateTag);
    return Adopt(parent, child);
}

NativeResult<TagRef> MetatagAddChildWithValue(nMetaTag& parent, const char* name, NativeArg value)
{
    // Null here covers both a value of an unsupported type, which is already logged, and a failed
    // allocation.
    nMetaTag* child = NewValueTag(name, value);
    if (!child)
        return NativeFail("Failed to add child tag.");
    return Adopt(parent, child);
}

TagRef MetatagGetTag(nMetaTag& tag, const char* path)
{
    return RefTo(tag.GetTag(path, nTagReport::ReportMissing));
}

TagRef MetatagGetTypedTag(nMetaTag& tag, const char* path, int32_t type)
{
    // Here the tag does the type filtering, whereas MetafileGetTypedTag compares types after a
    // plain lookup.
    return RefTo(tag.GetTypedTag(path, type, nTagReport::ReportMissing));
}

NativeRefList<objectTypeMetatag> MetatagGetChildren(nMetaTag& tag)
{
    return ListOf(tag.GetChildren());
}

// The '.' check letter accepts a value of any type, which NewValueTag and MetatagSetValue then
// sort by kind.
const NativeFunctionRow kNatives[] = {
    Native<MetafileNew>("MetafileNew", "."),
    Native<MetafileDelete>("MetafileDelete", ".x"),
    Native<MetafileLoadFromString>("MetafileLoadFromString", ".xs"),
    Native<MetafileLoad>("MetafileLoad", ".xs"),
    Native<MetafileSave>("MetafileSave", ".xs"),
    Native<MetafileAddRoot>("MetafileAddRoot", ".xs"),
    Native<MetafileAddRootWithValue>("MetafileAddRootWithValue", ".xs."),
    Native<MetafileGetRoots>("MetafileGetRoots", ".x"),
    Native<MetafileGetTag>("MetafileGetTag", ".xs"),
    Native<MetafileGetTypedTag>("MetafileGetTypedTag", ".xsi"),
    Native<MetatagGetName>("MetatagGetName", ".x"),
    Native<MetatagGetType>("MetatagGetType", ".x"),
    Native<MetatagGetValue>("MetatagGetValue", ".x"),
    Native<MetatagSetValue>("MetatagSetValue", ".x."),
    Native<MetatagAddChild>("MetatagAddChild", ".xs"),
    Native<MetatagAddChildWithValue>("MetatagAddChildWithValue", ".xs."),
    Native<MetatagGetTag>("MetatagGetTag", ".xs"),
    Native<MetatagGetTypedTag>("MetatagGetTypedTag", ".xsi"),
    Native<MetatagGetChildren>("MetatagGetChildren", ".x"),
};

// The bool type (2) has no name; node, tag and shortcut are all 0.
const NativeConstantRow kTagTypes[] = {
    IntegerConstant("TagTypeBinary", nVariant::TypeBinary),  IntegerConstant("TagTypeInteger", nVariant::TypeInt),
    IntegerConstant("TagTypeNone", nVariant::TypeNone),      IntegerConstant("TagTypeReal", nVariant::TypeFloat),
    IntegerConstant("TagTypeString", nVariant::TypeString),  IntegerConstant("TagTypeNode", 0),
    IntegerConstant("TagTypeTag", 0),                        IntegerConstant("TagTypeShortcut", 0),
};

} // namespace

void RegisterMetafileBindings(HSQUIRRELVM vm)
{
    // Registers the natives, then the TagType constants used by the typed lookups and by
    // MetatagGetType.
    RegisterNatives(vm, kNatives);
    RegisterConstants(vm, kTagTypes);
}
