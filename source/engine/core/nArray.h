#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// A plain counted block of elements: {count; data}. It never grows on its own;
// the owners (strings, stacks, array lists) decide when to resize.
template <class T>
class nArray
{
public:
    nArray() = default;

    // Allocates n elements (value-initialised); on failure the array stays empty.
    explicit nArray(uint32_t n) { Resize(n); }

    ~nArray() { Free(); }

    nArray(const nArray&) = delete;
    nArray& operator=(const nArray&) = delete;

    nArray(nArray&& other) noexcept : m_count(other.m_count), m_data(other.m_data)
    {
        other.m_count = 0;
        other.m_data = nullptr;
    }
    nArray& operator=(nArray&& other) noexcept
    {
        if (this != &other)
            TakeFrom(other);
        return *this;
    }

    // Replaces the block by n fresh elements without copying the old ones.
    // n equal to the count keeps everything; n = 0 leaves the array empty.
    bool Resize(uint32_t n)
    {
        if (n == m_count)
            return true;
        Free();
        if (n == 0)
            return true;
        T* block = Allocate(n);
        if (!block)
            return false;
        m_data = block;
        m_count = n;
        return true;
    }

    // Like Resize, for callers that overwrite every element at once (a file
    // read into the block): trivially copyable elements are left
    // uninitialised, which spares a pass over large blocks; other types are
    // value-initialised as by Resize.
    bool ResizeForOverwrite(uint32_t n)
    {
        if (n == m_count)
            return true;
        Free();
        if (n == 0)
            return true;
        T* block = nullptr;
        if constexpr (std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>)
            block = IsAllocatable(n) ? new (std::nothrow) T[n] : nullptr;
        else
            block = Allocate(n);
        if (!block)
            return false;
        m_data = block;
        m_count = n;
        return true;
    }

    // Resizes keeping as many old elements as fit (copied). On failure the
    // old block stays.
    bool Reallocate(uint32_t n) { return Rebuild(n, false); }

    // Resizes keeping as many old elements as fit, handing them over rather
    // than copying (a string's text moves with it). On failure nothing changes.
    bool Grow(uint32_t n) { return Rebuild(n, true); }

    T* GetAt(uint32_t i) { return m_data + i; }
    const T* GetAt(uint32_t i) const { return m_data + i; }
    T& operator[](uint32_t i)
    {
        assert(i < m_count && "array index out of range");
        return m_data[i];
    }
    const T& operator[](uint32_t i) const
    {
        assert(i < m_count && "array index out of range");
        return m_data[i];
    }

    uint32_t GetCount() const { return m_count; }
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }
    // Computed in 64 bits: a count near 2^32 of large elements must not wrap.
    uint64_t GetByteSize() const { return uint64_t(m_count) * sizeof(T); }

    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    // Hands the block to the caller (who frees it with delete[]) and leaves
    // the array empty.
    T* Detach()
    {
        T* data = m_data;
        m_data = nullptr;
        m_count = 0;
        return data;
    }

    // Frees this block and takes other's; other is left empty.
    void TakeFrom(nArray& other)
    {
        if (&other == this)
            return;
        Free();
        m_count = other.m_count;
        m_data = other.m_data;
        other.m_count = 0;
        other.m_data = nullptr;
    }

    void Free()
    {
        delete[] m_data;
        m_data = nullptr;
        m_count = 0;
    }

    // True when a block of n elements would have a byte size that fits
    // 32 bits; larger requests always fail.
    static bool IsAllocatable(uint64_t n) { return n * sizeof(T) <= 0xFFFFFFFFull && n <= 0xFFFFFFFFull; }

private:
    static T* Allocate(uint32_t n)
    {
        if (!IsAllocatable(n))
            return nullptr;
        return new (std::nothrow) T[n]();
    }

    bool Rebuild(uint32_t n, bool move)
    {
        if (n == m_count)
            return true;
        if (n == 0)
        {
            Free();
            return true;
        }
        T* block = Allocate(n);
        if (!block)
            return false;
        uint32_t keep = n < m_count ? n : m_count;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (keep)
                std::memcpy(static_cast<void*>(block), m_data, size_t(keep) * sizeof(T));
        }
        else
        {
            for (uint32_t i = 0; i < keep; ++i)
            {
                if (move)
                    block[i] = std::move(m_data[i]);
                else
                    block[i] = m_data[i];
            }
        }
        Free();
        m_data = block;
        m_count = n;
        return true;
    }

    uint32_t m_count = 0;
    T* m_data = nullptr; // the array's own storage (m_count elements), managed here
};
