#pragma once

#include <cstddef>
#include <new>

// Allocates on 64-byte boundaries, so that records laid out to share or fill
// cache lines (a tree's node pairs, a leaf's triangles) stay on them.
template <class T>
class nCacheLineAllocator
{
public:
    using value_type = T;
    static constexpr std::align_val_t kAlignment{64};

    nCacheLineAllocator() = default;
    template <class U>
    nCacheLineAllocator(const nCacheLineAllocator<U>&)
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }

    template <class U>
    bool operator==(const nCacheLineAllocator<U>&) const
    {
        return true;
    }
};
