#pragma once
// The primitives the GPU renderer collects for a camera (or a shadow
// record), their three sorted buckets and the spans light jobs fill.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/nStack.h"
#include "video/nRenderable.h"

class nGPUDisplayList;
class nIParticleSource;
class nIRenderItem;
class nRenderTerrainData;

// One draw of a sorted bucket: a display list (kind 0), an emitter's
// particles (kind 1) or a terrain page (kind 2) of an item. Borrowed
// pointers.
struct nGPURenderPrimitive
{
    int32_t kind = 0;
    nIRenderItem* item = nullptr;
    nGPUDisplayList* displayList = nullptr;
    nRenderTerrainData* terrain = nullptr;
    nIParticleSource* particles = nullptr;
};

enum nGPUBucket : uint32_t
{
    BucketOpaque = 0,
    BucketBlended = 1,
    BucketFramebuffer = 2,
    BucketCount = 3,
};

// A sorted bucket: pointers into its set's primitive pool.
using nGPUPrimitiveBucket = nStack<nGPURenderPrimitive*>;

// Primitives in storage someone else holds (a frame arena), up to a
// capacity fixed when the storage is given: filled on one thread, then read.
class nGPUPrimitiveSpan
{
public:
    // Forgets the elements and takes storage for capacity of them (borrowed).
    void Assign(nGPURenderPrimitive** storage, uint32_t capacity)
    {
        m_data = storage;
        m_capacity = storage ? capacity : 0;
        m_count = 0;
    }
    // False, span unchanged, when full.
    bool Push(nGPURenderPrimitive* primitive)
    {
        if (m_count == m_capacity)
            return false;
        m_data[m_count++] = primitive;
        return true;
    }
    void Clear() { m_count = 0; }
    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    nGPURenderPrimitive* const* GetData() const { return m_data; }
    nGPURenderPrimitive* const* begin() const { return m_data; }
    nGPURenderPrimitive* const* end() const { return m_data + m_count; }

private:
    nGPURenderPrimitive** m_data = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

// The arrays a bucket sort works in, kept from frame to frame: allocated
// anew per sort they cost a tenth of the sort, and their size sends the
// allocator sweeping its small free blocks.
struct nGPUSortScratch
{
    struct Pair
    {
        uint32_t key;
        // Borrowed from the set's pool.
        nGPURenderPrimitive* primitive;
    };
    struct Slot
    {
        const void* key = nullptr;
        uint32_t index = 0;
    };
    std::vector<Pair> pairs;
    std::vector<Pair> spare;
    std::vector<Slot> materialSlots;
    std::vector<Slot> listSlots;
};

// The primitives collected for one camera and their three sorted buckets.
// Render primitives come from a pool the set owns and reuses frame after
// frame: one allocation and one free per primitive cost more than sorting.
struct nGPUPrimitiveSet
{
    nGPUPrimitiveSet() = default;
    nGPUPrimitiveSet(const nGPUPrimitiveSet&) = delete;
    nGPUPrimitiveSet& operator=(const nGPUPrimitiveSet&) = delete;

    // A cleared primitive valid until the next Clear, or null when memory
    // runs out.
    nGPURenderPrimitive* NewPrimitive();
    // Deletes the collected primitives and empties the buckets and the pool,
    // keeping their storage.
    void Clear();

    nPrimitiveStack collected;
    nGPUPrimitiveBucket buckets[BucketCount];
    nGPUSortScratch sortScratch;

private:
    static constexpr uint32_t kChunk = 1024;
    std::vector<std::unique_ptr<nGPURenderPrimitive[]>> m_chunks;
    uint32_t m_used = 0;
};
