#include "video/nRenderable.h"

#include "core/nBlockPool.h"

namespace {

// Large enough for every primitive kind the engine makes; a larger one goes
// to the general allocator.
constexpr size_t kBlockSize = 64;
using PrimitivePool = nBlockPool<kBlockSize>;

} // namespace

void* nRenderablePrimitive::operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (size > kBlockSize)
        return ::operator new(size, std::nothrow);
    return PrimitivePool::Allocate();
}

void* nRenderablePrimitive::operator new(size_t size)
{
    if (void* memory = operator new(size, std::nothrow))
        return memory;
    throw std::bad_alloc();
}

void nRenderablePrimitive::operator delete(void* block, size_t size) noexcept
{
    if (size > kBlockSize)
        ::operator delete(block);
    else
        PrimitivePool::Free(block);
}
