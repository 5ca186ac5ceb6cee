/*
 * Tests the reference-counting pointers. An nSharedObject carries its own count. nSharedPtr raises
 * and lowers that count and deletes the object when it reaches zero. nWeakPtr shares one
 * nWeakBlock per object, made only on demand, which reports whether the object still exists.
 * nAutoPtr owns a single object outright. The helper types count their destructions through an int
 * pointer, reuse one static slot so a new object can take a dead one's address, or check a weak
 * pointer from inside their own destructor. The tests cover counts, assignment order,
 * self-assignment, a second base class, and weak liveness.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/nAutoPtr.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nWeakPtr.h"

namespace {

// Adds one to the caller's counter when destroyed. child lets one Probe keep another alive, which
// the assignment-order test needs.
struct Probe : nSharedObject
{
    explicit Probe(int* destroyed) : destroyed(destroyed) {}
    ~Probe() override { ++*destroyed; }
    int* destroyed;
    nSharedPtr<Probe> child;
};

// Checks from inside its own destructor what a weak pointer to it reports.
struct SelfWatcher : nSharedObject
{
    // Runs only when watcher was set, and writes what IsAlive reports at that moment.
    ~SelfWatcher() override
    {
        if (watcher)
            *aliveDuringDestruction = watcher->IsAlive();
    }
    nWeakPtr<SelfWatcher>* watcher = nullptr;
    bool* aliveDuringDestruction = nullptr;
};

// A second base carries the count: releasing through it must delete the
// whole object.
struct Payload
{
    virtual ~Payload() = default;
    // The data makes Payload non-empty, so the nSharedObject part of SecondBase does not start at
    // the object's own address.
    int data[4] = {};
};
struct SecondBase : Payload, nSharedObject
{
    explicit SecondBase(int* destroyed) : destroyed(destroyed) {}
    ~SecondBase() override { ++*destroyed; }
    int* destroyed;
};

// Always built in the same memory, so a new object takes a dead one's address.
struct Recycled : nSharedObject
{
    // The requested size is ignored and the same static buffer is returned every time. The
    // static_assert below checks that the object fits.
    static void* operator new(size_t) { return s_slot; }
    // Frees nothing, so the slot is free to be used again by the next new.
    static void operator delete(void*) {}
    alignas(std::max_align_t) static inline unsigned char s_slot[64];
};
static_assert(sizeof(Recycled) <= sizeof(Recycled::s_slot));

struct Base
{
    virtual ~Base() = default;
};
// Gives nAutoPtr<Base> a derived type whose destruction can be counted only through Base's virtual
// destructor.
struct Derived : Base
{
    explicit Derived(int* destroyed) : destroyed(destroyed) {}
    ~Derived() override { ++*destroyed; }
    int* destroyed;
};

} // namespace

TEST(SharedPointer, CountsAndDeletesAtZero)
{
    int destroyed = 0;
    Probe* object = new Probe(&destroyed);
    // A new object starts at zero. The first nSharedPtr takes the first reference.
    EXPECT_EQ(object->GetRefCount(), 0);
    {
        nSharedPtr<Probe> a(object);
        EXPECT_EQ(object->GetRefCount(), 1);
        {
            nSharedPtr<Probe> b(a);
            nSharedPtr<Probe> c;
            c = b;
            EXPECT_EQ(object->GetRefCount(), 3);
            nSharedPtr<Probe> d(std::move(c));
            // Moving hands the reference over without touching the count, and empties c.
            EXPECT_EQ(object->GetRefCount(), 3);
            EXPECT_FALSE(c.IsValid());
        }
        // b, c and d have left scope, so only a's reference remains.
        EXPECT_EQ(object->GetRefCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(SharedPointer, AssigningTheHeldObjectChangesNothing)
{
    int destroyed = 0;
    Probe* object = new Probe(&destroyed);
    nSharedPtr<Probe> shared(object);
    // Assigning the raw pointer that is already held returns it and leaves the count at 1, so the
    // object is never released to zero in between.
    EXPECT_EQ(shared = object, object);
    const nSharedPtr<Probe>& itself = shared;
    shared = itself;
    EXPECT_EQ(object->GetRefCount(), 1);

    nAutoPtr<Derived> owned(new Derived(&destroyed));
    Derived* raw = owned.Get();
    // Assigning nAutoPtr its own raw pointer must not delete the object: destroyed stays 0.
    owned = raw;
    EXPECT_EQ(owned.Get(), raw);
    EXPECT_EQ(destroyed, 0);
}

TEST(SharedPointer, AssignmentRetainsTheNewObjectFirst)
{
    int parentGone = 0, childGone = 0;
    Probe* parent = new Probe(&parentGone);
    Probe* child = new Probe(&childGone);
    parent->child = child;
    nSharedPtr<Probe> pointer(parent);
    ASSERT_EQ(child->GetRefCount(), 1);
    // The child is kept alive only by the parent that this assignment drops.
    pointer = child;
    EXPECT_EQ(parentGone, 1);
    EXPECT_EQ(childGone, 0);
    // If the parent were released first, its destruction would drop the child to zero and delete
    // it before the retain. The surviving count of 1 is the pointer's own reference.
    EXPECT_EQ(child->GetRefCount(), 1);
    EXPECT_EQ(pointer.Get(), child);
    pointer = nullptr;
    EXPECT_EQ(childGone, 1);

    // The same through copy assignment.
    parentGone = childGone = 0;
    parent = new Probe(&parentGone);
    parent->child = new Probe(&childGone);
    nSharedPtr<Probe> holder(parent);
    // The source is a member of the very object being released.
    holder = parent->child;
    EXPECT_EQ(parentGone, 1);
    EXPECT_EQ(childGone, 0);
    holder = nullptr;
    EXPECT_EQ(childGone, 1);
}

TEST(SharedPointer, ReleaseThroughASecondBaseDeletesTheWholeObject)
{
    int destroyed = 0;
    {
        nSharedPtr<SecondBase> pointer(new SecondBase(&destroyed));
        // The weak block is made through the SecondBase pointer.
        nWeakPtr<SecondBase> weak(pointer.Get());
        EXPECT_TRUE(weak.IsAlive());
    }
    // One destruction, through SecondBase's destructor, when the last reference goes.
    EXPECT_EQ(destroyed, 1);
}

TEST(SharedPointer, AutoPtrOwnsOutright)
{
    int destroyed = 0;
    {
        nAutoPtr<Base> pointer(new Derived(&destroyed));
        // The first Derived is destroyed through Base's virtual destructor.
        pointer = new Derived(&destroyed); // virtual destructor of the first
        EXPECT_EQ(destroyed, 1);
        pointer.Reset();
        EXPECT_EQ(destroyed, 2);
        EXPECT_FALSE(pointer.IsValid());
        pointer = new Derived(&destroyed);
        // Detach gives up ownership without deleting, so the count stays at 2.
        Base* detached = pointer.Detach();
        EXPECT_EQ(destroyed, 2);
        EXPECT_EQ(pointer.Get(), nullptr);
        pointer = detached;
        nAutoPtr<Base> moved(std::move(pointer));
        EXPECT_EQ(moved.Get(), detached);
    }
    // The detached object was owned again and moved to moved, which destroys it at scope end as
    // the third.
    EXPECT_EQ(destroyed, 3);
}

TEST(SharedPointer, WeakPointerSeesTheObjectGo)
{
    int destroyed = 0;
    Probe* object = new Probe(&destroyed);
    nSharedPtr<Probe> strong(object);
    EXPECT_EQ(object->PeekWeakBlock(), nullptr) << "made only on demand";

    nWeakPtr<Probe> first(object);
    nWeakPtr<Probe> second(object);
    ASSERT_NE(first.GetBlock(), nullptr);
    // Both weak pointers share the block made for the first.
    EXPECT_EQ(first.GetBlock(), second.GetBlock());
    EXPECT_EQ(first.GetBlock()->GetWeakCount(), 2);
    {
        // A copied weak pointer raises the block's weak count, and it drops back at scope end.
        nWeakPtr<Probe> third(second);
        EXPECT_EQ(first.GetBlock()->GetWeakCount(), 3);
    }
    EXPECT_EQ(first.GetBlock()->GetWeakCount(), 2);
    EXPECT_TRUE(first.IsAlive());
    EXPECT_EQ(first.Get(), object);

    strong = nullptr;
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(first.IsAlive());
    EXPECT_FALSE(second.IsAlive());
    EXPECT_EQ(first.Get(), nullptr);
    // The object is gone, but the block keeps counting its two weak pointers.
    EXPECT_EQ(first.GetBlock()->GetWeakCount(), 2);
    // The block now belongs to the weak pointers alone; the last one frees it
    // (the address sanitizer run reports it if it does not).
}

TEST(SharedPointer, WeakPointerReassignment)
{
    int destroyed = 0;
    nSharedPtr<Probe> a(new Probe(&destroyed));
    nSharedPtr<Probe> b(new Probe(&destroyed));
    nWeakPtr<Probe> weak(a.Get());
    nWeakBlock* blockA = weak.GetBlock();
    // Pointing at the same object again keeps the weak count at 1.
    EXPECT_EQ(weak = a.Get(), a.Get());
    EXPECT_EQ(blockA->GetWeakCount(), 1);
    weak = b.Get();
    // Moving to b gives up a's block and takes b's.
    EXPECT_EQ(blockA->GetWeakCount(), 0);
    EXPECT_EQ(weak.GetBlock()->GetWeakCount(), 1);
    weak = nullptr;
    EXPECT_FALSE(weak.IsAlive());
    // Assigning null leaves no block at all.
    EXPECT_EQ(weak.GetBlock(), nullptr);
    EXPECT_EQ(destroyed, 0);
}

TEST(SharedPointer, WeakPointerTakesANewObjectAtADeadOnesAddress)
{
    nSharedPtr<Recycled> first(new Recycled);
    Recycled* address = first.Get();
    nWeakPtr<Recycled> weak(address);
    first = nullptr;
    ASSERT_FALSE(weak.IsAlive());

    nSharedPtr<Recycled> second(new Recycled);
    ASSERT_EQ(second.Get(), address);
    // The new object at the dead one's address must get its own block. The weak pointer attaches
    // to it with a count of 1 and reports alive.
    weak = second.Get();
    EXPECT_TRUE(weak.IsAlive());
    EXPECT_EQ(weak.Get(), second.Get());
    EXPECT_EQ(second->GetWeakBlock()->GetWeakCount(), 1);
    second = nullptr;
    EXPECT_FALSE(weak.IsAlive());
}

TEST(SharedPointer, WeakIsDeadDuringDestructionAndAfterCreatorDelete)
{
    bool aliveDuring = true;
    auto* object = new SelfWatcher;
    nWeakPtr<SelfWatcher> weak(object);
    object->watcher = &weak;
    object->aliveDuringDestruction = &aliveDuring;
    object->AddRef();
    // One AddRef and one Release take the count from 0 to 1 and back to 0, which deletes the
    // object. The destructor already sees the weak pointer as dead.
    object->Release();
    EXPECT_FALSE(aliveDuring);
    EXPECT_FALSE(weak.IsAlive());

    // Never retained: the creator deletes it, and weak pointers notice too.
    auto* unshared = new SelfWatcher;
    nWeakPtr<SelfWatcher> watcher(unshared);
    EXPECT_TRUE(watcher.IsAlive());
    // A plain delete of an object whose count was never raised also marks its weak pointers dead.
    delete unshared;
    EXPECT_FALSE(watcher.IsAlive());
}
