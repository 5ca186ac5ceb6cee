/*
 * Owns the Bullet world and the parts it needs, and keeps a registry of the bodies and constraints
 * made for it. It also holds the path-keyed convex and mesh caches, and takes a contact snapshot
 * after every internal substep. Open must come before any Step, ray cast or debug draw does
 * anything. Close detaches every registered body and constraint while the Bullet world still
 * exists, then tears the world down in dependency order. Step runs fixed-size substeps from a time
 * accumulator. RayCast runs the closest-hit test and then retests single mesh children to find the
 * triangle's material.
 */
#include "physics/nBulletWorld.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletDynamicsCommon.h>

#include "core/Log.h"
#include "platform/Platform.h"
#include "physics/BulletConvert.h"
#include "physics/nBulletConstraint.h"
#include "physics/nBulletConvex.h"
#include "physics/nBulletDebugDraw.h"
#include "physics/nBulletDynamicsWorld.h"
#include "physics/nBulletMesh.h"
#include "physics/nBulletPhysicItem.h"
#include "resources/nGeometry.h"
#include "resources/nGraphicResourceFactory.h"

namespace {

// Limit on substeps per Step; any time still owed after that is dropped.
constexpr int kMaxSubSteps = 4;
// Ray length used when maxDistance is not positive or is infinite.
constexpr float kDefaultRayLength = 5000.0f;
// SIMD and warm starting.
constexpr int kSolverMode = SOLVER_SIMD | SOLVER_USE_WARMSTARTING;
// Two ray tests of one triangle agree to this share of the ray.
constexpr btScalar kSameHitFraction = 1e-4f;

void ReportNoGeometry(const char* path)
{
    Bv::Log::Error() << "No geometry data in '" << path << "' to build collision shape.\n";
}

// The closest hit, with the shape part and triangle Bullet reported for it
// (part -1 and the child for a convex child of a compound, part 0 and the
// triangle for a mesh or heightfield child, nothing for a bare shape).
class nBulletRayCallback : public btCollisionWorld::ClosestRayResultCallback
{
public:
    nBulletRayCallback(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}

    // The shape fields are overwritten on each result Bullet reports, so they describe the last
    // one passed to the base class.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        hasShapeInfo = result.m_localShapeInfo != nullptr;
        shapePart = hasShapeInfo ? result.m_localShapeInfo->m_shapePart : -1;
        triangleIndex = hasShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }

    // Whether Bullet gave local shape info for the recorded result.
    bool hasShapeInfo = false;
    int shapePart = -1;
    int triangleIndex = -1;
};

// The material of a triangle hit: the mesh slot whose own ray test gives the
// same distance holds the triangle; its own test names the triangle.
const nString* FindHitMaterial(const nBulletPhysicItem& item, const btTransform& from, const btTransform& to,
                               btScalar fraction)
{
    const btCompoundShape* compound = item.GetCompound();
    const btRigidBody* body = item.GetRigidBody();
    if (!compound || !body)
        return nullptr;
    // Counts built slots in slot order, the order in which LayOutChildren adds them, so index is
    // this slot's compound child.
    int child = 0;
    for (uint32_t i = 0; i < item.GetSlotCount(); ++i)
    {
        const nPhysicShapeSlot& slot = item.GetSlot(i);
        if (!slot.shape)
            continue;
        const int index = child++;
        // Only mesh slots can name a triangle material.
        if (!slot.mesh || index >= compound->getNumChildShapes())
            continue;
        nBulletRayCallback own(from.getOrigin(), to.getOrigin());
        const btTransform childWorld = body->getWorldTransform() * compound->getChildTransform(index);
        // Casts the same ray against this child alone, placed where it sits in the world.
        btCollisionWorld::rayTestSingle(from, to, const_cast<btRigidBody*>(body), slot.shape, childWorld, own);
        // A matching fraction means this child holds the hit. If two mesh children are hit at the
        // same distance, the first one wins.
        if (!own.hasHit() || !own.hasShapeInfo || std::fabs(own.m_closestHitFraction - fraction) > kSameHitFraction)
            continue;
        return slot.mesh->GetTriangleMaterial(own.triangleIndex);
    }
    return nullptr;
}

} // namespace

nBulletWorld::nBulletWorld() = default;

nBulletWorld::~nBulletWorld()
{
    Close();
    m_debugDraw.reset();
}

nPhysicItem* nBulletWorld::CreateItem()
{
    // nothrow new returns null to the caller when allocation fails.
    return new (std::nothrow) nBulletPhysicItem(this);
}

nPhysicConstraint* nBulletWorld::CreateConstraint()
{
    return new (std::nothrow) nBulletConstraint(this);
}

void nBulletWorld::Register(nBulletPhysicItem* item)
{
    // The item stores its registry position so that Unregister needs no search.
    item->m_registryIndex = m_items.size();
    m_items.push_back(item);
}

void nBulletWorld::Unregister(nBulletPhysicItem* item)
{
    // Constant time: a scene closing unregisters every body it has, and a
    // search of the list per body made that quadratic.
    const size_t index = item->m_registryIndex;
    // Ignores items that are not registered here or were already removed.
    if (index < m_items.size() && m_items[index] == item)
    {
        // Swap and pop: the last item fills the hole and takes its index, so registry order is not
        // kept. When the item is itself the last one, it is simply popped.
        m_items[index] = m_items.back();
        m_items[index]->m_registryIndex = index;
        m_items.pop_back();
    }
    // Contact records naming the body are dropped as well.
    m_contacts.Forget(item);
}

void nBulletWorld::Register(nBulletConstraint* constraint)
{
    m_constraints.push_back(constraint);
}

void nBulletWorld::Unregister(nBulletConstraint* constraint)
{
    // Removes every copy of the pointer by linear search.
    m_constraints.erase(std::remove(m_constraints.begin(), m_constraints.end(), constraint), m_constraints.end());
}

void nBulletWorld::DropConstraintsOn(nBulletPhysicItem* item)
{
    // Only the Bullet constraint is dropped; the constraint object stays registered.
    for (nBulletConstraint* constraint : m_constraints)
        if (constraint->Uses(item))
            constraint->DropBulletConstraint();
}

void nBulletWorld::ClearShapeCache()
{
    // Bodies built earlier keep their own references in their slots.
    m_convexCache.clear();
    m_meshCache.clear();
}

bool nBulletWorld::Open()
{
    // Opening again closes the old world first, detaching every body and constraint from it.
    if (m_world)
        Close();
    m_configuration.reset(new btDefaultCollisionConfiguration());
    m_dispatcher.reset(new btCollisionDispatcher(m_configuration.get()));
    m_broadphase.reset(new btDbvtBroadphase());
    m_ghostPairCallback.reset(new btGhostPairCallback());
    // Lets ghost objects such as character capsules track the pairs that overlap them.
    m_broadphase->getOverlappingPairCache()->setInternalGhostPairCallback(m_ghostPairCallback.get());
    m_solver.reset(new btSequentialImpulseConstraintSolver());
    m_world.reset(new nBulletDynamicsWorld(m_dispatcher.get(), m_broadphase.get(), m_solver.get(),
                                              m_configuration.get()));
    // Both callbacks receive this object as the world's user info; true marks the pre-tick one.
    m_world->setInternalTickCallback(&nBulletWorld::PreTick, this, true);
    m_world->setInternalTickCallback(&nBulletWorld::PostTick, this, false);
    m_world->getSolverInfo().m_solverMode = kSolverMode;
    m_world->setDebugDrawer(m_debugDraw.get());
    return true;
}

void nBulletWorld::Close()
{
    // Contact records name bodies, so they go before the bodies are detached.
    m_contacts.Release();
    ClearShapeCache();
    // Bodies and constraints may outlive the world: they lose their Bullet
    // objects now, while the world those objects live in still exists.
    std::vector<nBulletConstraint*> constraints;
    // The lists are emptied before detaching, so the loops walk copies that detaching cannot
    // change.
    constraints.swap(m_constraints);
    for (nBulletConstraint* constraint : constraints)
        constraint->DetachFromWorld();
    std::vector<nBulletPhysicItem*> items;
    items.swap(m_items);
    for (nBulletPhysicItem* item : items)
        item->DetachFromWorld();
    if (m_world)
    {
        // Whatever detaching left behind is removed back to front, which keeps the remaining
        // indices valid.
        for (int i = m_world->getNumConstraints() - 1; i >= 0; --i)
            m_world->removeConstraint(m_world->getConstraint(i));
        btCollisionObjectArray& objects = m_world->getCollisionObjectArray();
        for (int i = objects.size() - 1; i >= 0; --i)
            m_world->removeCollisionObject(objects[i]);
    }
    // The world's destructor still uses broadphase and dispatcher.
    m_world.reset();
    // The solver and the rest go only after the world that uses them.
    m_solver.reset();
    m_broadphase.reset();
    m_ghostPairCallback.reset();
    m_dispatcher.reset();
    m_configuration.reset();
}

void nBulletWorld::PreTick(btDynamicsWorld* world, float step)
{
    // Recovers this object from the user info set in Open.
    auto* self = static_cast<nBulletWorld*>(world->getWorldUserInfo());
    if (self->tickListener)
        self->tickListener->OnStep(step, true);
}

void nBulletWorld::PostTick(btDynamicsWorld* world, float step)
{
    auto* self = static_cast<nBulletWorld*>(world->getWorldUserInfo());
    // The snapshot comes before the listener, so the listener sees this substep's contacts.
    self->SnapshotContacts();
    if (self->tickListener)
        self->tickListener->OnStep(step, false);
}

void nBulletWorld::SnapshotContacts()
{
    // The previous snapshot is dropped, so the contacts describe only the latest substep.
    m_contacts.Release();
    if (!m_dispatcher)
        return;
    const int count = m_dispatcher->getNumManifolds();
    m_contacts.Reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        const btPersistentManifold* manifold = m_dispatcher->getManifoldByIndexInternal(i);
        if (!manifold || manifold->getNumContacts() == 0)
            continue;
        auto* a = static_cast<nPhysicItem*>(manifold->getBody0()->getUserPointer());
        auto* b = static_cast<nPhysicItem*>(manifold->getBody1()->getUserPointer());
        // Objects without an item pointer are left out of the snapshot.
        if (!a || !b)
            continue;
        nPhysicContact& contact =
            m_contacts.Add(static_cast<nBulletPhysicItem*>(a), static_cast<nBulletPhysicItem*>(b));
        // At most kMaxPoints points are kept per pair; any further points are ignored.
        const int points = std::min(manifold->getNumContacts(), nPhysicContact::kMaxPoints);
        for (int p = 0; p < points; ++p)
        {
            const btManifoldPoint& point = manifold->getContactPoint(p);
            // Positions and normals are both those Bullet records on body B.
            contact.positions[p] = FromBullet(point.getPositionWorldOnB());
            contact.normals[p] = FromBullet(point.m_normalWorldOnB);
        }
        contact.pointCount = points;
    }
}

uint32_t nBulletWorld::GetContactCount()
{
    return m_contacts.GetCount();
}

bool nBulletWorld::GetContact(uint32_t index, nPhysicContact& out)
{
    return m_contacts.Get(index, out);
}

void nBulletWorld::Step(float dt)
{
    Bv::Platform* platform = Bv::Platform::Get();
    platform->GetTime(stepStart);
    // A negative or non-finite frame counts as none; NaN would freeze the
    // accumulator for good.
    if (!std::isfinite(dt) || dt < 0.0f)
        dt = 0.0f;
    if (!std::isfinite(accumulator))
        accumulator = 0.0f;
    // A negative accumulator is time still owed. With fixedStep 1/60 and dt 0.04, three substeps
    // run and leave about 0.01 as credit, so a following dt of 0.01 steps nothing.
    accumulator -= dt;
    if (!m_world || !std::isfinite(fixedStep) || fixedStep <= 0.0f)
        accumulator = 0.0f; // nothing to step with: the time is dropped
    int subSteps = 0;
    while (accumulator < 0.0f)
    {
        // With maxSubSteps 0, Bullet takes exactly one step of fixedStep.
        m_world->stepSimulation(fixedStep, 0, fixedStep);
        ++m_subSteps;
        accumulator += fixedStep;
        // After four substeps any remaining debt is dropped, so one long frame cannot pile up more
        // work for the next ones.
        if (++subSteps == kMaxSubSteps)
        {
            accumulator = 0.0f;
            break;
        }
    }
    Bv::Time now;
    platform->GetTime(now);
    Bv::Time spent = now - stepStart;
    // Wall time spent stepping accumulates in stepTime.
    stepTime += spent.Normalize();
    stepTime.Normalize();
    stepStart = now;
}

bool nBulletWorld::RayCast(const nVector& from, const nVector& direction, nPhysicRayHit& out, uint16_t mask, int32_t,
                           float maxDistance)
{
    if (!m_world || !IsFinite(from) || !IsFinite(direction) || std::isnan(maxDistance))
        return false;
    // A non-positive or infinite maxDistance falls back to the default length.
    const float length = maxDistance > 0.0f && std::isfinite(maxDistance) ? maxDistance : kDefaultRayLength;
    const btVector3 start = ToBullet(from);
    // The direction is not normalised, so its length scales the ray: 0,-2,0 with length 10 ends 20
    // below the start.
    const btVector3 end = start + ToBullet(direction) * length;
    if (!std::isfinite(end.x()) || !std::isfinite(end.y()) || !std::isfinite(end.z()))
        return false;
    nBulletRayCallback callback(start, end);
    // Group -1 passes every object's mask test; only this call's mask filters the objects hit.
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = mask;
    m_world->rayTest(start, end, callback);
    if (!callback.hasHit())
        return false;
    out.normal = FromBullet(callback.m_hitNormalWorld);
    out.point = FromBullet(callback.m_hitPointWorld);
    out.item = static_cast<nPhysicItem*>(callback.m_collisionObject->getUserPointer());
    // The material lookup runs only for hits with shape info and a part of 0 or more; a convex
    // child or a bare shape stops here.
    if (!out.item || !callback.hasShapeInfo || callback.shapePart < 0)
        return true;
    // The transforms carry no rotation, only the ray's ends, as rayTestSingle takes transforms
    // rather than points.
    btTransform fromTransform = btTransform::getIdentity();
    btTransform toTransform = btTransform::getIdentity();
    fromTransform.setOrigin(start);
    toTransform.setOrigin(end);
    const auto* item = static_cast<const nBulletPhysicItem*>(out.item);
    if (const nString* material = FindHitMaterial(*item, fromTransform, toTransform, callback.m_closestHitFraction))
        out.material = *material;
    return true;
}

// Returns the cached convex for this path, or loads, builds and caches a new one. Failures are not
// cached, so each later call tries to load the file again.
nBulletConvex* nBulletWorld::GetConvex(const char* path)
{
    if (!path)
        return nullptr;
    for (const nSharedPtr<nBulletConvex>& entry : m_convexCache)
        if (entry->path == path)
            return entry.Get();
    nGeometry geometry;
    if (!LoadGeometryFromFile(path, geometry))
        return nullptr;
    if (geometry.GetVertexCount() == 0)
    {
        ReportNoGeometry(path);
        return nullptr;
    }
    nBulletConvex* convex = nBulletConvex::Build(path, geometry.vertices);
    if (!convex)
    {
        Bv::Log::Error() << "Failed to allocate bullet convex.\n";
        return nullptr;
    }
    m_convexCache.emplace_back(convex);
    return convex;
}

nBulletMesh* nBulletWorld::GetMesh(const char* path)
{
    if (!path)
        return nullptr;
    for (const nSharedPtr<nBulletMesh>& entry : m_meshCache)
        if (entry->path == path)
            return entry.Get();
    nGeometry geometry;
    if (!LoadGeometryFromFile(path, geometry))
        return nullptr;
    // A mesh needs polygons as well as vertices.
    if (geometry.GetVertexCount() == 0 || geometry.GetPolygonCount() == 0)
    {
        ReportNoGeometry(path);
        return nullptr;
    }
    nBulletMesh* mesh = nBulletMesh::Build(path, geometry);
    if (!mesh)
    {
        // Polygons without a usable triangle give no data either.
        ReportNoGeometry(path);
        return nullptr;
    }
    m_meshCache.emplace_back(mesh);
    return mesh;
}

void nBulletWorld::SetDebugRenderer(nRenderer* renderer)
{
    std::unique_ptr<nBulletDebugDraw> drawer(new (std::nothrow) nBulletDebugDraw(renderer));
    // The new drawer is installed before the old one is destroyed, so the world never holds a
    // freed drawer.
    if (m_world)
        m_world->setDebugDrawer(drawer.get());
    m_debugDraw = std::move(drawer);
}

void nBulletWorld::DebugDraw(nRenderer* renderer, nIViewItem* camera, nRasterFont* font)
{
    if (!m_world)
        return;
    // No drawer is installed by anyone else: make one on the renderer given.
    if (renderer && (!m_debugDraw || m_debugDraw->GetRenderer() != renderer))
        SetDebugRenderer(renderer);
    if (!m_debugDraw)
        return;
    m_debugDraw->camera = camera;
    m_debugDraw->font = font;
    m_debugDraw->setDebugMode(nBulletDebugDraw::kFrameMode);
    m_world->debugDrawWorld();
    // Flush runs after debugDrawWorld has handed the drawer all of the frame's lines.
    m_debugDraw->Flush();
}
