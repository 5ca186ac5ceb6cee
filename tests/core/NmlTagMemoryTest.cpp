#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/nMetaTag.h"

namespace {

// Tags are recycled through per-thread free lists; these cases make sure a
// recycled tag never shares memory with a live one, whichever thread built
// or freed it.

void ExpectDistinctAndIntact(const std::vector<nMetaTag*>& tags, const char* prefix)
{
    std::set<const nMetaTag*> seen(tags.begin(), tags.end());
    EXPECT_EQ(seen.size(), tags.size());
    for (size_t i = 0; i < tags.size(); ++i)
    {
        int value = -1;
        ASSERT_TRUE(tags[i]->GetValue().GetInt(value));
        EXPECT_EQ(value, int(i));
        EXPECT_EQ(std::string(tags[i]->GetName().GetText()), prefix + std::to_string(i));
    }
}

std::vector<nMetaTag*> MakeTags(size_t count, const char* prefix)
{
    std::vector<nMetaTag*> tags;
    for (size_t i = 0; i < count; ++i)
    {
        nMetaTag* tag = new nMetaTag((prefix + std::to_string(i)).c_str(), int(i));
        EXPECT_NE(tag, nullptr);
        tags.push_back(tag);
    }
    return tags;
}

TEST(NmlTagMemory, RecycledTagsNeverOverlapLiveOnes)
{
    // More than one block's worth, freed in a scattered order and reused.
    std::vector<nMetaTag*> first = MakeTags(1500, "a");
    std::vector<nMetaTag*> kept;
    for (size_t i = 0; i < first.size(); ++i)
    {
        if (i % 3 == 0)
            kept.push_back(first[i]);
        else
            delete first[i];
    }
    std::vector<nMetaTag*> second = MakeTags(2000, "b");
    ExpectDistinctAndIntact(second, "b");
    for (size_t i = 0; i < kept.size(); ++i)
    {
        int value = -1;
        ASSERT_TRUE(kept[i]->GetValue().GetInt(value));
        EXPECT_EQ(value, int(i * 3));
        EXPECT_EQ(second.end(), std::find(second.begin(), second.end(), kept[i]));
    }
    for (nMetaTag* tag : kept)
        delete tag;
    for (nMetaTag* tag : second)
        delete tag;
}

TEST(NmlTagMemory, TagsCrossThreadsAndOutliveTheirThread)
{
    // Built on one thread, freed on another that then ends: the freed tags
    // go back for reuse and later allocations stay sound.
    std::vector<nMetaTag*> built;
    std::thread maker([&] { built = MakeTags(1200, "t"); });
    maker.join();
    ExpectDistinctAndIntact(built, "t");

    std::thread freer([&] {
        for (nMetaTag* tag : built)
            delete tag;
    });
    freer.join();
    built.clear();

    std::vector<nMetaTag*> here = MakeTags(3000, "m");
    std::vector<nMetaTag*> there;
    std::thread other([&] { there = MakeTags(3000, "o"); });
    other.join();
    ExpectDistinctAndIntact(here, "m");
    ExpectDistinctAndIntact(there, "o");
    std::set<const nMetaTag*> all(here.begin(), here.end());
    all.insert(there.begin(), there.end());
    EXPECT_EQ(all.size(), here.size() + there.size());
    for (nMetaTag* tag : here)
        delete tag;
    for (nMetaTag* tag : there)
        delete tag;
}

TEST(NmlTagMemory, TreesBuiltFromRecycledTagsStayIndependent)
{
    nMetaTag* a = new nMetaTag("A");
    for (int i = 0; i < 600; ++i)
        a->AddChild("C", i);
    nMetaTag* copy = a->Clone();
    ASSERT_NE(copy, nullptr);
    delete a;
    nMetaTag* b = new nMetaTag("B");
    for (int i = 0; i < 600; ++i)
        b->AddChild("D", -i);
    int expected = 0;
    for (auto* node = copy->GetChildren().GetHead(); node; node = node->next, ++expected)
    {
        int value = -1;
        ASSERT_TRUE(node->value->GetValue().GetInt(value));
        EXPECT_EQ(value, expected);
        EXPECT_TRUE(node->value->HasName("C"));
    }
    EXPECT_EQ(expected, 600);
    delete copy;
    delete b;
}


// Child-list nodes and short texts (names, string values) are recycled the
// same way: a tree built on one thread and torn down on another that then
// ends must leave later trees, built at the same time on two threads, whole.
nMetaTag* MakeTree(const char* prefix, int count)
{
    nMetaTag* root = new nMetaTag(prefix);
    for (int i = 0; i < count; ++i)
    {
        const std::string index = std::to_string(i);
        EXPECT_NE(root->AddChild((prefix + index).c_str(), ("v" + index).c_str()), nullptr);
    }
    return root;
}

void ExpectTree(const nMetaTag& root, const char* prefix, int count, std::set<const void*>& nodes)
{
    int i = 0;
    for (auto* node = root.GetChildren().GetHead(); node; node = node->next, ++i)
    {
        EXPECT_TRUE(nodes.insert(node).second);
        EXPECT_EQ(std::string(node->value->GetName().GetText()), prefix + std::to_string(i));
        EXPECT_EQ(std::string(node->value->GetValue().GetText()), "v" + std::to_string(i));
    }
    EXPECT_EQ(i, count);
}

// A tag made by new shares its memory with the first list node made for
// it. Whichever of the two goes first, the other must stay intact until it
// goes too, and lists holding a tag more than once, tags moved between
// lists and tags that live on the stack must all keep working.
TEST(NmlTagMemory, TagsAndTheirListNodesGoInEitherOrder)
{
    enum class Order
    {
        TagFirst,
        NodeFirst,
        MovedThenTagFirst,
    };
    for (Order order : {Order::TagFirst, Order::NodeFirst, Order::MovedThenTagFirst})
    {
        SCOPED_TRACE(int(order));
        nList<nMetaTag*> first, second;
        nMetaTag* tag = new nMetaTag("T", 7);
        nMetaTag stackTag("S");
        ASSERT_NE(first.InsertAfter(&stackTag, nullptr), nullptr);
        ASSERT_NE(first.InsertAfter(tag, nullptr), nullptr);
        ASSERT_NE(first.InsertAfter(tag, nullptr), nullptr); // the same tag twice
        ASSERT_NE(second.InsertAfter(tag, nullptr), nullptr);
        if (order == Order::MovedThenTagFirst)
        {
            // Out of the first list and into a third: its node is made again.
            first.RemoveNode(first.GetHead()->next);
            nList<nMetaTag*> third;
            ASSERT_NE(third.InsertAfter(tag, nullptr), nullptr);
            delete tag;
            third.RemoveNode(third.GetHead());
        }
        else if (order == Order::TagFirst)
        {
            const auto* node = first.GetHead()->next;
            delete tag;
            // New tags, each linked into a list, must not take the memory
            // of nodes still linked.
            std::vector<nMetaTag*> fresh = MakeTags(3000, "n");
            nList<nMetaTag*> holder;
            for (nMetaTag* t : fresh)
                ASSERT_NE(holder.InsertAfter(t, nullptr), nullptr);
            EXPECT_EQ(first.GetCount(), 3u);
            EXPECT_EQ(first.GetHead()->next, node);
            EXPECT_EQ(node->value, tag);
            EXPECT_EQ(node->prev, first.GetHead());
            EXPECT_EQ(node->next, first.GetTail());
            ExpectDistinctAndIntact(fresh, "n");
            for (nMetaTag* t : fresh)
                delete t;
        }
        else
        {
            while (first.GetCount() > 1)
                first.RemoveNode(first.GetTail());
            second.RemoveNode(second.GetHead());
            EXPECT_TRUE(tag->HasName("T"));
            int value = 0;
            EXPECT_TRUE(tag->GetValue().GetInt(value));
            EXPECT_EQ(value, 7);
            delete tag;
        }
        // What is left of the lists is freed with them.
        EXPECT_EQ(first.GetHead()->value, &stackTag);
    }
}

TEST(NmlTagMemory, ChildListsAndShortTextsCrossThreads)
{
    nMetaTag* first = nullptr;
    std::thread maker([&] { first = MakeTree("f", 3000); });
    maker.join();
    std::set<const void*> nodes;
    ExpectTree(*first, "f", 3000, nodes);
    std::thread freer([&] { delete first; });
    freer.join();

    nMetaTag* a = nullptr;
    nMetaTag* b = nullptr;
    std::thread one([&] { a = MakeTree("a", 5000); });
    std::thread two([&] { b = MakeTree("b", 5000); });
    one.join();
    two.join();
    nMetaTag* c = MakeTree("c", 5000);
    nodes.clear();
    ExpectTree(*a, "a", 5000, nodes);
    ExpectTree(*b, "b", 5000, nodes);
    ExpectTree(*c, "c", 5000, nodes);
    delete a;
    delete c;
    std::thread last([&] { delete b; });
    last.join();
}

} // namespace
