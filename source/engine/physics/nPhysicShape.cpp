/*
 * Converts one collision shape to and from a "PhysicShape" tag and sets its geometry. Numeric
 * children are handled by a generic field table over a ShapeValues copy, which is stored back into
 * the shape at the end. Type, the legacy Orientation and the mesh path are matched by name.
 * SetMesh, SetPrimitive and SetHeightfield each call Clear first, so the shape holds only one kind
 * of geometry. SetHeightfield resamples a source grid into the heights array, flipping the row
 * order.
 */
#include "physics/nPhysicShape.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "core/nMatrix3.h"
#include "core/nMetaFieldDesc.h"
#include "core/nMetaTag.h"
#include "physics/PhysicTagValues.h"

namespace {

constexpr const char* kOwner = "PhysicShape";

struct TypeName
{
    const char* name;
    nPhysicShapeType type;
    bool written; // legacy aliases are read, never written
};

// The aliases "Cuboid" and "PolyMesh" are only read. NameOfType skips them, so a Box is always
// written as "Box".
constexpr TypeName kTypeNames[] = {
    {"Box", nPhysicShapeType::Box, true},         {"Sphere", nPhysicShapeType::Sphere, true},
    {"Convex", nPhysicShapeType::Convex, true},   {"Cylinder", nPhysicShapeType::Cylinder, true},
    {"Cone", nPhysicShapeType::Cone, true},       {"Capsule", nPhysicShapeType::Capsule, true},
    {"Mesh", nPhysicShapeType::Mesh, true},       {"Heightmap", nPhysicShapeType::Heightmap, true},
    {"Cuboid", nPhysicShapeType::Box, false},     {"PolyMesh", nPhysicShapeType::Mesh, false},
};

// A null or unrecognised name gives None.
nPhysicShapeType TypeFromName(const char* name)
{
    for (const TypeName& entry : kTypeNames)
        if (name && std::strcmp(entry.name, name) == 0)
            return entry.type;
    return nPhysicShapeType::None;
}

const char* NameOfType(nPhysicShapeType type)
{
    for (const TypeName& entry : kTypeNames)
        if (entry.written && entry.type == type)
            return entry.name;
    return "None";
}

// The legacy "Orientation" matrix turned into the Euler angles the shape
// keeps. Its children are rows: row i, component j is m[i][j], which the
// matrix reader places in column i.
nVector RotationFromOrientation(const nMetaTag* tag)
{
    nMatrix3 read;
    nMatrix3::FromMetaTag(tag, read);
    auto m = [&read](int row, int component) { return read(component, row); };
    // The clamp keeps asin within its domain when rounding pushes the element just past 1. For an
    // identity matrix, sx is 0 and both atan2 calls are atan2(0, 1), so the rotation is zero.
    const float sx = std::clamp(-m(1, 2), -1.0f, 1.0f);
    return nVector(std::asin(sx), std::atan2(m(0, 2), m(2, 2)), std::atan2(m(1, 0), m(1, 1)), 1.0f);
}

// The plain values of a shape, read through its field table and then
// stored back: the shape itself is not a plain record a table can address.
struct ShapeValues
{
    nVector position;
    nVector rotation;
    nVector scale;
    nVector dimensions;
    float mass;
    float restitution;
    float dynamicFriction;
    float staticFriction;
};

#define SHAPE_FIELD(kind, name, field) {nMetaFieldDesc::kind, name, uint32_t(offsetof(ShapeValues, field)), nullptr}

// "Radius" and "Dimensions" both write to dimensions.x, so whichever child comes later in the tag
// wins.
const nMetaFieldDesc kShapeFields[] = {
    SHAPE_FIELD(KindVector, "Position", position),
    SHAPE_FIELD(KindVector, "Rotation", rotation),
    SHAPE_FIELD(KindVector, "Scale", scale),
    SHAPE_FIELD(KindVector, "Dimensions", dimensions),
    // A sphere's or a capsule's radius is the first dimension.
    SHAPE_FIELD(KindFloat, "Radius", dimensions.x),
    SHAPE_FIELD(KindFloat, "Mass", mass),
    SHAPE_FIELD(KindFloat, "Restitution", restitution),
    SHAPE_FIELD(KindFloat, "DynamicFriction", dynamicFriction),
    SHAPE_FIELD(KindFloat, "StaticFriction", staticFriction),
    {0, nullptr, 0, nullptr},
};

#undef SHAPE_FIELD

constexpr nTagRead kShapeRead{nTagKind::Number, nTagMismatch::Report, kOwner};

} // namespace

bool nPhysicShape::FromMetaTag(const nMetaTag* tag)
{
    if (!tag || (!tag->HasName("GColShape") && !tag->HasName("PhysicShape")))
    {
        Bv::Log::Error() << "Could not parse physic shape, incorrect root tag ("
                         << (tag ? tag->GetName().GetText() : "") << ").\n";
        return false;
    }
    // Mass restarts at 1 on every read. Position, rotation, scale, dimensions, friction,
    // restitution and the mesh path keep their current values unless the tag gives them.
    type = nPhysicShapeType::None;
    ShapeValues values{position, rotation, scale, dimensions, 1.0f, restitution, dynamicFriction, staticFriction};
    for (const nMetaTag* child : tag->GetChildren())
    {
        // Table fields are tried first, and only children the table does not handle reach the name
        // checks below.
        if (FieldFromMetaTag(*child, &values, kShapeFields, kShapeRead))
            continue;
        const nString& name = child->GetName();
        if (name == "Type")
            type = TypeFromName(PhysicTags::ReadText(*child, kOwner));
        else if (name == "Orientation")
            values.rotation = RotationFromOrientation(child);
        else if (name == "Polymesh" || name == "Mesh")
        {
            if (const char* text = PhysicTags::ReadText(*child, kOwner))
                meshPath = text;
        }
        else if (name != "Active")
            PhysicTags::ReportUnknown(*child, kOwner);
    }
    // Values are copied back only after the whole tag is read, because a successful read always
    // returns true.
    position = values.position;
    rotation = values.rotation;
    scale = values.scale;
    dimensions = values.dimensions;
    mass = values.mass;
    restitution = values.restitution;
    dynamicFriction = values.dynamicFriction;
    staticFriction = values.staticFriction;
    return true;
}

nMetaTag* nPhysicShape::ToMetaTag() const
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("PhysicShape");
    if (!tag)
    {
        Bv::Log::Error() << "Could not create collision shape root tag to serialize.\n";
        return nullptr;
    }
    if (type != nPhysicShapeType::None)
        tag->AddChild("Type", NameOfType(type));
    PhysicTags::Attach(tag, nVector::ToMetaTag("Position", position, false));
    PhysicTags::Attach(tag, nVector::ToMetaTag("Rotation", rotation, false));
    PhysicTags::Attach(tag, nVector::ToMetaTag("Scale", scale, false));
    PhysicTags::Attach(tag, nVector::ToMetaTag("Dimensions", dimensions, false));
    // The path is written only for Convex and Mesh shapes that have one. Reading accepts either
    // "Mesh" or "Polymesh".
    if ((type == nPhysicShapeType::Convex || type == nPhysicShapeType::Mesh) && !meshPath.IsTextEmpty())
        tag->AddChild("Mesh", meshPath.GetText());
    // A mass of 1 is left out because reading starts from 1, so the value survives a round trip.
    if (mass != 1.0f)
        tag->AddChild("Mass", mass);
    tag->AddChild("StaticFriction", staticFriction);
    tag->AddChild("DynamicFriction", dynamicFriction);
    tag->AddChild("Restitution", restitution);
    return tag;
}

// Only the type and the heightfield data are reset. The mesh path, dimensions and material values
// stay as they were.
void nPhysicShape::Clear()
{
    type = nPhysicShapeType::None;
    heights.Free();
    heightfieldWidth = 0;
    heightfieldLength = 0;
}

void nPhysicShape::SetMesh(nPhysicShapeType meshType, const char* path)
{
    Clear();
    type = meshType;
    // A null path becomes an empty path.
    meshPath = path ? path : "";
}

void nPhysicShape::SetPrimitive(const nVector& size, nPhysicShapeType primitiveType)
{
    Clear();
    type = primitiveType;
    dimensions = size;
}

void nPhysicShape::SetHeightfield(const float* source, int32_t width, int32_t height, float samplingScale)
{
    Clear();
    type = nPhysicShapeType::Heightmap;
    // On any early return below, the shape is a Heightmap with no samples and a width and length
    // of 0.
    heightScale = 1.0f;
    if (!source || width < 1 || height < 1 || !std::isfinite(samplingScale) || samplingScale <= 0.0f)
        return;
    // In double: W × s can exceed an int, and truncating first would index
    // outside the source.
    const double rowsWanted = std::floor(double(height) * samplingScale);
    // For example, width 100, height 50 and scale 0.5 give 25 rows and 50 columns.
    const double columnsWanted = std::floor(double(width) * samplingScale);
    // Bullet's heightfield needs two samples each way.
    if (rowsWanted < 2.0 || columnsWanted < 2.0 || !nArray<float>::IsAllocatable(uint64_t(rowsWanted * columnsWanted)))
        return;
    const uint32_t rows = uint32_t(rowsWanted);
    const uint32_t columns = uint32_t(columnsWanted);
    if (!heights.ResizeForOverwrite(rows * columns))
        return;
    // Source samples per output sample. Height 50 over 25 rows gives 2.
    const double rowStep = double(height) / rows;
    const double columnStep = double(width) / columns;
    for (uint32_t i = 0; i < rows; ++i)
    {
        // Output row 0 takes the last source row: terrains run the other way.
        const int64_t sourceRow = std::clamp<int64_t>(int64_t(double(height) - i * rowStep - 1.0), 0, height - 1);
        for (uint32_t j = 0; j < columns; ++j)
        {
            // Column 49 with a step of 2 reads source column 98.
            const int64_t sourceColumn = std::clamp<int64_t>(int64_t(j * columnStep), 0, width - 1);
            heights[i * columns + j] = source[sourceRow * width + sourceColumn];
        }
    }
    // The sizes are set only after the fill succeeds, so every earlier return leaves the zeros
    // from Clear.
    heightfieldWidth = int32_t(columns);
    heightfieldLength = int32_t(rows);
}
