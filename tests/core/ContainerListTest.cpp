/*
 * Checks the intrusive doubly linked list nList and its owning variants against expected contents.
 * The helpers Forward, Backward and NodeAt read the list only through head, tail and next/prev
 * links, so each assertion checks both link directions. The randomized test mirrors every call on
 * a std::list model. The fixed tests cover null reference nodes, removal during iteration, string
 * lookup, and what each owning variant does to elements that leave: nAutoList deletes them, plain
 * nList leaves them, and nSharedList releases one reference per node.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <vector>

#include "core/nAutoList.h"
#include "core/nList.h"
#include "core/nSharedList.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"

namespace {

// Walks the next links from the head and copies each value, so it ends only if the last node's
// next is null.
template <class T>
std::vector<T> Forward(const nList<T>& list)
{
    std::vector<T> values;
    for (auto* node = list.GetHead(); node; node = node->next)
        values.push_back(node->value);
    return values;
}

// Walks the prev links from the tail and returns the values in list order, so
// a broken back link shows up as a difference from Forward.
template <class T>
std::vector<T> Backward(const nList<T>& list)
{
    std::vector<T> values;
    for (auto* node = list.GetTail(); node; node = node->prev)
        values.insert(values.begin(), node->value);
    return values;
}

// Returns the node at a zero-based index, or null when the index is at or past the count; with
// index 2 the loop steps twice and stops on the third node.
template <class T>
typename nList<T>::Node* NodeAt(const nList<T>& list, size_t index)
{
    auto* node = list.GetHead();
    while (node && index--)
        node = node->next;
    return node;
}

// Records its own destruction so tests can see which elements an owning
// container deleted, and in which order.
struct ListTracked
{
    ListTracked(int id, std::vector<int>* log) : id(id), log(log) {}
    // Logging in the destructor records the order in which an owning container deleted the
    // elements; the log vector must outlive every tracked object.
    virtual ~ListTracked() { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

// Same logging as ListTracked, but reference-counted through nSharedObject, so an nSharedList can
// release it when the count reaches zero.
struct SharedListTracked : nSharedObject
{
    SharedListTracked(int id, std::vector<int>* log) : id(id), log(log) {}
    ~SharedListTracked() override { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

} // namespace

TEST(ContainerList, MatchesStdListOverRandomOperations)
{
    // A fixed seed makes every run take the same steps, so a failing step number can be
    // reproduced.
    std::mt19937 rng(20240611);
    nList<int> list;
    std::list<int> model;
    for (int step = 0; step < 20000; ++step)
    {
        int value = int(rng() % 50);
        size_t size = model.size();
        // pos is always below size, so NodeAt returns a real node in the cases that use it; with
        // an empty model it is 0 and those cases are skipped.
        size_t pos = size ? rng() % size : 0;
        // Nine cases, where appends (0, 1) and value removals (5, 6) each get two of nine draws so
        // the list grows and shrinks over the run.
        switch (rng() % 9)
        {
        case 0: // append through a null reference node
        case 1:
            ASSERT_NE(list.InsertAfter(value, nullptr), nullptr);
            model.push_back(value);
            break;
        case 2: // prepend through a null reference node
            ASSERT_NE(list.InsertBefore(value, nullptr), nullptr);
            model.push_front(value);
            break;
        case 3:
            if (size)
            {
                auto* inserted = list.InsertAfter(value, NodeAt(list, pos));
                ASSERT_NE(inserted, nullptr);
                EXPECT_EQ(inserted->value, value);
                // InsertAfter the node at pos puts the value at index pos + 1 in list order.
                model.insert(std::next(model.begin(), long(pos) + 1), value);
            }
            break;
        case 4:
            if (size)
            {
                list.InsertBefore(value, NodeAt(list, pos));
                model.insert(std::next(model.begin(), long(pos)), value);
            }
            break;
        case 5:
        case 6:
        {
            auto it = std::find(model.begin(), model.end(), value);
            bool present = it != model.end();
            // Remove must return true exactly when the model holds the value, and must drop the
            // same first occurrence that std::find locates.
            EXPECT_EQ(list.Remove(value), present);
            if (present)
            {
                model.erase(it);
            }
            break;
        }
        case 7:
            if (size)
            {
                EXPECT_TRUE(list.RemoveNode(NodeAt(list, pos)));
                model.erase(std::next(model.begin(), long(pos)));
            }
            break;
        case 8:
            if (size && rng() % 4 == 0)
            {
                // Taking a node out and linking a copy back at the head.
                auto* node = list.Unlink(NodeAt(list, pos));
                // The value is read before FreeNode so it is not read from freed storage.
                int taken = node->value;
                nList<int>::FreeNode(node);
                model.erase(std::next(model.begin(), long(pos)));
                list.InsertBefore(taken, nullptr);
                model.push_front(taken);
            }
            else if (rng() % 200 == 0)
            {
                list.Clear();
                model.clear();
            }
            break;
        }
        // The count is checked every step, but the full walk in both directions only every 97th
        // step or while the list is tiny, where head and tail edge cases live.
        ASSERT_EQ(list.GetCount(), model.size());
        if (step % 97 == 0 || model.size() < 4)
        {
            std::vector<int> expected(model.begin(), model.end());
            ASSERT_EQ(Forward(list), expected) << "step " << step;
            ASSERT_EQ(Backward(list), expected) << "step " << step;
            ASSERT_EQ(list.GetHead() == nullptr, model.empty());
            ASSERT_EQ(list.GetTail() == nullptr, model.empty());
        }
    }
}

TEST(ContainerList, InsertWithoutReferenceNode)
{
    nList<int> list;
    // Inserting after a null reference into an empty list makes the single node both head and
    // tail.
    list.InsertAfter(7, nullptr);
    EXPECT_EQ(list.GetHead(), list.GetTail());
    EXPECT_EQ(list.GetHead()->value, 7);

    nList<int> ab;
    ab.InsertAfter(1, nullptr);
    ab.InsertAfter(2, nullptr);
    ab.InsertAfter(9, nullptr);
    EXPECT_EQ(Forward(ab), (std::vector<int>{1, 2, 9}));
    // InsertBefore with a null reference prepends, so 8 becomes the new head while the tail stays
    // 9.
    ab.InsertBefore(8, nullptr);
    EXPECT_EQ(Forward(ab), (std::vector<int>{8, 1, 2, 9}));
    EXPECT_EQ(ab.GetHead()->value, 8);
    EXPECT_EQ(ab.GetTail()->value, 9);
}

TEST(ContainerList, MissingValuesAndNullNodesAreRefused)
{
    nList<int> list;
    list.InsertAfter(1, nullptr);
    list.InsertAfter(2, nullptr);
    EXPECT_FALSE(list.Remove(3));
    EXPECT_FALSE(list.RemoveNode(nullptr));
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 2}));
    // Remove takes only the first of equal values.
    list.InsertAfter(1, nullptr);
    EXPECT_TRUE(list.Remove(1));
    EXPECT_EQ(Forward(list), (std::vector<int>{2, 1}));
}

TEST(ContainerList, IteratorSurvivesRemovalOfTheCurrentNode)
{
    nList<int> list;
    for (int i = 0; i < 6; ++i)
        list.InsertAfter(i, nullptr);
    std::vector<int> visited;
    // All six values are still visited after each even one is removed, so Next must not depend on
    // the removed node's links.
    for (nList<int>::Iterator it(list); it.IsValid(); it.Next())
    {
        visited.push_back(*it);
        if (*it % 2 == 0)
            list.RemoveNode(it.GetNode());
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 3, 5}));

    // The same through range-for.
    visited.clear();
    for (int& value : list)
    {
        visited.push_back(value);
        // Removing each value the range-for has just yielded empties the list: 1, 3 and 5 are all
        // visited and the count ends at 0.
        list.Remove(value);
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetHead(), nullptr);
}

TEST(ContainerList, StringFindComparesWholeTexts)
{
    nList<nString> list;
    for (const char* text : {"abd", "", "abc", "ab", "abc"})
        list.InsertAfter(nString(text), nullptr);
    // The stored strings are copies, not the callers' buffers.
    nString source("abd");
    // Different text addresses show that the list holds its own copy of each string.
    EXPECT_NE(list.GetHead()->value.GetText(), source.GetText());

    struct Case
    {
        const char* key;
        int index; // position of the expected node, -1 for none
    };
    // A null key finds index 1, the same node as the empty string, so null and empty texts compare
    // equal; prefixes such as "ab" against "abc" do not match.
    const Case cases[] = {{"abc", 2}, {"abd", 0}, {"ab", 3}, {"", 1}, {nullptr, 1}, {"abcd", -1}, {"b", -1}};
    for (const Case& c : cases)
    {
        nString key(c.key);
        auto* found = list.Find(key);
        if (c.index < 0)
            EXPECT_EQ(found, nullptr) << (c.key ? c.key : "(null)");
        else
            EXPECT_EQ(found, NodeAt(list, size_t(c.index))) << (c.key ? c.key : "(null)");
    }
    EXPECT_TRUE(list.Remove(nString("abc")));
    // Remove drops the first "abc" at index 2, leaving abd, "", ab, abc, so the remaining "abc" is
    // now at index 3.
    EXPECT_EQ(list.Find(nString("abc")), NodeAt(list, 3));
}

TEST(ContainerList, AutoListDeletesWhatLeaves)
{
    std::vector<int> deleted;
    {
        nAutoList<ListTracked*> list;
        ListTracked* items[5];
        for (int i = 0; i < 5; ++i)
        {
            items[i] = new ListTracked(i, &deleted);
            list.InsertAfter(items[i], nullptr);
        }
        EXPECT_TRUE(list.Remove(items[3]));
        EXPECT_EQ(deleted, (std::vector<int>{3}));
        // RemoveNode on the head deletes item 0, so removal by node also destroys the element.
        EXPECT_TRUE(list.RemoveNode(list.GetHead()));
        EXPECT_EQ(deleted, (std::vector<int>{3, 0}));
        // An object that is not in the list is left alone.
        ListTracked outsider(99, &deleted);
        EXPECT_FALSE(list.Remove(&outsider));
        EXPECT_EQ(deleted.size(), 2u);
        // Unlink hands the element back to the caller.
        auto* node = list.Unlink(list.GetTail());
        ListTracked* kept = node->value;
        nList<ListTracked*>::FreeNode(node);
        EXPECT_EQ(kept, items[4]);
        delete kept; // it is ours now
        list.InsertAfter(new ListTracked(5, &deleted), nullptr);
        list.InsertAfter(new ListTracked(6, &deleted), nullptr);
    }
    // 4 deleted by hand, the outsider leaving scope, then the rest in list
    // order by the list's destructor.
    EXPECT_EQ(deleted, (std::vector<int>{3, 0, 4, 99, 1, 2, 5, 6}));

    deleted.clear();
    nAutoList<ListTracked*> list;
    list.InsertAfter(new ListTracked(1, &deleted), nullptr);
    list.InsertBefore(new ListTracked(2, &deleted), nullptr);
    list.Clear();
    // Item 2 was prepended, so Clear deletes in list order: 2, then 1.
    EXPECT_EQ(deleted, (std::vector<int>{2, 1}));
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(ContainerList, PlainPointerListLeavesElementsAlive)
{
    std::vector<int> deleted;
    ListTracked a(1, &deleted);
    {
        nList<ListTracked*> list;
        list.InsertAfter(&a, nullptr);
        list.Remove(&a);
        list.InsertAfter(&a, nullptr);
        list.Clear();
        list.InsertAfter(&a, nullptr);
    }
    // The list was cleared and destroyed while still holding &a, yet nothing was deleted, so plain
    // nList never owns its pointer elements.
    EXPECT_TRUE(deleted.empty());
}

TEST(ContainerList, SharedListHoldsOneReferencePerNode)
{
    std::vector<int> deleted;
    nSharedPtr<SharedListTracked> kept(new SharedListTracked(1, &deleted));
    {
        nSharedList<SharedListTracked*> list;
        auto* owned = new SharedListTracked(2, &deleted);
        list.InsertAfter(kept, nullptr);
        list.InsertAfter(owned, nullptr);
        list.InsertBefore(kept, list.GetTail());
        // Three counts: kept itself plus the two nodes that hold it; owned has only its node's
        // reference.
        EXPECT_EQ(kept->GetRefCount(), 3);
        EXPECT_EQ(owned->GetRefCount(), 1);

        // The list reads kept, kept, owned, and Remove drops the first match, so the count falls
        // by one and nothing is deleted.
        EXPECT_TRUE(list.Remove(kept.Get()));
        EXPECT_EQ(kept->GetRefCount(), 2);
        EXPECT_TRUE(deleted.empty());

        // A null element is stored without touching any count.
        list.InsertAfter(nullptr, nullptr);
        EXPECT_EQ(list.GetCount(), 3u);

        // The last reference goes with the node.
        EXPECT_TRUE(list.Remove(owned));
        EXPECT_EQ(deleted, (std::vector<int>{2}));

        list.InsertAfter(new SharedListTracked(3, &deleted), nullptr);
    }
    // The destructor released the rest; only the unshared element died.
    EXPECT_EQ(deleted, (std::vector<int>{2, 3}));
    // At scope end the list held kept, the null entry and element 3, so only 3 was deleted and
    // kept is back to its own single reference.
    EXPECT_EQ(kept->GetRefCount(), 1);
}
