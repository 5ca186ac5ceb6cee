#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PhysicsTestSupport.h"
#include "physics/nBulletContactList.h"

namespace {

// Walks the contacts after every sub-step as the scene does, writing one
// line per sub-step: the pairs seen, A before B.
class ContactWalker : public nIPhysicWorld
{
public:
    explicit ContactWalker(nPhysicWorld& world) : m_world(world) {}

    void OnStep(float, bool before) override
    {
        if (before)
            return;
        std::string line;
        for (uint32_t i = 0; i < m_world.GetContactCount(); ++i)
        {
            nPhysicContact contact;
            contact.pointCount = -1;
            if (!m_world.GetContact(i, contact))
                continue;
            line += Name(contact.itemA) + ">" + Name(contact.itemB) + " ";
            lastContact = contact;
            if (onContact)
                onContact(contact);
        }
        steps.push_back(line);
    }

    std::string Name(nPhysicItem* item) const
    {
        for (const auto& [body, name] : names)
            if (body == item)
                return name;
        return "?";
    }

    std::vector<std::pair<nPhysicItem*, std::string>> names;
    std::vector<std::string> steps;
    nPhysicContact lastContact;
    std::function<void(const nPhysicContact&)> onContact;

private:
    nPhysicWorld& m_world;
};

TEST(BulletContact, TouchingSubStepsReportTheirPairsUntilSeparation)
{
    PhysicsScene scene;
    auto ground = scene.AddGround(0.5f, 0.0f);
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1)).restitution = 0.0f;
    auto box = scene.Add(desc, At(0, 0.6f, 0));
    ContactWalker walker(scene.world);
    walker.names = {{ground->body.Get(), "ground"}, {box->body.Get(), "box"}};
    scene.world.tickListener = &walker;

    // Falling 0.1 m takes several sub-steps: nothing until the first touch,
    // then the pair in every sub-step while the box rests.
    scene.Run(20);
    ASSERT_EQ(walker.steps.size(), 20u);
    size_t first = 0;
    while (first < walker.steps.size() && walker.steps[first].empty())
        ++first;
    EXPECT_GE(first, 2u);
    EXPECT_LE(first, 10u);
    for (size_t i = first; i < walker.steps.size(); ++i)
        EXPECT_FALSE(walker.steps[i].empty()) << i;
    // One frame of three sub-steps once resting: three reports.
    scene.Run(60);
    walker.steps.clear();
    scene.world.Step(3.0f / 60.0f);
    ASSERT_EQ(walker.steps.size(), 3u);
    for (const std::string& line : walker.steps)
        EXPECT_TRUE(line == "ground>box " || line == "box>ground ") << line;
    const nPhysicContact& contact = walker.lastContact;
    EXPECT_GE(contact.pointCount, 1);
    EXPECT_LE(contact.pointCount, nPhysicContact::kMaxPoints);
    for (int i = 0; i < contact.pointCount; ++i)
    {
        EXPECT_NEAR(std::fabs(contact.normals[i].y), 1.0f, 1e-3f);
        EXPECT_NEAR(contact.positions[i].y, 0.0f, 0.05f);
        EXPECT_EQ(contact.positions[i].w, 1.0f);
    }

    // Lifted away and held there: no pair after the next sub-step.
    box->body->SetGravity(nVector(0, 0, 0));
    box->body->SetTransform(At(0, 20, 0));
    box->body->Reset();
    walker.steps.clear();
    scene.Run(2);
    ASSERT_EQ(walker.steps.size(), 2u);
    EXPECT_EQ(walker.steps[1], "");
    EXPECT_EQ(scene.world.GetContactCount(), 0u);
}

TEST(BulletContact, OutOfRangeIndexLeavesTheRecordAlone)
{
    PhysicsScene scene;
    nPhysicContact contact;
    contact.pointCount = 7;
    EXPECT_FALSE(scene.world.GetContact(0, contact));
    EXPECT_EQ(contact.pointCount, 7);
}

// Many boxes resting on a ground, each touching it: a callback destroying
// and deleting bodies, or building new ones, during the walk.
TEST(BulletContact, CallbacksMayDestroyAndCreateBodiesDuringTheWalk)
{
    PhysicsScene scene;
    auto ground = scene.AddGround();
    std::vector<nSharedPtr<TestOwner>> boxes;
    for (int i = 0; i < 6; ++i)
    {
        nPhysicItemDesc desc;
        AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
        boxes.push_back(scene.Add(desc, At(float(i) * 2.0f, 0.5f, 0)));
    }
    scene.owners.clear(); // the test holds the boxes alone
    scene.Run(5);
    ASSERT_GE(scene.world.GetContactCount(), 6u);

    ContactWalker walker(scene.world);
    int calls = 0;
    walker.onContact = [&](const nPhysicContact& contact) {
        ++calls;
        // Destroy the other box of the pair and let go of its item: the
        // snapshot keeps the body until the walk is over.
        for (auto it = boxes.begin(); it != boxes.end(); ++it)
        {
            if ((*it)->body.Get() == contact.itemA || (*it)->body.Get() == contact.itemB)
            {
                (*it)->body->Destroy();
                boxes.erase(it);
                break;
            }
        }
        nPhysicItemDesc desc;
        AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
        scene.Add(desc, At(float(calls) * 3.0f, 30, 0));
    };
    scene.world.tickListener = &walker;
    scene.world.Step(1.0f / 60.0f);
    // Each contact destroyed one box; the pairs of destroyed boxes were skipped.
    EXPECT_EQ(calls, 6);
    EXPECT_TRUE(boxes.empty());
    scene.world.tickListener = nullptr;
    scene.Run(3);
    EXPECT_EQ(scene.world.GetContactCount(), 0u);
}

TEST(BulletContact, ABodyDeletedAfterTheStepDropsOutOfTheSnapshot)
{
    PhysicsScene scene;
    scene.AddGround();
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    // A body its creator owns outright (never shared): deleting it must not
    // leave the world's snapshot pointing at it.
    auto* body = static_cast<nBulletPhysicItem*>(scene.world.CreateItem());
    ASSERT_TRUE(body->Create(desc, &scene.world));
    body->SetTransform(At(0, 0.5f, 0));
    scene.Run(3);
    ASSERT_EQ(scene.world.GetContactCount(), 1u);
    delete body;
    nPhysicContact contact;
    EXPECT_FALSE(scene.world.GetContact(0, contact));
    scene.Run(1);
    EXPECT_EQ(scene.world.GetContactCount(), 0u);
}

// A body may be named by records made while its creator owned it outright
// (counted on it, cleared when it goes) and by records made once it was
// shared (holding it, never counted). Its going clears and counts down the
// first kind only: the held records keep naming it, and its count ends at 0.
TEST(BulletContact, AGoingBodyCountsDownOnlyTheRecordsThatDoNotHoldIt)
{
    struct Case
    {
        uint32_t unheld;
        uint32_t held;
    };
    const Case cases[] = {{1, 0}, {0, 2}, {1, 1}, {2, 3}};
    PhysicsScene scene;
    nPhysicItemDesc desc;
    AddShape(Dynamic(desc), nPhysicShapeType::Box, nVector(1, 1, 1));
    auto other = scene.Add(desc, At(5, 0.5f, 0));
    nBulletPhysicItem* otherBody = PhysicsScene::Body(other);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.unheld << " unheld, " << c.held << " held");
        auto* body = static_cast<nBulletPhysicItem*>(scene.world.CreateItem());
        ASSERT_TRUE(body->Create(desc, &scene.world));
        nBulletContactList records;
        for (uint32_t i = 0; i < c.unheld; ++i)
            records.Add(body, otherBody);
        nSharedPtr<nBulletPhysicItem> shared(body);
        for (uint32_t i = 0; i < c.held; ++i)
            records.Add(otherBody, body);
        EXPECT_EQ(body->GetUnheldContactCount(), c.unheld);
        EXPECT_EQ(body->GetRefCount(), int32_t(1 + c.held));

        records.Forget(body);
        EXPECT_EQ(body->GetUnheldContactCount(), 0u);
        EXPECT_EQ(otherBody->GetUnheldContactCount(), 0u);
        ASSERT_EQ(records.GetCount(), c.unheld + c.held);
        for (uint32_t i = 0; i < records.GetCount(); ++i)
        {
            nPhysicContact contact;
            EXPECT_EQ(records.Get(i, contact), i >= c.unheld) << "record " << i;
        }
        records.Release();
        EXPECT_EQ(body->GetUnheldContactCount(), 0u);
        EXPECT_EQ(body->GetRefCount(), 1);
    }
}

} // namespace
