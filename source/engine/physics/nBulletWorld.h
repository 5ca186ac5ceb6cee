#pragma once
// The physics world on Bullet. It owns the Bullet objects, the shared shape
// caches and a registry of the bodies and constraints made by it, so that
// closing or deleting the world detaches them before their Bullet objects'
// world goes away.

#include <memory>
#include <vector>

#include "core/nSharedPtr.h"
#include "physics/nBulletContactList.h"
#include "physics/nPhysicWorld.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;
class btGhostPairCallback;
class btSequentialImpulseConstraintSolver;
class nBulletConstraint;
class nBulletConvex;
class nBulletDebugDraw;
class nBulletMesh;
class nBulletPhysicItem;

class nBulletWorld : public nPhysicWorld
{
public:
    nBulletWorld();
    ~nBulletWorld() override;

    nPhysicItem* CreateItem() override;
    nPhysicConstraint* CreateConstraint() override;
    void ClearShapeCache() override;
    void DebugDraw(nRenderer* renderer, nIViewItem* camera, nRasterFont* font) override;
    bool Open() override;
    void Close() override;
    bool RayCast(const nVector& from, const nVector& direction, nPhysicRayHit& out, uint16_t mask, int32_t unused,
                 float maxDistance) override;
    uint32_t GetContactCount() override;
    bool GetContact(uint32_t index, nPhysicContact& out) override;
    void Step(float dt) override;

    // The shared shapes of a geometry file; null when it gives none.
    nBulletConvex* GetConvex(const char* path);
    nBulletMesh* GetMesh(const char* path);
    // Makes a debug drawer on the renderer (replacing the previous one).
    void SetDebugRenderer(nRenderer* renderer);

    // Null until Open and after Close.
    btDiscreteDynamicsWorld* GetBulletWorld() const { return m_world.get(); }
    nBulletDebugDraw* GetDebugDrawer() const { return m_debugDraw.get(); }
    uint32_t GetConvexCacheCount() const { return uint32_t(m_convexCache.size()); }
    uint32_t GetMeshCacheCount() const { return uint32_t(m_meshCache.size()); }
    // Sub-steps run since the world was made.
    uint64_t GetSubStepCount() const { return m_subSteps; }

    // Registry kept by the bodies and constraints themselves.
    void Register(nBulletPhysicItem* item);
    void Unregister(nBulletPhysicItem* item);
    void Register(nBulletConstraint* constraint);
    void Unregister(nBulletConstraint* constraint);
    // Takes every Bullet constraint on the body out of the world first, so a
    // body can be destroyed under a constraint that still names it.
    void DropConstraintsOn(nBulletPhysicItem* item);

private:
    static void PreTick(btDynamicsWorld* world, float step);
    static void PostTick(btDynamicsWorld* world, float step);
    void SnapshotContacts();

    std::vector<nSharedPtr<nBulletMesh>> m_meshCache;
    std::vector<nSharedPtr<nBulletConvex>> m_convexCache;
    std::unique_ptr<btDefaultCollisionConfiguration> m_configuration;
    std::unique_ptr<btCollisionDispatcher> m_dispatcher;
    std::unique_ptr<btBroadphaseInterface> m_broadphase;
    std::unique_ptr<btGhostPairCallback> m_ghostPairCallback;
    std::unique_ptr<btSequentialImpulseConstraintSolver> m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    std::unique_ptr<nBulletDebugDraw> m_debugDraw;
    // Borrowed: bodies and constraints made here and not yet gone.
    std::vector<nBulletPhysicItem*> m_items;
    std::vector<nBulletConstraint*> m_constraints;
    // The touching pairs of the last sub-step.
    nBulletContactList m_contacts;
    uint64_t m_subSteps = 0;
};
