#include "script/api/ShapeBindings.h"

#include <new>

#include "physics/nPhysicItem.h"
#include "physics/nPhysicItemDesc.h"
#include "physics/nPhysicShape.h"
#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"

namespace {

constexpr const char* kNoPhysicInterface = "No physic interface.";
constexpr const char* kFailedToAllocateShape = "Failed to allocate collision shape.";

// Every bit: passed as a ray's mask, each lets it meet every group.
constexpr int32_t kEveryGroup = -1;

// The family reader of the item natives: an Item reference and the body its
// scene's world gave it. An item outside such a scene, or of physics mode
// None, has no body to reach.
struct PhysicalItem
{
    nMItem* owner = nullptr;
    nPhysicItem* body = nullptr;

    static constexpr NativeParam kParam{NativeParam::Kind::Reference, objectTypeItem, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, PhysicalItem& out)
    {
        if (!NativeArgTraits<nMItem&>::Read(ctx, arg, out.owner))
            return false;
        out.body = out.owner->GetPhysicDesc().mode != nPhysicMode::None ? out.owner->GetPhysicItem() : nullptr;
        if (!out.body)
        {
            ctx.ThrowError(kNoPhysicInterface);
            return false;
        }
        return true;
    }
};

nVector Point(const nVector& v)
{
    return nVector(v.x, v.y, v.z, 1.0f);
}

// The shape setters store what they are given: the body builder is what
// refuses sizes and masses Bullet cannot take.
bool ShapeSetMesh(nPhysicShape& shape, const char* path)
{
    shape.SetMesh(nPhysicShapeType::Mesh, path);
    return true;
}

bool ShapeSetConvex(nPhysicShape& shape, const char* path)
{
    shape.SetMesh(nPhysicShapeType::Convex, path);
    return true;
}

bool ShapeSetSphere(nPhysicShape& shape, float radius)
{
    shape.SetPrimitive(nVector(radius, 0.0f, 0.0f, 1.0f), nPhysicShapeType::Sphere);
    return true;
}

bool ShapeSetBox(nPhysicShape& shape, const nVector& size)
{
    shape.SetPrimitive(Point(size), nPhysicShapeType::Box);
    return true;
}

// Width and height as scene files hold them: the builder reads a capsule's
// diameter from x and its height from z, a cylinder's extents around Z.
bool ShapeSetCapsule(nPhysicShape& shape, float width, float height)
{
    shape.SetPrimitive(nVector(width, width, height, 1.0f), nPhysicShapeType::Capsule);
    return true;
}

bool ShapeSetCylinder(nPhysicShape& shape, float width, float height)
{
    shape.SetPrimitive(nVector(width, width, height, 1.0f), nPhysicShapeType::Cylinder);
    return true;
}

void ShapeSetPosition(nPhysicShape& shape, const nVector& position)
{
    shape.position = Point(position);
}

nVector ShapeGetPosition(nPhysicShape& shape)
{
    return shape.position;
}

void ShapeSetRotation(nPhysicShape& shape, const nVector& rotation)
{
    shape.rotation = Point(rotation);
}

nVector ShapeGetRotation(nPhysicShape& shape)
{
    return shape.rotation;
}

void ShapeSetMass(nPhysicShape& shape, float mass)
{
    shape.mass = mass;
}

float ShapeGetMass(nPhysicShape& shape)
{
    return shape.mass;
}

void ShapeSetFriction(nPhysicShape& shape, float dynamicFriction, float staticFriction)
{
    shape.dynamicFriction = dynamicFriction;
    shape.staticFriction = staticFriction;
}

void ShapeSetRestitution(nPhysicShape& shape, float restitution)
{
    shape.restitution = restitution;
}

// A shape does not know the item whose description holds it: scripts get a
// reference to null, as they always have.
nMItem* ShapeGetItem(nPhysicShape&)
{
    return nullptr;
}

// The description owns the new shape; the body sees it once built again.
NativeResult<nPhysicShape*> ItemAddCollisionShape(PhysicalItem item)
{
    nPhysicShape* shape = new (std::nothrow) nPhysicShape();
    if (!shape)
        return NativeFail(kFailedToAllocateShape);
    if (!item.owner->GetPhysicDesc().shapes.InsertAfter(shape, nullptr))
    {
        delete shape;
        return NativeFail(kFailedToAllocateShape);
    }
    return shape;
}

// The switches act on the body alone: the description keeps the group and
// mask the scene file saves and the next build restores.
void ItemCollisionActivate(PhysicalItem item, bool on)
{
    item.body->SetActive(on);
}

void ItemSetSelfMask(PhysicalItem item, int32_t group)
{
    item.body->SetCollisionGroup(group);
}

void ItemSetCollisionMask(PhysicalItem item, int32_t mask)
{
    item.body->SetCollisionMask(mask);
}

// Outside the list the script gets null, not an error.
std::optional<nPhysicShape*> ItemGetShapeFromIndex(PhysicalItem item, int32_t index)
{
    int32_t at = 0;
    for (nPhysicShape* shape : item.owner->GetPhysicDesc().shapes)
    {
        if (at++ == index)
            return shape;
    }
    return std::nullopt;
}

const NativeFunctionRow kShape[] = {
    Native<ShapeSetMesh>("ShapeSetMesh", ".xs"),
    Native<ShapeSetConvex>("ShapeSetConvex", ".xs"),
    Native<ShapeSetSphere>("ShapeSetSphere", ".xn"),
    Native<ShapeSetBox>("ShapeSetBox", ".xx"),
    Native<ShapeSetCapsule>("ShapeSetCapsule", ".xnn"),
    Native<ShapeSetCylinder>("ShapeSetCylinder", ".xnn"),
    Native<ShapeSetPosition>("ShapeSetPosition", ".xx"),
    Native<ShapeGetPosition>("ShapeGetPosition", ".x"),
    Native<ShapeSetRotation>("ShapeSetRotation", ".xx"),
    Native<ShapeGetRotation>("ShapeGetRotation", ".x"),
    Native<ShapeSetMass>("ShapeSetMass", ".xn"),
    Native<ShapeGetMass>("ShapeGetMass", ".x"),
    Native<ShapeSetFriction>("ShapeSetFriction", ".xnn"),
    Native<ShapeSetRestitution>("ShapeSetRestitution", ".xn"),
    Native<ShapeGetItem>("ShapeGetItem", ".x"),
    Native<ItemAddCollisionShape>("ItemAddCollisionShape", ".x"),
    Native<ItemCollisionActivate>("ItemCollisionActivate", ".xb"),
    Native<ItemSetSelfMask>("ItemSetSelfMask", ".xi"),
    Native<ItemSetCollisionMask>("ItemSetCollisionMask", ".xi"),
    Native<ItemGetShapeFromIndex>("ItemGetShapeFromIndex", ".xi"),
};

const NativeConstantRow kShapeConstants[] = {
    IntegerConstant("CollisionTraceMesh", kEveryGroup),
    IntegerConstant("CollisionTraceSphere", kEveryGroup),
    IntegerConstant("CollisionTraceCuboid", kEveryGroup),
    IntegerConstant("CollisionTraceAll", kEveryGroup),
};

} // namespace

void RegisterShapeBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kShape);
    RegisterConstants(vm, kShapeConstants);
}
