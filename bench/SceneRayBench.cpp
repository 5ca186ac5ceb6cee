// Collision rays cast from a script loop over a scene of 1,000 static boxes
// in a Bullet world: "SceneCollisionRaytrace" against a bare Squirrel native
// closure that calls Bullet's rayTest on the same world and builds the same
// result table through the plain Squirrel API. Alternating rounds of 10,000
// rays each, the median ratio reported (goal <= 1.3).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <squirrel.h>

#include "BenchSupport.h"
#include "physics/nBulletWorld.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicShape.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/EngineKinds.h"
#include "script/NativeBinding.h"
#include "script/NativeValues.h"
#include "ScriptBenchSupport.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

namespace {

// Builds one shared session holding a script VM and a scene of static boxes in a Bullet world, and
// registers a hand-built raytrace native beside the engine's own. Two script loops differ only in
// which of the two natives they call. The benchmark first checks that both loops sum the same hit
// distances, times the engine loop under Google Benchmark, then runs alternating rounds of both
// and keeps the result for main to print. g_bullet and the two held class objects are globals
// filled by the session constructor, and PlainRaytrace needs them set before it runs.
constexpr int kBoxes = 1000;
// Boxes sit in rows of 40, 2 units apart: box 41 has i % 40 = 1 and i / 40 = 1, so it lies at x =
// 2, z = 2.
constexpr int kColumns = 40;
constexpr int kRaysPerRound = 10000;
constexpr int kRounds = 15;

// A static unit box placed at a point.
class BoxItem : public nMItem
{
public:
    // Describes a static body with one box shape of dimensions (1, 1, 1); Session::Setup calls
    // Setup with the world only after the scene has added the item.
    explicit BoxItem(const nVector& at)
    {
        SetItemType(ItemTypeObject);
        m_part.SetOwner(this);
        m_part.SetPosition(at);
        GetPhysicDesc().mode = nPhysicMode::Static;
        auto* shape = new nPhysicShape;
        shape->SetPrimitive(nVector(1, 1, 1), nPhysicShapeType::Box);
        GetPhysicDesc().shapes.InsertAfter(shape, nullptr);
    }
    // Hands the scene the embedded part, which carries the position.
    nItem* GetItem() override { return &m_part; }

private:
    nItem m_part;
};

// The plain side's classes: Vectors read and made as the engine's class
// holds them, item references as instances of a small declared class.
HSQOBJECT g_vectorClass;
HSQOBJECT g_plainRefClass;
btDiscreteDynamicsWorld* g_bullet = nullptr;

// Copies the instance's user pointer as an nVector; returns false when the slot is not an instance
// or carries no payload.
bool PlainVector(HSQUIRRELVM vm, SQInteger index, nVector& out)
{
    SQUserPointer payload = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, index, &payload, nullptr)) || !payload)
        return false;
    out = *static_cast<nVector*>(payload);
    return true;
}

// Expects the result table on top of the stack. The class is removed so the new instance sits just
// above the key, and newslot at -3 then adds the key and the instance to the table.
void PlainSlotVector(HSQUIRRELVM vm, const char* key, const btVector3& v)
{
    sq_pushstring(vm, key, -1);
    sq_pushobject(vm, g_vectorClass);
    sq_createinstance(vm, -1);
    sq_remove(vm, -2);
    sq_setinstanceup(vm, -1, NewVectorPayload(nVector(v.x(), v.y(), v.z(), 1.0f)));
    sq_setreleasehook(vm, -1, VectorReleaseHook);
    sq_newslot(vm, -3, SQFalse);
}

// Stack slot 1 is this and slots 2 to 7 follow the script call (scene, start, direction, mask, 0,
// length); slots 2 and 6 are not read. A miss returns the table with only "hit" in it.
SQInteger PlainRaytrace(HSQUIRRELVM vm)
{
    nVector from;
    nVector direction;
    SQInteger mask = 0;
    SQFloat length = 0.0f;
    if (!PlainVector(vm, 3, from) || !PlainVector(vm, 4, direction))
        return sq_throwerror(vm, "Invalid instance type");
    sq_getinteger(vm, 5, &mask);
    sq_getfloat(vm, 7, &length);
    // A length of zero or less falls back to 5000; the loops pass 100, so a ray from y = 10
    // straight down ends at y = -90.
    const float reach = length > 0.0f ? float(length) : 5000.0f;
    const btVector3 start(from.x, from.y, from.z);
    const btVector3 end = start + btVector3(direction.x, direction.y, direction.z) * reach;
    btCollisionWorld::ClosestRayResultCallback callback(start, end);
    callback.m_collisionFilterGroup = -1;
    // The script's mask of -1 becomes 0xFFFF, so all 16 low filter bits are set.
    callback.m_collisionFilterMask = int(uint16_t(mask));
    g_bullet->rayTest(start, end, callback);
    sq_newtable(vm);
    sq_pushstring(vm, "hit", -1);
    sq_pushbool(vm, callback.hasHit() ? SQTrue : SQFalse);
    sq_newslot(vm, -3, SQFalse);
    if (!callback.hasHit())
        return 1;
    sq_pushstring(vm, "shape", -1);
    sq_pushnull(vm);
    sq_newslot(vm, -3, SQFalse);
    // The body's user pointer is taken as an nPhysicItem, and the "item" slot gets its owner as an
    // nMItem, or null.
    auto* body = static_cast<nPhysicItem*>(callback.m_collisionObject->getUserPointer());
    sq_pushstring(vm, "item", -1);
    sq_pushobject(vm, g_plainRefClass);
    sq_createinstance(vm, -1);
    sq_remove(vm, -2);
    sq_setinstanceup(vm, -1, body ? dynamic_cast<nMItem*>(body->owner) : nullptr);
    sq_newslot(vm, -3, SQFalse);
    sq_pushstring(vm, "material", -1);
    sq_pushnull(vm);
    sq_newslot(vm, -3, SQFalse);
    PlainSlotVector(vm, "p", callback.m_hitPointWorld);
    PlainSlotVector(vm, "n", callback.m_hitNormalWorld);
    // "d" is the straight-line distance from the ray start to the hit point.
    const btVector3 offset = callback.m_hitPointWorld - start;
    sq_pushstring(vm, "d", -1);
    sq_pushfloat(vm, std::sqrt(offset.dot(offset)));
    sq_newslot(vm, -3, SQFalse);
    return 1;
}

// Keeps a strong reference to a root-table value in out and pops both the value and the root; the
// destructor releases it.
void Hold(HSQUIRRELVM vm, const char* name, HSQOBJECT& out)
{
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_get(vm, -2);
    sq_getstackobj(vm, -1, &out);
    sq_addref(vm, &out);
    sq_pop(vm, 2);
}

struct Session
{
    // The order matters: g_bullet is set before any box is set up, and PlainRef is declared before
    // Hold looks it up.
    Session()
    {
        vm = new ZedezivVM;
        vm->AddRef();
        vm->Open(WholeScriptApi());
        scene = new nScene(vm);
        scene->AddRef();
        auto* world = new nBulletWorld;
        scene->SetPhysicWorld(world);
        g_bullet = world->GetBulletWorld();
        for (int i = 0; i < kBoxes; ++i)
        {
            // The ray starts in the script use the same grid shifted 0.25 in x, 10 units up, so
            // each ray lands on its own box away from the box's centre.
            auto* box = new BoxItem(nVector(float(i % kColumns) * 2.0f, 0.0f, float(i / kColumns) * 2.0f));
            scene->AddItem(box, true);
            box->Setup(world);
        }
        HSQUIRRELVM v = vm->GetSquirrelVM();
        sq_pushroottable(v);
        sq_pushstring(v, "scene", -1);
        PushNativeReference(v, native_detail::StandOf<objectTypeScene3d>(scene), objectTypeScene3d, false);
        sq_newslot(v, -3, SQFalse);
        sq_pushstring(v, "PlainRef", -1);
        sq_newclass(v, SQFalse);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
        Hold(v, "Vector", g_vectorClass);
        Hold(v, "PlainRef", g_plainRefClass);
        // ".xxxiin" checks this and then six arguments: three instances, two integers and a
        // number.
        RegisterNativeFunction(v, PlainRaytrace, "PlainRaytrace", ".xxxiin");
        const std::string loops =
            "starts <- [];\n"
            "for (local i = 0; i < 1000; ++i) starts.push(Vector((i % 40) * 2.0 + 0.25, 10.0, (i / 40) * 2.0));\n"
            "down <- Vector(0.0, -1.0, 0.0);\n"
            "function RunOurs(n) { local d = 0.0; for (local i = 0; i < n; ++i) "
            "{ local t = SceneCollisionRaytrace(scene, starts[i % 1000], down, -1, 0, 100.0); if (t.hit) d += t.d; } "
            "return d; }\n"
            "function RunPlain(n) { local d = 0.0; for (local i = 0; i < n; ++i) "
            "{ local t = PlainRaytrace(scene, starts[i % 1000], down, -1, 0, 100.0); if (t.hit) d += t.d; } "
            "return d; }\n";
        vm->ExecuteBuffer(loops.c_str(), int32_t(loops.size()), nullptr, "bench");
    }
    // The held classes are released while the VM is still open.
    ~Session()
    {
        HSQUIRRELVM v = vm->GetSquirrelVM();
        sq_release(v, &g_vectorClass);
        sq_release(v, &g_plainRefClass);
        nSharedObject::Release(scene);
        vm->Close();
        vm->Release();
    }
    double Run(const char* function, int count)
    {
        return zzbench::TimeScriptLoop(vm, function, count);
    }
    // Both loops sum the same distances: every ray hits its box's top.
    double Sum(const char* function)
    {
        // One call over all 1,000 starts, so each box is hit exactly once; the float result is
        // widened to double.
        vm->BeginCall(function, nullptr, nullptr);
        vm->PushArg(nScriptValue(kBoxes));
        nScriptValue result;
        vm->Call(&result);
        float value = 0.0f;
        result.GetVariant().GetFloat(value);
        return value;
    }
    ZedezivVM* vm = nullptr;
    nScene* scene = nullptr;
};

Session& Shared()
{
    // Built on first use inside the benchmark and destroyed at program exit.
    static Session session;
    return session;
}

zzbench::RoundsResult g_result;

void RayLoopVsPlainClosure(benchmark::State& state)
{
    const double ours = Shared().Sum("RunOurs");
    const double theirs = Shared().Sum("RunPlain");
    // The sums must agree within 0.1% of the plain loop's sum, and a sum of zero or less means no
    // ray hit.
    if (std::fabs(ours - theirs) > 1e-3 * std::fabs(theirs) || ours <= 0.0)
    {
        state.SkipWithError("the two loops disagree");
        return;
    }
    for (auto _ : state)
        Shared().Run("RunOurs", kRaysPerRound);
    // The ratio comes from these rounds, not from the framework-timed loop above.
    g_result = zzbench::AlternateRounds(
        kRounds, [] { return Shared().Run("RunOurs", kRaysPerRound); },
        [] { return Shared().Run("RunPlain", kRaysPerRound); });
    state.counters["ratio"] = g_result.ratio;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRaysPerRound);
}

} // namespace

BENCHMARK(RayLoopVsPlainClosure)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // g_result keeps its default values if the benchmark was skipped or filtered out. Per-ray
    // nanoseconds are the round times divided by 10,000 rays.
    std::printf("\nMedian of alternating rounds, SceneCollisionRaytrace / plain closure: %.3fx (goal <= 1.30x; "
                "%.1f ns vs %.1f ns per ray)\n",
                g_result.ratio, g_result.ours / kRaysPerRound, g_result.theirs / kRaysPerRound);
    return 0;
}
