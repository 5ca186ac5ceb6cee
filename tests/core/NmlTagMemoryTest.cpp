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

} // namespace
