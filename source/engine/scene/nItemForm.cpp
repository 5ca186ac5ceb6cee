/*
 * Reads and writes an item as an "Item" metadata tag, and holds the checked readers and tag
 * helpers that kind forms share. Read resets the item, applies each recognised child through the
 * item's setters, gathers the flags and the target while it walks, applies them after the loop and
 * finally updates the matrices. Write emits the offset, position, rotation, scale and flags only
 * where they differ from their defaults, but always writes Target and Registry, and RotationOrder
 * whenever the order is within the table. A reader that fails logs a warning, returns false and
 * leaves its field as it was.
 */
#include "scene/nItemForm.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/Log.h"
#include "core/nColor.h"
#include "core/nMetaTag.h"
#include "scene/nItem.h"

namespace {

// A value closer than this to its default is not written. For example, a position of (0,
// 0.0000005, 0) is omitted, and reading the file back gives (0, 0, 0).
constexpr float kWriteEpsilon = 1e-6f;

// A rotation order's number is its index here: Read maps a name to its index, and Write maps the
// index back to the name.
const char* const kRotationOrders[] = {"ZYX", "YZX", "ZXY", "XZY", "YXZ", "XYZ", "XY"};
constexpr int kRotationOrderCount = 7;

struct FlagName
{
    uint32_t flag;
    const char* name;
};

const FlagName kItemFlags[] = {
    {nItem::FlagHasTarget, "HasTarget"},
    {nItem::FlagInvisible, "Invisible"},
    {nItem::FlagLinkOnlyPosition, "LinkOnlyPosition"},
};
// The bits of the ItemFlag tag; these are the same bits that kItemFlags names.
constexpr uint32_t kStoredItemFlags = nItem::FlagHasTarget | nItem::FlagInvisible | nItem::FlagLinkOnlyPosition;

void ReportNonFinite(const nMetaTag& child)
{
    Bv::Log::Warning() << "Value of '" << child.GetName() << "' is not a finite number, default kept.\n";
}

bool IsNumber(const nMetaTag& tag)
{
    // Bool tags count as numbers, so the float, int and bool readers all accept them.
    const int type = tag.GetType();
    return type == nVariant::TypeFloat || type == nVariant::TypeInt || type == nVariant::TypeBool;
}

bool Finite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// True when x, y or z lies at least kWriteEpsilon from the given value; w is not compared.
bool Differs(const nVector& v, float x, float y, float z)
{
    return std::fabs(v.x - x) >= kWriteEpsilon || std::fabs(v.y - y) >= kWriteEpsilon ||
           std::fabs(v.z - z) >= kWriteEpsilon;
}

} // namespace

bool nItemForm::CheckRoot(const nMetaTag* tag, const char* name, const char* message)
{
    if (tag && tag->GetName() == name)
        return true;
    // Logs the given message followed by the name actually found, which is empty when the tag is
    // null.
    Bv::Log::Error() << message << " (" << (tag ? tag->GetName().GetText() : "") << ").\n";
    return false;
}

void nItemForm::ReportUnknown(const nMetaTag& child, const char* kind)
{
    Bv::Log::Warning() << "Unknown tag '" << child.GetName() << "' in <" << kind << ">.\n";
}

bool nItemForm::ReadFloat(const nMetaTag& child, float& field)
{
    float value = 0.0f;
    // A numeric tag whose value GetFloat cannot deliver is refused as well.
    if (!IsNumber(child) || !child.GetValue().GetFloat(value))
    {
        Bv::Log::Warning() << "Tag '" << child.GetName() << "' holds no number, value left unchanged.\n";
        return false;
    }
    if (!std::isfinite(value))
    {
        ReportNonFinite(child);
        return false;
    }
    field = value;
    return true;
}

bool nItemForm::ReadInt(const nMetaTag& child, int& field)
{
    float value = 0.0f;
    if (!IsNumber(child) || !child.GetValue().GetFloat(value))
    {
        Bv::Log::Warning() << "Tag '" << child.GetName() << "' holds no number, value left unchanged.\n";
        return false;
    }
    // Through the float only to range-check: int tags are exact.
    if (child.GetType() == nVariant::TypeInt)
        return child.GetValue().GetInt(field);
    // The upper bound 2147483648.0f is 2^31 itself, so every value accepted fits in an int. The
    // cast truncates toward zero, for example 2.7 gives 2 and -2.7 gives -2.
    if (!std::isfinite(value) || value < -2147483648.0f || value >= 2147483648.0f)
    {
        ReportNonFinite(child);
        return false;
    }
    field = int(value);
    return true;
}

bool nItemForm::ReadBool(const nMetaTag& child, bool& field)
{
    if (!IsNumber(child))
    {
        Bv::Log::Warning() << "Tag '" << child.GetName() << "' holds no truth value, value left unchanged.\n";
        return false;
    }
    field = child.GetBool();
    return true;
}

const char* nItemForm::ReadText(const nMetaTag& child)
{
    // Null for any tag that is not a string; callers must handle that case.
    return child.GetType() == nVariant::TypeString ? child.GetValue().GetText() : nullptr;
}

bool nItemForm::ReadVector(const nMetaTag& child, nVector& field)
{
    // Parsed into a copy that starts from the field, and the field is replaced only when all four
    // components, w included, are finite.
    nVector value = field;
    nVector::FromMetaTag(&child, value);
    if (!Finite(&value.x, 4))
    {
        ReportNonFinite(child);
        return false;
    }
    field = value;
    return true;
}

bool nItemForm::ReadColor(const nMetaTag& child, nColor& field)
{
    // The colour travels as a vector, r, g, b and a becoming x, y, z and w, so its check is the
    // same as a vector's.
    nVector value(field.r, field.g, field.b, field.a);
    if (!ReadVector(child, value))
        return false;
    field = nColor(value.x, value.y, value.z, value.w);
    return true;
}

bool nItemForm::ReadMatrix(const nMetaTag& child, nMatrix4& field)
{
    nMatrix4 value = field;
    // A parse failure returns false here without a log.
    if (!nMatrix4::FromMetaTag(&child, value))
        return false;
    if (!Finite(value.m, 16))
    {
        ReportNonFinite(child);
        return false;
    }
    field = value;
    return true;
}

void nItemForm::Attach(nMetaTag* parent, nMetaTag* child)
{
    // Takes ownership of child: it is deleted when there is no parent or the parent refuses it, so
    // a fresh result of Write can be passed without checks. A null child does nothing.
    if (child && (!parent || !parent->AddChild(child)))
        nMetaTag::Delete(child);
}

nMetaTag* nItemForm::ColorTag(const char* name, const nColor& color)
{
    // A colour is stored as a four-component vector tag, the form ReadColor reads back.
    return nVector::ToMetaTag(name, nVector(color.r, color.g, color.b, color.a), true);
}

bool nItemForm::Read(nItem& item, const nMetaTag* tag)
{
    if (!CheckRoot(tag, "Item", "Could not parse item, incorrect root tag"))
        return false;
    // Reset first, so a tag missing from the file leaves the construction default rather than an
    // earlier value; for example, no Scale tag gives (1, 1, 1).
    item.ResetFields();
    uint32_t flags = 0;
    bool hasTarget = false;
    // Applied after the loop; when several Target tags appear, the last valid one wins.
    nVector target = item.GetTarget();
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        if (name == "OffsetPosition")
        {
            // Only the translation of the current offset is replaced. An OffsetMatrix tag that
            // comes later overwrites it, and one that comes earlier keeps its other elements.
            nVector p;
            if (ReadVector(*child, p))
            {
                nMatrix4 offset = item.GetOffsetMatrix();
                offset.m[3] = p.x;
                offset.m[7] = p.y;
                offset.m[11] = p.z;
                offset.m[15] = 1.0f;
                item.SetOffsetMatrix(offset);
            }
        }
        else if (name == "OffsetMatrix")
        {
            nMatrix4 offset = item.GetOffsetMatrix();
            if (ReadMatrix(*child, offset))
                item.SetOffsetMatrix(offset);
        }
        else if (name == "Position")
        {
            // Starts from the current value; w is forced to 1 when the value is stored.
            nVector v = item.GetPosition();
            if (ReadVector(*child, v))
                item.SetPosition(nVector(v.x, v.y, v.z, 1.0f));
        }
        else if (name == "Rotation")
        {
            nVector v = item.GetRotation();
            if (ReadVector(*child, v))
                item.SetRotation(nVector(v.x, v.y, v.z, 1.0f));
        }
        else if (name == "Scale")
        {
            nVector v = item.GetScale();
            if (ReadVector(*child, v))
                item.SetScale(nVector(v.x, v.y, v.z, 1.0f));
        }
        else if (name == "Target")
        {
            nVector v = target;
            if (ReadVector(*child, v))
            {
                target = nVector(v.x, v.y, v.z, 1.0f);
                hasTarget = true;
            }
        }
        else if (name == "ItemFlag")
        {
            // Flag names that match no entry are skipped silently.
            for (const nMetaTag* flag : child->GetChildren())
            {
                for (const FlagName& entry : kItemFlags)
                {
                    if (flag && flag->GetName() == entry.name)
                        flags |= entry.flag;
                }
            }
        }
        else if (name == "RotationOrder")
        {
            const char* text = ReadText(*child);
            int order = -1;
            // There is no break, so the last match wins. A non-string tag leaves the order at -1,
            // and the warning then shows an empty name.
            for (int i = 0; text && i < kRotationOrderCount; ++i)
            {
                if (std::strcmp(text, kRotationOrders[i]) == 0)
                    order = i;
            }
            if (order >= 0)
                item.SetRotationOrder(order);
            else
                Bv::Log::Warning() << "Unknown rotation order '" << (text ? text : "") << "'.\n";
        }
        else if (name == "Registry")
        {
            for (const nMetaTag* key : child->GetChildren())
            {
                if (key)
                {
                    // Each key is cloned; a copy that the registry refuses is deleted.
                    if (nMetaTag* copy = key->Clone(); copy && !item.GetRegistry().AddRoot(copy))
                        nMetaTag::Delete(copy);
                }
            }
        }
        else if (name == "TargetOffsetRotation" || name == "OrientationQuaternion" || name == "OrientationMatrix")
        {
        }
        else
        {
            ReportUnknown(*child, "Item");
        }
    }
    if (hasTarget)
    {
        // SetTarget stores the point and also raises HasTarget, which is cleared again at once.
        // Looking is then turned on only by a HasTarget entry in ItemFlag, while the point is kept
        // either way.
        item.SetTarget(&target);
        item.ClearFlags(nItem::FlagHasTarget);
    }
    // The flags are ORed into those that ResetFields cleared.
    item.SetFlags(flags);
    item.MarkDirty();
    // Flagging the rotation makes Update rebuild the rotation matrix from the Euler angles, except
    // when a target is set. After this, the world and inverse matrices are fresh for readers that
    // only peek.
    item.SetFlags(nItem::FlagRotationDirty);
    item.Update();
    item.UpdateInverseMatrix();
    return true;
}

nMetaTag* nItemForm::WriteKindRoot(const char* name, nItem& item, const char* failure)
{
    nMetaTag* tag = new (std::nothrow) nMetaTag(name);
    if (!tag)
    {
        Bv::Log::Error() << failure;
        return nullptr;
    }
    // The item tag is nested under the kind's root. If Write fails, Attach ignores its null and
    // the root is still returned.
    Attach(tag, Write(item));
    return tag;
}

nMetaTag* nItemForm::Write(nItem& item)
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("Item");
    if (!tag)
    {
        Bv::Log::Error() << "Could not serialize item. Failed to create root tag.\n";
        return nullptr;
    }
    const nMatrix4& offset = item.GetOffsetMatrix();
    const nMatrix4 identity;
    // The offset is written whole as soon as any one element is at least kWriteEpsilon away from
    // the identity.
    for (int i = 0; i < 16; ++i)
    {
        if (std::fabs(offset.m[i] - identity.m[i]) >= kWriteEpsilon)
        {
            Attach(tag, nMatrix4::ToMetaTag("OffsetMatrix", offset));
            break;
        }
    }
    if (Differs(item.GetPosition(), 0.0f, 0.0f, 0.0f))
        Attach(tag, nVector::ToMetaTag("Position", item.GetPosition(), false));
    if (Differs(item.GetRotation(), 0.0f, 0.0f, 0.0f))
        Attach(tag, nVector::ToMetaTag("Rotation", item.GetRotation(), false));
    if (Differs(item.GetScale(), 1.0f, 1.0f, 1.0f))
        Attach(tag, nVector::ToMetaTag("Scale", item.GetScale(), false));
    // Only the stored flags: the dirty bits are no part of the file.
    if (item.GetFlags() & kStoredItemFlags)
    {
        // If the ItemFlag tag cannot be added, no flags are written.
        if (nMetaTag* flags = tag->AddChild("ItemFlag"))
        {
            for (const FlagName& entry : kItemFlags)
            {
                if (item.HasFlag(entry.flag))
                    flags->AddChild(entry.name);
            }
        }
    }
    // Written even when the item is not looking at it, so the point survives a round trip.
    Attach(tag, nVector::ToMetaTag("Target", item.GetTarget(), false));
    const int32_t order = item.GetRotationOrder();
    // An order outside the table is not written, so a Read keeps the default order.
    if (order >= 0 && order < kRotationOrderCount)
        tag->AddChild("RotationOrder", kRotationOrders[order]);
    // The Registry tag is added even when the registry is empty.
    if (nMetaTag* registry = tag->AddChild("Registry"))
    {
        for (const nMetaTag* key : item.GetRegistry().GetRoots())
        {
            if (key)
                Attach(registry, key->Clone());
        }
    }
    return tag;
}
