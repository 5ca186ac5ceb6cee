#include <gtest/gtest.h>

#include <vector>

#include "core/nSharedPtr.h"
#include "scene/nGroup.h"
#include "scene/nIRenderableSet.h"
#include "scene/nMObject.h"
#include "scene/nScene.h"

namespace {

constexpr int kItems = 3000;
constexpr int kSkinned = 30;
constexpr uint32_t kBones = 8;

// Many objects in overlapping groups (members listed twice), the last ones
// skinned to bones among the first (shared between skins), so removals must
// keep every group, skin and culling list right wherever they fall.
struct BigScene
{
    BigScene() : scene(new nScene(nullptr))
    {
        for (int i = 0; i < kItems; ++i)
        {
            nMObject* object = new nMObject();
            items.emplace_back(object);
            scene->AddItem(object, false);
        }
        all = scene->AddGroup(new nGroup("all"));
        even = scene->AddGroup(new nGroup("even"));
        keepAll = all;
        keepEven = even;
        for (int i = 0; i < kItems; ++i)
        {
            all->AddItem(items[i]);
            if (i % 2 == 0)
            {
                even->AddItem(items[i]);
                even->AddItem(items[i]);
            }
        }
        for (int s = 0; s < kSkinned; ++s)
        {
            EXPECT_TRUE(Skinned(s)->AllocateSkin(kBones));
            for (uint32_t b = 0; b < kBones; ++b)
                EXPECT_TRUE(Skinned(s)->SetSkinBone(b, items[BoneOf(s, b)]->GetItem()));
        }
    }

    nMObject* Skinned(int skin) const { return items[kItems - kSkinned + skin].Get(); }
    static int BoneOf(int skin, uint32_t bone) { return (skin * 7 + int(bone) * 13) % 500; }

    bool Gone(int i) const { return items[i]->GetScene() == nullptr; }

    // Every list names exactly the items still in the scene, in their order.
    void ExpectConsistent() const
    {
        std::vector<nMItem*> expectAll, expectEven;
        std::vector<nRenderable*> expectDrawn;
        for (int i = 0; i < kItems; ++i)
        {
            if (Gone(i))
                continue;
            expectAll.push_back(items[i].Get());
            expectDrawn.push_back(items[i]->GetRenderable());
            if (i % 2 == 0)
            {
                expectEven.push_back(items[i].Get());
                expectEven.push_back(items[i].Get());
            }
        }
        auto members = [](const nGroup* group) {
            std::vector<nMItem*> out;
            for (auto* node = group->GetMembers().GetHead(); node; node = node->next)
                out.push_back(node->value);
            return out;
        };
        EXPECT_EQ(members(all), expectAll);
        EXPECT_EQ(members(even), expectEven);
        auto* drawn = dynamic_cast<nRenderableList*>(scene->GetDynamicCulling());
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->GetRenderables(), expectDrawn);
        for (int i = 0; i < kItems; i += 97)
        {
            EXPECT_EQ(all->IsMember(items[i]), !Gone(i)) << i;
            EXPECT_EQ(drawn->Contains(items[i]->GetRenderable()), !Gone(i)) << i;
        }
        // The skins of the objects still there (a skin that left keeps what
        // it had).
        for (int s = 0; s < kSkinned; ++s)
        {
            if (Skinned(s)->GetScene() == nullptr)
                continue;
            for (uint32_t b = 0; b < kBones; ++b)
            {
                const int bone = BoneOf(s, b);
                EXPECT_EQ(Skinned(s)->GetSkin()->bones[b], Gone(bone) ? nullptr : items[bone]->GetItem())
                    << "skin " << s << " bone " << b;
            }
        }
    }

    nSharedPtr<nScene> scene;
    std::vector<nSharedPtr<nMObject>> items;
    nGroup* all = nullptr;
    nGroup* even = nullptr;
    // The groups outlive the scene in the last checks.
    nSharedPtr<nGroup> keepAll;
    nSharedPtr<nGroup> keepEven;
};

TEST(SceneTeardown, ScatteredRemovalsKeepGroupsSkinsAndCullingRight)
{
    BigScene big;
    big.ExpectConsistent();
    // Every third item from the back (some skinned objects among them), then
    // every fourth among the bones: holes everywhere in every list.
    for (int i = kItems - 1; i >= 0; i -= 3)
        big.scene->DeleteItem(big.items[i]);
    big.ExpectConsistent();
    for (int i = 1; i < 600; i += 4)
        big.scene->DeleteItem(big.items[i]);
    big.ExpectConsistent();

    // A member listed twice goes entry by entry; adding after removals
    // appends behind the rest.
    big.even->RemoveItem(big.items[0]);
    EXPECT_TRUE(big.even->IsMember(big.items[0]));
    EXPECT_EQ(big.even->GetMembers().GetHead()->value, big.items[0].Get());
    EXPECT_NE(big.even->GetMembers().GetHead()->next->value, big.items[0].Get());
    big.even->RemoveItem(big.items[0]);
    EXPECT_FALSE(big.even->IsMember(big.items[0]));
    big.even->AddItem(big.items[0]);
    EXPECT_EQ(big.even->GetMembers().GetTail()->value, big.items[0].Get());
    big.even->RemoveAllOf(big.items[0]);
    EXPECT_FALSE(big.even->IsMember(big.items[0]));
    big.even->AddItem(big.items[0]);
    big.even->AddItem(big.items[0]);
}

TEST(SceneTeardown, DeletingTheContentEmptiesEveryGroupAndSkin)
{
    BigScene big;
    big.scene->DeleteItem(big.items[kItems / 2]);
    big.scene->DeleteContent(true);
    EXPECT_EQ(big.scene->GetItemCount(), 0u);
    EXPECT_TRUE(big.all->GetMembers().IsEmpty());
    EXPECT_TRUE(big.even->GetMembers().IsEmpty());
    // The bones went before the objects they skin.
    for (int s = 0; s < kSkinned; ++s)
    {
        for (uint32_t b = 0; b < kBones; ++b)
            EXPECT_EQ(big.Skinned(s)->GetSkin()->bones[b], nullptr);
    }
    auto* drawn = dynamic_cast<nRenderableList*>(big.scene->GetDynamicCulling());
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->GetRenderables().empty());

    // The emptied scene takes items again, one skinned before it came, and
    // they leave cleanly too.
    nSharedPtr<nMObject> again(new nMObject());
    ASSERT_TRUE(again->AllocateSkin(1));
    ASSERT_TRUE(again->SetSkinBone(0, big.items[1]->GetItem()));
    big.scene->AddItem(again, false);
    big.all->AddItem(again);
    EXPECT_TRUE(big.all->IsMember(again));
    big.scene->AddItem(big.items[1], false);
    big.scene->DeleteItem(big.items[1]);
    EXPECT_EQ(again->GetSkin()->bones[0], nullptr);
    big.scene = nullptr;
    EXPECT_EQ(again->GetScene(), nullptr);
    EXPECT_TRUE(big.all->GetMembers().IsEmpty());
}

} // namespace
