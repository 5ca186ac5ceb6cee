/*
 * Drives the array-backed containers through fixed cases and through seeded random runs checked
 * against a std::vector model. The tests check counts, capacities and element values, and whether
 * storage pointers are kept or replaced. Elements that log their own destruction show when owning
 * containers delete what leaves them, and a log capture checks what allocation failures report.
 * The sizes near 2^32 bytes exercise the refusal paths, which must leave a container unchanged or
 * empty as each test states.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/nArray.h"
#include "core/nArrayList.h"
#include "core/nAutoArrayList.h"
#include "core/nAutoStack.h"
#include "core/nPair.h"
#include "core/nSharedArrayList.h"
#include "core/nSharedPtr.h"
#include "core/nStack.h"
#include "core/nString.h"

#include "../support/CapturedLog.h"

namespace {

// Appends its id to the shared log when destroyed, so a test can check which elements were deleted
// and in which order.
struct Tracked
{
    Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
    ~Tracked() { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

// Like Tracked, but reference counted through nSharedObject, so tests can read GetRefCount and see
// deletions in the log.
struct SharedTracked : nSharedObject
{
    SharedTracked(int id, std::vector<int>* log) : id(id), log(log) {}
    ~SharedTracked() override { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

// Copies elements 0 to GetCount()-1 by index, so a list can be compared whole with a std::vector
// model in one EXPECT_EQ.
template <class T>
std::vector<T> Contents(const nArrayList<T>& list)
{
    std::vector<T> values;
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        values.push_back(list[i]);
    return values;
}

// Lets a test pick a growth step no allocation can satisfy.
template <class T>
class StepList : public nSharedArrayList<T>
{
public:
    // The test below uses a step of 0x7FFFFFF0 and expects the very first Insert to fail its
    // allocation.
    explicit StepList(uint32_t step) { this->m_growStep = step; }
};

// The limit is the byte size: (2^30 - 1) * 4 = 2^32 - 4 bytes is accepted, while 2^30 * 4 = 2^32
// is not.
constexpr uint32_t kTooManyInts = 1u << 30; // 4 GiB of ints: over 32 bits

} // namespace

// Resize to the same count keeps the buffer and its values. Any other count gives new zero-filled
// storage, so the 42 is lost. A count of 0 leaves a null buffer.
TEST(ContainerArray, ResizeReplacesWithoutCopying)
{
    nArray<int> array(4);
    ASSERT_EQ(array.GetCount(), 4u);
    for (int v : array)
        EXPECT_EQ(v, 0);
    array[2] = 42;
    int* data = array.GetData();
    EXPECT_TRUE(array.Resize(4));
    EXPECT_EQ(array.GetData(), data);
    EXPECT_EQ(array[2], 42);
    EXPECT_EQ(array.GetByteSize(), 16u);
    EXPECT_EQ(array.GetAt(3), data + 3);

    EXPECT_TRUE(array.Resize(8));
    EXPECT_EQ(array.GetCount(), 8u);
    EXPECT_EQ(array[2], 0);

    EXPECT_TRUE(array.Resize(0));
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetData(), nullptr);

    // A refused Resize does not keep the old three elements: the array ends empty with a null
    // buffer.
    array.Resize(3);
    EXPECT_FALSE(array.Resize(kTooManyInts));
    EXPECT_EQ(array.GetCount(), 0u);
    EXPECT_EQ(array.GetData(), nullptr);

    nArray<int> huge(kTooManyInts);
    EXPECT_EQ(huge.GetCount(), 0u);
    EXPECT_FALSE(nArray<int>::IsAllocatable(kTooManyInts));
    EXPECT_TRUE(nArray<int>::IsAllocatable(kTooManyInts - 1));
    // 2^28 pairs of 16 bytes make 2^32 bytes, the same limit as for ints.
    EXPECT_FALSE((nArray<nPair<uint64_t, uint64_t>>::IsAllocatable(1u << 28)));
}

// Reallocate keeps the first min(from, to) values and zero-fills any new tail. For example, 5 to 9
// keeps 'a' to 'e' and leaves slots 5 to 8 at zero.
TEST(ContainerArray, ReallocateKeepsWhatFits)
{
    struct Case
    {
        uint32_t from, to;
    };
    for (Case c : {Case{5, 9}, Case{9, 5}, Case{0, 4}, Case{4, 4}, Case{4, 0}})
    {
        nArray<char> bytes(c.from);
        for (uint32_t i = 0; i < c.from; ++i)
            bytes[i] = char('a' + i);
        ASSERT_TRUE(bytes.Reallocate(c.to));
        ASSERT_EQ(bytes.GetCount(), c.to);
        for (uint32_t i = 0; i < c.to; ++i)
            EXPECT_EQ(bytes[i], i < c.from ? char('a' + i) : 0) << c.from << "->" << c.to << " at " << i;
    }
    nArray<int> kept(3);
    kept[0] = 7;
    int* data = kept.GetData();
    // Unlike Resize, a refused Reallocate leaves the old buffer, count and values untouched.
    EXPECT_FALSE(kept.Reallocate(kTooManyInts));
    EXPECT_EQ(kept.GetData(), data);
    EXPECT_EQ(kept.GetCount(), 3u);
    EXPECT_EQ(kept[0], 7);
}

// Grow moves the existing strings, so their text pointers stay the same, and the added slots hold
// null strings.
TEST(ContainerArray, GrowHandsStringTextsOver)
{
    nArray<nString> strings(3);
    strings[0] = "zero";
    strings[2] = "two";
    const char* text0 = strings[0].GetText();
    ASSERT_TRUE(strings.Grow(5));
    EXPECT_EQ(strings.GetCount(), 5u);
    EXPECT_EQ(strings[0].GetText(), text0);
    EXPECT_TRUE(strings[0] == "zero");
    EXPECT_TRUE(strings[1].IsNull());
    EXPECT_TRUE(strings[2] == "two");
    EXPECT_TRUE(strings[4].IsNull());

    // 2^31 strings overflow the byte size, so the call is refused and the count and the moved text
    // stay as they were.
    EXPECT_FALSE(strings.Grow(1u << 31));
    EXPECT_EQ(strings.GetCount(), 5u);
    EXPECT_EQ(strings[0].GetText(), text0);
}

// TakeFrom drops the destination's own seven elements and takes a's buffer, and taking from itself
// changes nothing. Detach hands the raw buffer to the caller, who frees it with delete[].
TEST(ContainerArray, DetachAndTakeFrom)
{
    nArray<int> a(2);
    a[1] = 5;
    nArray<int> b(7);
    b.TakeFrom(a);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetData(), nullptr);
    ASSERT_EQ(b.GetCount(), 2u);
    EXPECT_EQ(b[1], 5);
    b.TakeFrom(b);
    EXPECT_EQ(b.GetCount(), 2u);
    int* raw = b.Detach();
    EXPECT_EQ(raw[1], 5);
    EXPECT_EQ(b.GetCount(), 0u);
    EXPECT_EQ(b.GetData(), nullptr);
    delete[] raw;
}

// The fixed seed makes the run repeatable. 60% of steps push, 30% pop (a pop on an empty stack
// must do nothing, as the model's guard assumes), and the rest clear with a 1-in-50 chance.
TEST(ContainerStack, MatchesVectorOverRandomOperations)
{
    std::mt19937 rng(77);
    nStack<nString> stack;
    std::vector<std::string> model;
    uint32_t maxCapacity = 0;
    for (int step = 0; step < 5000; ++step)
    {
        unsigned op = rng() % 10;
        if (op < 6)
        {
            std::string text = "s" + std::to_string(rng() % 1000);
            ASSERT_TRUE(stack.Push(nString(text.c_str())));
            model.push_back(text);
        }
        else if (op < 9)
        {
            stack.Pop();
            if (!model.empty())
                model.pop_back();
        }
        else if (rng() % 50 == 0)
        {
            bool freeStorage = rng() % 2;
            stack.Clear(freeStorage);
            model.clear();
            if (freeStorage)
            {
                EXPECT_EQ(stack.GetCapacity(), 0u);
            }
        }
        ASSERT_EQ(stack.GetCount(), model.size());
        // Storage grows in whole steps and only when full.
        ASSERT_EQ(stack.GetCapacity() % 64, 0u);
        ASSERT_GE(stack.GetCapacity(), stack.GetCount());
        maxCapacity = std::max(maxCapacity, stack.GetCapacity());
        // Checks the full contents only every 50 steps to keep the run short; counts and
        // capacities are checked on every step.
        if (step % 50 == 0)
        {
            for (uint32_t i = 0; i < stack.GetCount(); ++i)
                ASSERT_STREQ(stack[i].GetText(), model[i].c_str()) << "step " << step;
        }
    }
    // Pushes outnumber pops two to one, so the test expects the stack to have needed at least a
    // second 64-element step.
    EXPECT_GE(maxCapacity, 128u);
}

// The first 64 pushes fit in one 64-element step and the 65th raises capacity to 128. Clear(false)
// keeps the buffer, so the next push reuses the same storage.
TEST(ContainerStack, GrowthKeepsStringsAndClearKeepsStorage)
{
    nStack<nString> stack;
    for (int i = 0; i < 65; ++i)
    {
        ASSERT_TRUE(stack.Push(nString::Format("text %d", i)));
        EXPECT_EQ(stack.GetCapacity(), i < 64 ? 64u : 128u);
    }
    for (int i = 0; i < 65; ++i)
        EXPECT_TRUE(stack[uint32_t(i)] == nString::Format("text %d", i).GetText()) << i;

    const nString* storage = stack.GetData();
    stack.Clear(false);
    EXPECT_EQ(stack.GetCount(), 0u);
    EXPECT_EQ(stack.GetCapacity(), 128u);
    stack.Push(nString("again"));
    EXPECT_EQ(stack.GetData(), storage);
    stack.Clear(true);
    EXPECT_EQ(stack.GetCapacity(), 0u);
    EXPECT_EQ(stack.GetData(), nullptr);
}

TEST(ContainerStack, PushingItsOwnTopAcrossGrowth)
{
    nStack<nString> stack;
    for (int i = 0; i < 64; ++i)
        stack.Push(nString::Format("v%d", i));
    // The stack is exactly full, so the next push must grow. The test passes only if the pushed
    // copy still reads "v63" after the old storage is replaced.
    ASSERT_EQ(stack.GetCount(), stack.GetCapacity());
    // The argument lives in the storage that the growth replaces.
    ASSERT_TRUE(stack.Push(stack.Top()));
    EXPECT_TRUE(stack.Top() == "v63");
    EXPECT_TRUE(stack[63] == "v63");
}

// TakeFrom replaces b's element 9 with a's three. It leaves a with no storage at all, and a can
// still be pushed to afterwards.
TEST(ContainerStack, TakeFromMovesEverything)
{
    nStack<int> a, b;
    for (int i = 0; i < 3; ++i)
        a.Push(i);
    b.Push(9);
    b.TakeFrom(a);
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetCapacity(), 0u);
    ASSERT_EQ(b.GetCount(), 3u);
    EXPECT_EQ(b[2], 2);
    EXPECT_TRUE(a.Push(4));
}

// The owning stack deletes each element it pops. Clear(false) deletes the rest from the bottom up
// (0, 1, 2) but keeps the 64-element buffer. TakeFrom deletes the destination's own element 4
// before taking element 10, which is deleted when the stack leaves scope.
TEST(ContainerStack, AutoStackDeletesLeavingElements)
{
    std::vector<int> deleted;
    {
        nAutoStack<Tracked*> stack;
        stack.Pop(); // empty: nothing happens
        EXPECT_EQ(stack.GetCount(), 0u);
        for (int i = 0; i < 4; ++i)
            stack.Push(new Tracked(i, &deleted));
        stack.Pop();
        EXPECT_EQ(deleted, (std::vector<int>{3}));
        stack.Clear(false);
        EXPECT_EQ(deleted, (std::vector<int>{3, 0, 1, 2}));
        EXPECT_EQ(stack.GetCapacity(), 64u);

        nAutoStack<Tracked*> other;
        other.Push(new Tracked(10, &deleted));
        stack.Push(new Tracked(4, &deleted));
        stack.TakeFrom(other);
        EXPECT_EQ(deleted.back(), 4);
        ASSERT_EQ(stack.GetCount(), 1u);
        EXPECT_EQ(stack[0]->id, 10);
        EXPECT_EQ(other.GetCount(), 0u);
    }
    EXPECT_EQ(deleted, (std::vector<int>{3, 0, 1, 2, 4, 10}));
}

// Seeded run: half the steps insert at any index up to the end, a quarter remove at a valid index,
// and one in six finds and removes the first match. The remaining steps clear with a 1% chance.
// Values are 1 to 500, so no element is ever 0.
TEST(ContainerArrayList, MatchesVectorOverRandomOperations)
{
    std::mt19937 rng(4242);
    nArrayList<int> list;
    std::vector<int> model;
    for (int step = 0; step < 20000; ++step)
    {
        unsigned op = rng() % 12;
        int value = int(rng() % 500) + 1;
        if (op < 6)
        {
            uint32_t index = uint32_t(rng() % (model.size() + 1));
            ASSERT_TRUE(list.Insert(value, index));
            model.insert(model.begin() + index, value);
        }
        else if (op < 9)
        {
            if (model.empty())
            {
                EXPECT_FALSE(list.Remove(0));
                continue;
            }
            uint32_t index = uint32_t(rng() % model.size());
            ASSERT_TRUE(list.Remove(index));
            model.erase(model.begin() + index);
        }
        else if (op < 11)
        {
            auto it = std::find(model.begin(), model.end(), value);
            int expected = it == model.end() ? -1 : int(it - model.begin());
            ASSERT_EQ(list.Find(value), expected);
            ASSERT_EQ(list.RemoveValue(value), expected >= 0);
            if (expected >= 0)
            {
                model.erase(it);
            }
        }
        else if (rng() % 100 == 0)
        {
            list.Clear(rng() % 2);
            model.clear();
        }
        ASSERT_EQ(list.GetCount(), model.size());
        // Capacity always covers the elements plus the zeroed slot behind them.
        ASSERT_GE(list.GetSize(), list.GetCount() + 1);
        // Because stored values are never 0, a nonzero value here means the slot behind the last
        // element was not re-zeroed.
        ASSERT_EQ(list[list.GetCount()], 0) << "step " << step;
        if (step % 53 == 0)
        {
            ASSERT_EQ(Contents(list), model) << "step " << step;
        }
    }
}

// An empty list has one slot, the zeroed one behind the elements. Growth adds 65 slots at a time:
// 1 → 66 at the first insert and 66 → 131 at the 66th. 200 elements take 1 + 4 × 65 = 261 slots.
TEST(ContainerArrayList, GrowsAndShrinksInSteps)
{
    nArrayList<int*> list;
    EXPECT_EQ(list.GetSize(), 1u);
    int values[200];
    list.Insert(&values[0], 0);
    EXPECT_EQ(list.GetSize(), 66u);
    for (uint32_t i = 1; i < 65; ++i)
        list.Insert(&values[i], i);
    EXPECT_EQ(list.GetSize(), 66u);
    list.Insert(&values[65], 0); // the 66th insert
    EXPECT_EQ(list.GetSize(), 131u);
    EXPECT_EQ(list[0], &values[65]);
    EXPECT_EQ(list[1], &values[0]);
    EXPECT_EQ(list[list.GetCount()], nullptr);

    nArrayList<int*> single;
    single.Insert(&values[0], 0);
    ASSERT_EQ(single.GetSize(), 66u);
    EXPECT_TRUE(single.Remove(0));
    // Removing the only element shrinks the list to 3 slots, and the zeroed slot now sits at index
    // 0.
    EXPECT_EQ(single.GetSize(), 3u);
    EXPECT_EQ(single[0], nullptr);

    // Emptying a large list gives its storage back step by step.
    nArrayList<int*> big;
    for (uint32_t i = 0; i < 200; ++i)
        big.Insert(&values[i], i);
    EXPECT_EQ(big.GetSize(), 261u);
    for (uint32_t i = 0; i < 200; ++i)
    {
        ASSERT_EQ(big[0], &values[i]);
        big.Remove(0);
        EXPECT_LE(big.GetSize(), big.GetCount() + 66) << i;
    }
    EXPECT_LT(big.GetSize(), 66u);
}

// Insert accepts indices up to the count and Remove only below it. 0xFFFFFFFF must not wrap into a
// valid index. Inserting 1 at 0, 3 at 1 and 2 at 1 builds 1, 2, 3.
TEST(ContainerArrayList, OutOfRangeIndicesAreRefused)
{
    nArrayList<int> list;
    EXPECT_FALSE(list.Remove(0));
    EXPECT_FALSE(list.Insert(1, 1));
    ASSERT_TRUE(list.Insert(1, 0));
    ASSERT_TRUE(list.Insert(3, 1));
    ASSERT_TRUE(list.Insert(2, 1));
    struct Case
    {
        bool insert;
        uint32_t index;
    };
    for (Case c : {Case{true, 4}, Case{true, 0xFFFFFFFFu}, Case{false, 3}, Case{false, 0xFFFFFFFFu}})
        EXPECT_FALSE(c.insert ? list.Insert(9, c.index) : list.Remove(c.index)) << c.insert << " " << c.index;
    EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(list.RemoveValue(9));
    EXPECT_EQ(list.Find(9), -1);
    EXPECT_EQ(list.Find(3), 2);
}

// Resize below the count is refused with one log line. Resize to the count gives count + 1 slots
// and keeps the logical order. A too-large size logs the allocation message and keeps everything.
// 0xFFFFFFFF, one short of wrapping once the zero slot is added, is also refused with one line.
TEST(ContainerArrayList, ResizeRefusesToDropElementsOrHalfCommit)
{
    CapturedLog log;
    nArrayList<int> list;
    for (int i = 0; i < 10; ++i)
        list.Insert(i, uint32_t(i));
    EXPECT_FALSE(list.Resize(5));
    EXPECT_EQ(Contents(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(log.lines.size(), 1u);

    // Reorder so that slots and positions differ, then compact by hand.
    list.Remove(0);
    list.Insert(100, 0);
    EXPECT_TRUE(list.Resize(10));
    EXPECT_EQ(list.GetSize(), 11u);
    EXPECT_EQ(Contents(list), (std::vector<int>{100, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    log.lines.clear();
    EXPECT_FALSE(list.Resize(kTooManyInts));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "[!] Failed to allocate new array.\n");
    EXPECT_EQ(list.GetSize(), 11u);
    EXPECT_EQ(Contents(list), (std::vector<int>{100, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(list.Insert(11, 10));

    log.lines.clear();
    EXPECT_FALSE(list.Resize(0xFFFFFFFFu));
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(list.GetCount(), 11u);
}

TEST(ContainerArrayList, ClearKeepsOrFreesStorage)
{
    nArrayList<int> list;
    for (int i = 0; i < 100; ++i)
        list.Insert(i + 1, 0);
    list.Clear(false);
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetSize(), 131u);
    EXPECT_EQ(list[0], 0);
    list.Insert(5, 0);
    EXPECT_EQ(Contents(list), (std::vector<int>{5}));
    list.Clear(true);
    EXPECT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(list[0], 0);
}

// The list holds one reference per element, and nullptr is accepted. Trace: [3, kept, 2, null] →
// RemoveValue → [3, 2, null] → Remove(1) deletes 2 → [4, kept, 3, null]. Clear then deletes 4 and
// 3 in index order and drops kept back to one reference.
TEST(ContainerArrayList, SharedListHoldsReferences)
{
    std::vector<int> deleted;
    nSharedPtr<SharedTracked> kept(new SharedTracked(1, &deleted));
    {
        nSharedArrayList<SharedTracked*> list;
        list.Insert(kept, 0);
        list.Insert(new SharedTracked(2, &deleted), 1);
        list.Insert(new SharedTracked(3, &deleted), 0);
        list.Insert(nullptr, 3);
        EXPECT_EQ(kept->GetRefCount(), 2);

        EXPECT_TRUE(list.RemoveValue(kept));
        EXPECT_EQ(kept->GetRefCount(), 1);
        EXPECT_TRUE(list.Remove(1)); // element 2
        EXPECT_EQ(deleted, (std::vector<int>{2}));

        // A refused insert keeps no reference.
        EXPECT_FALSE(list.Insert(kept, 10));
        EXPECT_EQ(kept->GetRefCount(), 1);

        list.Insert(kept, 0);
        list.Insert(new SharedTracked(4, &deleted), 0);
        list.Clear(false);
        EXPECT_EQ(deleted, (std::vector<int>{2, 4, 3}));
        EXPECT_EQ(kept->GetRefCount(), 1);
        list.Insert(new SharedTracked(5, &deleted), 0);
    }
    EXPECT_EQ(deleted, (std::vector<int>{2, 4, 3, 5}));
    EXPECT_EQ(kept->GetRefCount(), 1);
}

// Trace: [3, 1, 2, null] → Remove(1) deletes 1 → swap → [2, 3, null] → Clear deletes 2 then 3.
// refused lives on the stack, so the refused insert must not delete it. The final [5, 4] is
// deleted front to back when the list goes out of scope.
TEST(ContainerArrayList, AutoListDeletesWhatLeavesIt)
{
    std::vector<int> deleted;
    Tracked refused(9, &deleted);
    {
        nAutoArrayList<Tracked*> list;
        list.Insert(new Tracked(1, &deleted), 0);
        list.Insert(new Tracked(2, &deleted), 1);
        list.Insert(new Tracked(3, &deleted), 0);
        list.Insert(nullptr, 3);
        EXPECT_TRUE(list.Remove(1)); // element 1
        EXPECT_EQ(deleted, (std::vector<int>{1}));
        EXPECT_FALSE(list.Remove(3));
        EXPECT_EQ(deleted, (std::vector<int>{1}));

        // A refused insert leaves the element with its caller.
        EXPECT_FALSE(list.Insert(&refused, 10));

        // Elements moved between slots are deleted once, where they end.
        std::swap(list[0], list[1]);
        list.Clear(false);
        EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(list.GetCount(), 0u);
        list.Insert(new Tracked(4, &deleted), 0);
        list.Insert(new Tracked(5, &deleted), 0);
    }
    EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3, 5, 4}));
}

// The huge growth step makes the first Insert's allocation fail. The list logs the message, stays
// empty and releases the reference it took, so the object survives with only the test's nSharedPtr
// holding it.
TEST(ContainerArrayList, SharedInsertGivesBackItsReferenceWhenGrowthFails)
{
    CapturedLog log;
    std::vector<int> deleted;
    nSharedPtr<SharedTracked> object(new SharedTracked(1, &deleted));
    {
        StepList<SharedTracked*> list(0x7FFFFFF0u);
        EXPECT_FALSE(list.Insert(object, 0));
        EXPECT_EQ(list.GetCount(), 0u);
        EXPECT_EQ(object->GetRefCount(), 1);
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines[0], "[!] Failed to allocate new array.\n");
    }
    EXPECT_TRUE(deleted.empty());
}
