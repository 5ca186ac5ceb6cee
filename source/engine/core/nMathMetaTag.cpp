// NML forms of the maths records: every component is a float child, read by
// position whatever the child is called.

#include <new>

#include "core/Log.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMetaTag.h"
#include "core/nMinMax.h"
#include "core/nOBB.h"
#include "core/nQuaternion.h"
#include "core/nVector.h"

namespace {

using Node = nList<nMetaTag*>::Node;

// A null tag gives null, and Next passes null through, so readers can walk children without
// checking the tag first.
const Node* FirstChild(const nMetaTag* tag)
{
    return tag ? tag->GetChildren().GetHead() : nullptr;
}

const Node* Next(const Node* node)
{
    return node ? node->next : nullptr;
}

// A child's value as a float. Integer and boolean children are converted
// (stored files are not always careful to write "1.0"); any other kind
// keeps the previous value and is reported.
void ReadComponent(const nMetaTag* child, float& out)
{
    // A missing child leaves out as it was.
    if (!child)
        return;
    const nVariant& value = child->GetValue();
    switch (value.GetType())
    {
    case nVariant::TypeFloat:
    case nVariant::TypeInt:
    case nVariant::TypeBool:
        // Integer, boolean and float children all go through the variant's own float conversion.
        value.GetFloat(out);
        return;
    default:
        Bv::Log::Warning() << "Tag '" << child->GetName() << "' holds no number, component left unchanged.\n";
        return;
    }
}

nMetaTag* NewTag(const char* name)
{
    // Nothrow allocation: a failure comes back as null, and each ToMetaTag below turns that into a
    // null result.
    return new (std::nothrow) nMetaTag(name);
}

// Appends child to parent; a child the parent could not take is freed.
void Attach(nMetaTag* parent, nMetaTag* child)
{
    // A null child, such as a nested ToMetaTag that failed, is skipped, so the parent simply lacks
    // that entry.
    if (child && !parent->AddChild(child))
        nMetaTag::Delete(child);
}

// Reads the first count children into out[]; returns how many existed.
int ReadComponents(const nMetaTag* tag, float* out, int count)
{
    const Node* node = FirstChild(tag);
    int read = 0;
    // Stops at whichever runs out first. With 3 children and count 4, out[3] keeps its value and 3
    // is returned.
    for (; node && read < count; node = node->next, ++read)
        ReadComponent(node->value, out[read]);
    return read;
}

} // namespace

nMetaTag* nVector::ToMetaTag(const char* name, const nVector& v, bool withW)
{
    nMetaTag* tag = NewTag(name ? name : "Vector");
    if (!tag)
        return nullptr;
    // Components are written in X, Y, Z, W order, which is the position order FromMetaTag reads
    // them back in.
    tag->AddChild("X", v.x);
    tag->AddChild("Y", v.y);
    tag->AddChild("Z", v.z);
    if (withW)
        tag->AddChild("W", v.w);
    return tag;
}

bool nVector::FromMetaTag(const nMetaTag* tag, nVector& v)
{
    // Seeded with v's own components, so a child that is missing or holds no number leaves that
    // component unchanged.
    float c[4] = {v.x, v.y, v.z, v.w};
    const int read = ReadComponents(tag, c, 4);
    v.x = c[0];
    v.y = c[1];
    v.z = c[2];
    v.w = c[3];
    // Three components are enough: a tag without W still succeeds, and v.w is left untouched.
    return read >= 3;
}

bool Vector2FromMetaTag(const nMetaTag* tag, float out[2])
{
    // out must hold two floats. On failure, the components that were read have already been
    // written.
    return ReadComponents(tag, out, 2) == 2;
}

nMetaTag* Vector2ToMetaTag(const char* name, const float v[2])
{
    nMetaTag* tag = NewTag(name ? name : "Vector2");
    if (!tag)
        return nullptr;
    tag->AddChild("X", v[0]);
    tag->AddChild("Y", v[1]);
    return tag;
}

nMetaTag* nQuaternion::ToMetaTag(const char* name, const nQuaternion& q)
{
    nMetaTag* tag = NewTag(name ? name : "Quaternion");
    if (!tag)
        return nullptr;
    tag->AddChild("X", q.x);
    tag->AddChild("Y", q.y);
    tag->AddChild("Z", q.z);
    tag->AddChild("W", q.w);
    return tag;
}

bool nQuaternion::FromMetaTag(const nMetaTag* tag, nQuaternion& q)
{
    float c[4] = {q.x, q.y, q.z, q.w};
    const int read = ReadComponents(tag, c, 4);
    // The quaternion is rebuilt even after a short read, so any missing component keeps q's old
    // value.
    q = nQuaternion(c[0], c[1], c[2], c[3]);
    // Unlike a vector, a quaternion needs all four components.
    return read == 4;
}

nMetaTag* nMatrix4::ToMetaTag(const char* name, const nMatrix4& m)
{
    nMetaTag* tag = NewTag(name ? name : "Mtx4");
    if (!tag)
        return nullptr;
    // Columns are stored under row names. FromMetaTag reads them back by position and sets columns
    // again, so the round trip keeps the layout.
    static const char* const rows[4] = {"R0", "R1", "R2", "R3"};
    for (int i = 0; i < 4; ++i)
        Attach(tag, nVector::ToMetaTag(rows[i], m.GetColumn(i), true));
    return tag;
}

bool nMatrix4::FromMetaTag(const nMetaTag* tag, nMatrix4& m)
{
    // One scratch vector for all rows: a row written without "W" inherits
    // the previous row's w, as stored files expect.
    nVector scratch(0.0f, 0.0f, 0.0f, 0.0f);
    const Node* node = FirstChild(tag);
    for (int i = 0; i < 4; ++i, node = Next(node))
    {
        // With fewer than four children this fails, but the columns before it have already been
        // written into m.
        if (!node)
            return false;
        // The per-row result is ignored: a row with fewer than three components still sets a
        // column, taking the missing values from scratch.
        nVector::FromMetaTag(node->value, scratch);
        m.SetColumn(i, scratch);
    }
    return true;
}

nMetaTag* nMatrix3::ToMetaTag(const nMatrix3& m)
{
    nMetaTag* tag = NewTag("Matrix");
    if (!tag)
        return nullptr;
    static const char* const rows[3] = {"R0", "R1", "R2"};
    for (int i = 0; i < 3; ++i)
        Attach(tag, nVector::ToMetaTag(rows[i], m.GetColumn(i), false));
    return tag;
}

bool nMatrix3::FromMetaTag(const nMetaTag* tag, nMatrix3& m)
{
    const Node* node = FirstChild(tag);
    for (int i = 0; i < 3; ++i, node = Next(node))
    {
        if (!node)
            return false;
        // Seeded from m's current column, so a component missing from the row keeps m's value
        // instead of the previous row's.
        nVector column = m.GetColumn(i);
        nVector::FromMetaTag(node->value, column);
        m.SetColumn(i, column);
    }
    return true;
}

nMetaTag* nOBB::ToMetaTag(const nOBB& box)
{
    nMetaTag* tag = NewTag("OBB");
    if (!tag)
        return nullptr;
    Attach(tag, nVector::ToMetaTag("Position", box.position, false));
    Attach(tag, nVector::ToMetaTag("Scale", box.size, false));
    Attach(tag, nMatrix3::ToMetaTag(box.rotation));
    return tag;
}

bool nOBB::FromMetaTag(const nMetaTag* tag, nOBB& box)
{
    // Children are taken by position: position, then size, then rotation, matching the order
    // ToMetaTag writes them in.
    const Node* node = FirstChild(tag);
    if (!node)
        return false;
    nVector::FromMetaTag(node->value, box.position);
    node = node->next;
    if (!node)
        return false;
    nVector::FromMetaTag(node->value, box.size);
    node = node->next;
    if (!node)
        return false;
    // The nested matrix's own result is ignored; only the presence of the three children decides
    // the return value.
    nMatrix3::FromMetaTag(node->value, box.rotation);
    return true;
}

nMetaTag* nMinMax::ToMetaTag(const nMinMax& box)
{
    nMetaTag* tag = NewTag("MinMax");
    if (!tag)
        return nullptr;
    Attach(tag, nVector::ToMetaTag("Min", box.min, false));
    Attach(tag, nVector::ToMetaTag("Max", box.max, false));
    return tag;
}

bool nMinMax::FromMetaTag(const nMetaTag* tag, nMinMax& box)
{
    const Node* node = FirstChild(tag);
    if (!node)
        return false;
    // Min, then Max, by position; each vector read keeps any components absent from its tag.
    nVector::FromMetaTag(node->value, box.min);
    node = node->next;
    if (!node)
        return false;
    nVector::FromMetaTag(node->value, box.max);
    return true;
}

nMetaTag* nMatrix4WithInverse::ToMetaTag(const char* name) const
{
    return nMatrix4::ToMetaTag(name, m_matrix);
}

bool nMatrix4WithInverse::FromMetaTag(const nMetaTag* tag)
{
    if (!nMatrix4::FromMetaTag(tag, m_matrix))
        return false;
    // The inverse is recomputed only after a complete read of all four columns.
    UpdateInverse();
    return true;
}
