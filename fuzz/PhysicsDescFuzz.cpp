// libFuzzer target for the physics description tags: every root is read as
// an item, a shape, a wheel and a constraint description; what reads is
// written back and read again, and the item is built in a world and
// stepped. Geometry files are never opened: a fuzzed path names nothing.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "core/FileAccess.h"
#include "core/nMetaTag.h"
#include "physics/nBulletWorld.h"
#include "physics/nPhysicConstraintDesc.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicItemDesc.h"

namespace {

class NoFiles : public Bv::FileAccess
{
public:
    Handle Open(const char*, Mode) override { return nullptr; }
    int64_t Read(Handle, void*, int64_t) override { return -1; }
    int64_t Write(Handle, const void*, int64_t) override { return -1; }
    int64_t GetSize(Handle) override { return -1; }
    void Close(Handle) override {}
};

// Written back and read again into a fresh record.
template <class Record>
void RoundTrip(const Record& record)
{
    std::unique_ptr<nMetaTag> tag(record.ToMetaTag());
    if (!tag)
        return;
    Record back;
    back.FromMetaTag(tag.get());
}

void Build(const nPhysicItemDesc& desc)
{
    nBulletWorld world;
    world.Open();
    nPhysicItem* body = world.CreateItem();
    body->AddRef();
    body->Create(desc, &world);
    body->SetActive(false);
    body->SetActive(true);
    world.Step(3.0f / 60.0f);
    nPhysicRayHit hit;
    world.RayCast(nVector(0, 100, 0), nVector(0, -1, 0), hit, 0xFFFF, 0, 200.0f);
    body->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    static NoFiles files;
    Bv::Log::SetCurrent(&log);
    Bv::FileAccess::SetCurrent(&files);
    Fuzz::ForEachRoot(data, size, [](const nMetaTag& root) {
        nPhysicItemDesc item;
        if (item.FromMetaTag(&root))
        {
            RoundTrip(item);
            Build(item);
        }
        nPhysicShape shape;
        if (shape.FromMetaTag(&root))
            RoundTrip(shape);
        nPhysicWheel wheel;
        if (wheel.FromMetaTag(&root))
            RoundTrip(wheel);
        nPhysicConstraintDesc constraint;
        if (constraint.FromMetaTag(&root))
            RoundTrip(constraint);
    });
    return 0;
}
