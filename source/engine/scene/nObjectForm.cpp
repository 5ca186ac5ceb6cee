// The "Object" form of mesh objects.

#include <new>

#include "core/Log.h"
#include "core/nMetaFieldDesc.h"
#include "core/nMetaTag.h"
#include "scene/nItemForm.h"
#include "scene/nObject.h"

namespace {

// The reflected fields of an object, as a record the table can address.
struct ObjectFields
{
    nString geometry;
    bool cacheGeometry = true;
};

const nMetaFieldDesc kObjectFields[] = {
    {nMetaFieldDesc::KindString, "Geometry", offsetof(ObjectFields, geometry), nullptr},
    {nMetaFieldDesc::KindBool, "CacheGeometry", offsetof(ObjectFields, cacheGeometry), nullptr},
    {0, nullptr, 0, nullptr},
};

} // namespace

// A null tag or one not named "Object" is refused before any field of the object changes.
bool nObject::FromMetaTag(const nMetaTag* tag)
{
    if (!tag || !(tag->GetName() == "Object"))
        return false;
    ObjectFields fields;
    // Both members are copied to the object unconditionally, so whatever the record holds after
    // this read replaces the object's earlier path and caching flag.
    FieldsFromMetaTag(*tag, &fields, kObjectFields);
    m_geometryPath = fields.geometry;
    m_cacheGeometry = fields.cacheGeometry;
    bool ok = true;
    // Only "Item" children are read, and every one of them is read even after a failure, since ok
    // comes last in the expression; one failed child makes the result false.
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (child && child->GetName() == "Item")
            ok = nItemForm::Read(*this, child) && ok;
    }
    return ok;
}

nMetaTag* nObject::ToMetaTag()
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("Object");
    if (!tag)
    {
        Bv::Log::Error() << "Could not serialize object. Failed to create root tag.\n";
        return nullptr;
    }
    // The item part is written as a child before the object's own fields.
    nItemForm::Attach(tag, nItemForm::Write(*this));
    ObjectFields fields;
    fields.geometry = m_geometryPath;
    fields.cacheGeometry = m_cacheGeometry;
    FieldsToMetaTag(tag, &fields, kObjectFields);
    return tag;
}
