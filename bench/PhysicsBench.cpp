// Stepping a physics world through nBulletWorld against plain Bullet code on
// the same scene: 1,000 unit boxes dropped in a 10 x 10 x 10 grid onto a
// ground, 240 frames of 1/60 s. Our side builds its bodies from descriptions
// and, in its tick listener, does what the scene does every sub-step: copy
// each body's matrix out and back, and walk the contacts. The plain side uses
// btBoxShape bodies in a world with the same settings, reads each body's
// motion state and walks the manifolds. The two run in alternating rounds,
// each round starting with the other side, and "ratio" is the median of the
// rounds' ours / plain (the goal is 1.1 at most).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "BenchSupport.h"

#include "core/nSharedPtr.h"
#include "physics/nBulletWorld.h"
#include "physics/nIPhysicOwner.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicItemDesc.h"

namespace {

constexpr int kSide = 10;
constexpr int kFrames = 240;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kRounds = 7;

nVector GridPosition(int i)
{
    return nVector(float(i % kSide) * 1.5f, 1.0f + float(i / (kSide * kSide)) * 1.5f,
                   float((i / kSide) % kSide) * 1.5f);
}

class BenchOwner : public nIPhysicOwner
{
public:
    const nMatrix4& GetPhysicOwnerMatrix() override { return matrix; }
    nPhysicItem* GetPhysicItem() override { return body.Get(); }
    nMatrix4 matrix;
    nSharedPtr<nPhysicItem> body;
};

// The scene's share of a sub-step: matrices out and back before, contacts after.
class SceneLikeListener : public nIPhysicWorld
{
public:
    SceneLikeListener(nPhysicWorld& world, std::vector<nSharedPtr<BenchOwner>>& owners) : m_world(world), m_owners(owners) {}
    void OnStep(float, bool before) override
    {
        if (before)
        {
            for (auto& owner : m_owners)
            {
                owner->body->GetMotionStateMatrix(owner->matrix);
                owner->body->SetMotionStateMatrix(owner->matrix);
            }
            return;
        }
        nPhysicContact contact;
        for (uint32_t i = 0; i < m_world.GetContactCount(); ++i)
            if (m_world.GetContact(i, contact))
                points += contact.pointCount;
    }
    int64_t points = 0;

private:
    nPhysicWorld& m_world;
    std::vector<nSharedPtr<BenchOwner>>& m_owners;
};

double RunOurs()
{
    nBulletWorld world;
    world.Open();
    std::vector<nSharedPtr<BenchOwner>> owners;
    auto add = [&](nPhysicMode mode, const nVector& size, const nVector& at) {
        nPhysicItemDesc desc;
        desc.mode = mode;
        auto* shape = new nPhysicShape();
        shape->SetPrimitive(size, nPhysicShapeType::Box);
        shape->mass = 1.0f;
        desc.shapes.InsertAfter(shape, nullptr);
        nSharedPtr<BenchOwner> owner(new BenchOwner());
        owner->matrix = nMatrix4::FromPosition(at);
        owner->body = world.CreateItem();
        owner->body->owner = owner.Get();
        owner->body->Create(desc, &world);
        owners.push_back(owner);
    };
    add(nPhysicMode::Static, nVector(100, 1, 100), nVector(0, -0.5f, 0));
    for (int i = 0; i < kSide * kSide * kSide; ++i)
        add(nPhysicMode::Dynamic, nVector(1, 1, 1), GridPosition(i));
    SceneLikeListener listener(world, owners);
    world.tickListener = &listener;
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f)
        world.Step(kFrame);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(listener.points);
    world.tickListener = nullptr;
    owners.clear();
    return std::chrono::duration<double>(end - start).count();
}

struct PlainBody
{
    std::unique_ptr<btDefaultMotionState> state;
    std::unique_ptr<btRigidBody> body;
};

struct PlainContext
{
    btDiscreteDynamicsWorld* world;
    std::vector<PlainBody>* bodies;
    int64_t points = 0;
};

void PlainPreTick(btDynamicsWorld* world, btScalar)
{
    auto* context = static_cast<PlainContext*>(world->getWorldUserInfo());
    btTransform transform;
    for (PlainBody& body : *context->bodies)
    {
        body.state->getWorldTransform(transform);
        benchmark::DoNotOptimize(transform);
    }
}

void PlainPostTick(btDynamicsWorld* world, btScalar)
{
    auto* context = static_cast<PlainContext*>(world->getWorldUserInfo());
    btDispatcher* dispatcher = world->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
        context->points += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
}

double RunPlain()
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.getSolverInfo().m_solverMode = SOLVER_SIMD | SOLVER_USE_WARMSTARTING;
    btBoxShape groundShape(btVector3(50, 0.5f, 50));
    btBoxShape boxShape(btVector3(0.5f, 0.5f, 0.5f));
    std::vector<PlainBody> bodies;
    auto add = [&](btCollisionShape* shape, float mass, const nVector& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        PlainBody body;
        body.state.reset(new btDefaultMotionState(btTransform(btMatrix3x3::getIdentity(), btVector3(at.x, at.y, at.z))));
        body.body.reset(new btRigidBody(mass, body.state.get(), shape, inertia));
        world.addRigidBody(body.body.get());
        body.body->setGravity(btVector3(0, -9.8f, 0));
        // The description defaults our side builds with.
        body.body->setFriction(0.5f);
        body.body->setRestitution(0.5f);
        bodies.push_back(std::move(body));
    };
    add(&groundShape, 0.0f, nVector(0, -0.5f, 0));
    for (int i = 0; i < kSide * kSide * kSide; ++i)
        add(&boxShape, 1.0f, GridPosition(i));
    PlainContext context{&world, &bodies};
    world.setInternalTickCallback(PlainPreTick, &context, true);
    world.setInternalTickCallback(PlainPostTick, &context, false);
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f)
        world.stepSimulation(kFrame, 0, kFrame);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(context.points);
    for (PlainBody& body : bodies)
        world.removeRigidBody(body.body.get());
    return std::chrono::duration<double>(end - start).count();
}

void DropThousandBoxes(benchmark::State& state)
{
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(kRounds, RunOurs, RunPlain);
    state.counters["ours_s"] = result.ours;
    state.counters["plain_s"] = result.theirs;
    state.counters["ratio"] = result.ratio;
}

BENCHMARK(DropThousandBoxes)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
