#include "script/api/ItemPhysicsNatives.h"

#include <cmath>
#include <type_traits>

#include "core/Log.h"
#include "core/nMath.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicItemDesc.h"
#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"

namespace {

constexpr const char* kNoPhysics = "No physics found, did you setup this item?";

// Vectors reach the body as points: w = 1 whatever the script's holds.
nVector Point(const nVector& v)
{
    return nVector(v.x, v.y, v.z, 1.0f);
}

const nVector kOrigin(0.0f, 0.0f, 0.0f, 1.0f);

// A native on the item's body: F takes the body (after the item, when it
// needs that too) and the script's other arguments. The adapter reads every
// argument before Run is called, so the body is required only after them.
template <typename R, typename Call>
NativeResult<R> WithBody(nMItem& item, Call call)
{
    nPhysicItem* body = item.GetPhysicItem();
    if (!body)
        return NativeFail(kNoPhysics);
    if constexpr (std::is_void_v<R>)
    {
        call(*body);
        return {};
    }
    else
        return call(*body);
}

template <auto F>
struct OnBodyOf;

template <typename R, typename... A, R (*F)(nPhysicItem&, A...)>
struct OnBodyOf<F>
{
    static NativeResult<R> Run(nMItem& item, A... args)
    {
        return WithBody<R>(item, [&](nPhysicItem& body) { return F(body, args...); });
    }
};

template <typename R, typename... A, R (*F)(nMItem&, nPhysicItem&, A...)>
struct OnBodyOf<F>
{
    static NativeResult<R> Run(nMItem& item, A... args)
    {
        return WithBody<R>(item, [&](nPhysicItem& body) { return F(item, body, args...); });
    }
};

template <auto F>
constexpr auto OnBody = &OnBodyOf<F>::Run;

// ---------------------------------------------------------------------------
// Body state and transform.

int32_t ItemGetPhysicMode(nMItem& item, nPhysicItem&)
{
    return int32_t(item.GetPhysicDesc().mode);
}

// The description only: the body is built from it the next time it is
// created.
void ItemSetPhysicMode(nMItem& item, nPhysicItem&, int32_t mode)
{
    item.GetPhysicDesc().mode = nPhysicMode(mode);
}

int32_t ItemPhysicGetFlag(nMItem&)
{
    return 0;
}

void ItemPhysicSetFlag(nMItem&, int32_t)
{
}

void ItemWake(nPhysicItem& body)
{
    body.Sleep(false);
}

void ItemSleep(nPhysicItem& body)
{
    body.Sleep(true);
}

bool ItemIsSleeping(nPhysicItem& body)
{
    return body.IsSleeping();
}

float ItemGetLinearDamping(nPhysicItem& body)
{
    return body.GetLinearDamping();
}

void ItemSetLinearDamping(nPhysicItem& body, float damping)
{
    body.SetLinearDamping(damping);
}

float ItemGetAngularDamping(nPhysicItem& body)
{
    return body.GetAngularDamping();
}

void ItemSetAngularDamping(nPhysicItem& body, float damping)
{
    body.SetAngularDamping(damping);
}

// From the description: the sum of its shapes' masses, body or not.
float ItemGetMass(nMItem& item)
{
    return item.GetPhysicDesc().GetMass();
}

nVector ItemGetCenterOfMass(nPhysicItem& body)
{
    return body.GetCenterOfMass();
}

// Kept for scripts that call it: the arguments are checked, nothing is set.
void ItemSetInertiaTensorAndCom(nMItem&, const nMatrix3&, const nVector&)
{
}

void ItemUpdateInertiaTensorFromCollision(nPhysicItem&)
{
    Bv::Log::Error() << "ItemUpdateInertiaTensorFromCollision::FIXME\n";
}

void ItemSetGravity(nPhysicItem& body, const nVector& gravity)
{
    body.SetGravity(Point(gravity));
}

nVector ItemGetGravity(nPhysicItem& body)
{
    return body.GetGravity();
}

void ItemSetGravityScale(nPhysicItem&, float)
{
    Bv::Log::Warning() << "ItemSetGravityScale(): STUB\n";
}

// The description keeps the factor for the next build; the body takes it
// now.
void ItemPhysicSetLinearFactor(nMItem& item, nPhysicItem& body, const nVector& factor)
{
    item.GetPhysicDesc().linearFactor = Point(factor);
    body.SetLinearFactor(item.GetPhysicDesc().linearFactor);
}

void ItemPhysicSetAngularFactor(nMItem& item, nPhysicItem& body, const nVector& factor)
{
    item.GetPhysicDesc().angularFactor = Point(factor);
    body.SetAngularFactor(item.GetPhysicDesc().angularFactor);
}

// A body not built yet has no transform: the getters answer the origin
// (and no rotation), the setters write nothing.
nVector ItemGetPhysicPosition(nPhysicItem& body)
{
    nMatrix4 transform;
    if (!body.GetTransform(transform))
        return kOrigin;
    return nVector(transform(0, 3), transform(1, 3), transform(2, 3), 1.0f);
}

void ItemSetPhysicPosition(nPhysicItem& body, const nVector& position)
{
    nMatrix4 transform;
    if (!body.GetTransform(transform))
        return;
    transform(0, 3) = position.x;
    transform(1, 3) = position.y;
    transform(2, 3) = position.z;
    transform(3, 3) = 1.0f;
    body.SetTransform(transform);
}

// Euler angles of the YXZ order (the default one), whatever the item's
// own order: the inverse of what ComposeEuler builds.
nVector ItemGetPhysicRotation(nPhysicItem& body)
{
    nMatrix4 transform;
    if (!body.GetTransform(transform))
        return kOrigin;
    const nVector angles = nMatrix3::ToEuler(nMatrix3::FromMatrix4(transform), nDefaultRotationOrder);
    return Point(angles);
}

void ItemSetPhysicRotation(nPhysicItem& body, const nVector& angles)
{
    nMatrix4 transform;
    if (!body.GetTransform(transform))
        return;
    nVector position;
    nVector scale;
    nMatrix4::Decompose(transform, &position, nullptr, &scale);
    body.SetTransform(nMatrix4::ComposeEuler(position, Point(angles), scale));
}

void ItemPhysicResetTransformation(nPhysicItem& body, const nVector& position, const nVector& angles)
{
    body.SetTransform(nMatrix4::ComposeEuler(Point(position), Point(angles), nVector(1.0f, 1.0f, 1.0f, 1.0f)));
}

nVector ItemGetPhysicPreviousPosition(nMItem&)
{
    return kOrigin;
}

void ItemSetPhysicPreviousPosition(nMItem&, const nVector&)
{
    Bv::Log::Error() << "OBSOLETE\n";
}

void ItemPhysicSynchronizeCollision(nMItem&)
{
    Bv::Log::Error() << "OBSOLETE\n";
}

bool ItemCollided(nMItem&)
{
    return false;
}

const NativeFunctionRow kItemBody[] = {
    Native<OnBody<ItemGetPhysicMode>>("ItemGetPhysicMode", ".x"),
    Native<OnBody<ItemSetPhysicMode>>("ItemSetPhysicMode", ".xi"),
    Native<ItemPhysicGetFlag>("ItemPhysicGetFlag", ".x"),
    Native<ItemPhysicSetFlag>("ItemPhysicSetFlag", ".xi"),
    Native<OnBody<ItemWake>>("ItemWake", ".x"),
    Native<OnBody<ItemSleep>>("ItemSleep", ".x"),
    Native<OnBody<ItemIsSleeping>>("ItemIsSleeping", ".x"),
    Native<OnBody<ItemGetLinearDamping>>("ItemGetLinearDamping", ".x"),
    Native<OnBody<ItemSetLinearDamping>>("ItemSetLinearDamping", ".xn"),
    Native<OnBody<ItemGetAngularDamping>>("ItemGetAngularDamping", ".x"),
    Native<OnBody<ItemSetAngularDamping>>("ItemSetAngularDamping", ".xn"),
    Native<ItemGetMass>("ItemGetMass", ".x"),
    Native<OnBody<ItemGetCenterOfMass>>("ItemGetCenterOfMass", ".x"),
    Native<ItemSetInertiaTensorAndCom>("ItemSetInertiaTensorAndCom", ".xxx"),
    Native<OnBody<ItemUpdateInertiaTensorFromCollision>>("ItemUpdateInertiaTensorFromCollision", ".x"),
    Native<OnBody<ItemSetGravity>>("ItemSetGravity", ".xx"),
    Native<OnBody<ItemGetGravity>>("ItemGetGravity", ".x"),
    Native<OnBody<ItemSetGravityScale>>("ItemSetGravityScale", ".xn"),
    Native<OnBody<ItemPhysicSetLinearFactor>>("ItemPhysicSetLinearFactor", ".xx"),
    Native<OnBody<ItemPhysicSetAngularFactor>>("ItemPhysicSetAngularFactor", ".xx"),
    Native<OnBody<ItemGetPhysicPosition>>("ItemGetPhysicPosition", ".x"),
    Native<OnBody<ItemSetPhysicPosition>>("ItemSetPhysicPosition", ".xx"),
    Native<OnBody<ItemGetPhysicRotation>>("ItemGetPhysicRotation", ".x"),
    Native<OnBody<ItemSetPhysicRotation>>("ItemSetPhysicRotation", ".xx"),
    Native<OnBody<ItemPhysicResetTransformation>>("ItemPhysicResetTransformation", ".xxx"),
    Native<ItemGetPhysicPreviousPosition>("ItemGetPhysicPreviousPosition", ".x"),
    Native<ItemSetPhysicPreviousPosition>("ItemSetPhysicPreviousPosition", ".xx"),
    Native<ItemPhysicSynchronizeCollision>("ItemPhysicSynchronizeCollision", ".x"),
    Native<ItemCollided>("ItemCollided", ".x"),
};

// ---------------------------------------------------------------------------
// Forces, velocities, characters and vehicles. Every vector is read before
// the body is required, so a wrong one applies nothing.

void ItemApplyLinearForce(nPhysicItem& body, const nVector& force)
{
    body.ApplyForce(Point(force), nullptr);
}

// The point comes before the force, as scripts pass them.
void ItemApplyForce(nPhysicItem& body, const nVector& point, const nVector& force)
{
    const nVector at = Point(point);
    body.ApplyForce(Point(force), &at);
}

void ItemApplyLinearImpulse(nPhysicItem& body, const nVector& impulse)
{
    body.ApplyImpulse(Point(impulse), nullptr);
}

void ItemApplyImpulse(nPhysicItem& body, const nVector& point, const nVector& impulse)
{
    const nVector at = Point(point);
    body.ApplyImpulse(Point(impulse), &at);
}

void ItemApplyTorque(nPhysicItem& body, const nVector& torque)
{
    body.ApplyTorque(Point(torque));
}

float ItemGetSpeed(nPhysicItem& body)
{
    const nVector v = body.GetLinearVelocity();
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The previous velocity is not kept: both natives (one instance each)
// answer the current one.
template <int>
nVector LinearVelocity(nPhysicItem& body)
{
    return body.GetLinearVelocity();
}

void ItemSetLinearVelocity(nPhysicItem& body, const nVector& velocity)
{
    body.SetLinearVelocity(Point(velocity));
}

nVector ItemGetAngularVelocity(nPhysicItem& body)
{
    return body.GetAngularVelocity();
}

void ItemSetAngularVelocity(nPhysicItem& body, const nVector& velocity)
{
    body.SetAngularVelocity(Point(velocity));
}

nVector ItemGetLinearAcceleration(nMItem&)
{
    return kOrigin;
}

// Two natives each for the point velocities (one instance per name):
// scripts use both names.
template <int>
nVector LocalPointVelocity(nPhysicItem& body, const nVector& point)
{
    return body.GetLocalPointVelocity(Point(point));
}

template <int>
nVector WorldPointVelocity(nPhysicItem& body, const nVector& point)
{
    return body.GetWorldPointVelocity(Point(point));
}

void ItemPhysicCharacterSetRotationMatrix(nPhysicItem& body, const nMatrix3& rotation)
{
    body.CharacterSetRotationMatrix(nMatrix4::FromMatrix3(rotation));
}

void ItemPhysicCharacterSetVelocity(nPhysicItem& body, const nVector& velocity)
{
    body.CharacterSetVelocity(Point(velocity));
}

// Scripts give the wheel first, the body takes the value first. Wheel
// indices are unsigned: -1 lies beyond any vehicle and the body ignores it.
template <void (nPhysicItem::*Control)(float, uint32_t)>
void VehicleControl(nPhysicItem& body, uint32_t wheel, float value)
{
    (body.*Control)(value, wheel);
}

nMatrix4 ItemPhysicVehicleGetWheelMatrix(nPhysicItem& body, uint32_t wheel)
{
    return body.VehicleGetWheelMatrix(wheel);
}

const NativeFunctionRow kItemForces[] = {
    Native<OnBody<ItemApplyLinearForce>>("ItemApplyLinearForce", ".xx"),
    Native<OnBody<ItemApplyForce>>("ItemApplyForce", ".xxx"),
    Native<OnBody<ItemApplyLinearImpulse>>("ItemApplyLinearImpulse", ".xx"),
    Native<OnBody<ItemApplyImpulse>>("ItemApplyImpulse", ".xxx"),
    Native<OnBody<ItemApplyTorque>>("ItemApplyTorque", ".xx"),
    Native<OnBody<ItemGetSpeed>>("ItemGetSpeed", ".x"),
    Native<OnBody<LinearVelocity<0>>>("ItemGetLinearVelocity", ".x"),
    Native<OnBody<LinearVelocity<1>>>("ItemGetPreviousLinearVelocity", ".x"),
    Native<OnBody<ItemSetLinearVelocity>>("ItemSetLinearVelocity", ".xx"),
    Native<OnBody<ItemGetAngularVelocity>>("ItemGetAngularVelocity", ".x"),
    Native<OnBody<ItemSetAngularVelocity>>("ItemSetAngularVelocity", ".xx"),
    Native<ItemGetLinearAcceleration>("ItemGetLinearAcceleration", ".x"),
    Native<OnBody<LocalPointVelocity<0>>>("ItemGetLocalPointVelocity", ".xx"),
    Native<OnBody<LocalPointVelocity<1>>>("ItemPointVelocity", ".xx"),
    Native<OnBody<WorldPointVelocity<0>>>("ItemGetWorldPointVelocity", ".xx"),
    Native<OnBody<WorldPointVelocity<1>>>("ItemWorldPointVelocity", ".xx"),
    Native<OnBody<ItemPhysicCharacterSetRotationMatrix>>("ItemPhysicCharacterSetRotationMatrix", ".xx"),
    Native<OnBody<ItemPhysicCharacterSetVelocity>>("ItemPhysicCharacterSetVelocity", ".xx"),
    Native<OnBody<VehicleControl<&nPhysicItem::VehicleSetForce>>>("ItemPhysicVehicleSetForce", ".xin"),
    Native<OnBody<VehicleControl<&nPhysicItem::VehicleSetBrake>>>("ItemPhysicVehicleSetBrake", ".xin"),
    Native<OnBody<VehicleControl<&nPhysicItem::VehicleSetSteering>>>("ItemPhysicVehicleSetSteering", ".xin"),
    Native<OnBody<VehicleControl<&nPhysicItem::VehicleSetFriction>>>("ItemPhysicVehicleSetFriction", ".xin"),
    Native<OnBody<ItemPhysicVehicleGetWheelMatrix>>("ItemPhysicVehicleGetWheelMatrix", ".xi"),
};

} // namespace

void RegisterItemBodyNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kItemBody);
}

void RegisterItemForceNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kItemForces);
}
