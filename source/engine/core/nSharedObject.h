#pragma once

#include <atomic>
#include <cstdint>

class nSharedObject;

// Tells weak pointers whether their object still exists. It holds one
// reference for the living object and one per weak pointer, in a single
// atomic count, and is freed by whoever drops the last reference: the
// object's destructor or the last weak pointer, on whatever thread.
class nWeakBlock
{
public:
    nWeakBlock() = default;
    nWeakBlock(const nWeakBlock&) = delete;
    nWeakBlock& operator=(const nWeakBlock&) = delete;

    bool IsAlive() const { return m_alive.load(std::memory_order_acquire) != 0; }

    // Weak pointers currently holding the block (the object's own reference
    // not counted).
    int32_t GetWeakCount() const;

    // Takes one reference for a weak pointer.
    void AddWeak() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the last one frees the block.
    void ReleaseWeak();

    enum class Retained : uint8_t
    {
        Yes,     // a reference was taken for the caller
        Unowned, // alive but never shared: its creator owns it, none taken
        No,      // gone, or on its way out
    };
    // Takes a reference on the watched object unless its last owner is
    // letting go at this very moment: safe against a release on another
    // thread, where testing IsAlive and then using the object is not.
    Retained TryRetain(nSharedObject* object);

private:
    friend class nSharedObject;

    // Clears the alive flag and waits out the retains under way; the object
    // memory stays readable until they are done.
    void MarkDead();

    std::atomic<uint8_t> m_alive{1};
    // Retains between their look at the flags and the end of their count.
    std::atomic<int32_t> m_retaining{0};
    // 1 for the living object plus one per weak pointer.
    std::atomic<int32_t> m_refs{1};
    // True once the object has given up its reference; only then may the
    // count of weak pointers be read as m_refs alone.
    std::atomic<uint8_t> m_objectGone{0};
};

// Base of every object that several owners hold at once. The count starts at
// 0; the release that brings it from 1 to 0 deletes the object. An object
// whose count never rose above 0 is deleted by its creator.
class nSharedObject
{
public:
    nSharedObject() = default;
    virtual ~nSharedObject();

    // Sharing is by reference: copying an object gives a fresh count and no
    // weak block.
    nSharedObject(const nSharedObject&) : m_watched(false) {}
    nSharedObject& operator=(const nSharedObject&) { return *this; }

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }

    // Drops one reference; the one that brings the count to 0 marks the weak
    // block dead and deletes the object.
    void Release();
    // Release as a free-standing call on an object; null does nothing.
    static void Release(nSharedObject* object)
    {
        if (object)
            object->Release();
    }

    // 0 while the object is being destroyed.
    int32_t GetRefCount() const
    {
        const int32_t count = m_refCount.load(std::memory_order_acquire);
        return count < 0 ? 0 : count;
    }

    // True from the moment the last reference went until the memory is
    // freed: code the destructor runs (scripts' "OnDelete") must not hold
    // the object again, which would release it a second time.
    bool IsDying() const { return m_refCount.load(std::memory_order_acquire) < 0; }

    // The weak block, made on first use. Several threads may ask at once:
    // the first installed block wins. Null when it cannot be allocated.
    nWeakBlock* GetWeakBlock();
    // The block if one exists, without creating it.
    nWeakBlock* PeekWeakBlock() const { return m_weakBlock.load(std::memory_order_acquire); }

    // A holder by address (a script reference) asks to hear of the death:
    // the destructor announces this nSharedObject's address (see
    // nWatchedObject.h). Set and read on the main thread only.
    void MarkWatched() { m_watched = true; }
    bool IsWatched() const { return m_watched; }

private:
    friend class nWeakBlock;

    // The count of an object whose last reference is gone: retains refuse it.
    static constexpr int32_t kDying = INT32_MIN;

    std::atomic<int32_t> m_refCount{0};
    // Shared with the weak pointers: the object holds one reference on the
    // block (made on first need) and drops it when it dies.
    std::atomic<nWeakBlock*> m_weakBlock{nullptr};
    bool m_watched = false;
};
