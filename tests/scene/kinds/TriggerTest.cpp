/*
 * Tests trigger volumes in a live nScene. It covers which movers count as inside a trigger's box,
 * the per-frame enter, stay and exit events UpdateTriggers raises, raytracing past flat triggers,
 * inactive items, handlers that change the scene mid-pass and the order of a trigger's records. A
 * randomised run is checked against a brute-force box test. TriggerStage owns a scene and one
 * journal that triggers and movers write their event lines to. Step clears the journal, runs one
 * trigger test and returns what it raised.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../SceneFakes.h"
#include "scene/nMObject.h"
#include "scene/nMTrigger.h"
#include "scene/nScene.h"

namespace {

using scenetest::Journal;
using scenetest::RecordingEvent;

// A scene of real kinds; every item writes its events to one journal.
struct TriggerStage
{
    TriggerStage()
    {
        scene = new nScene(nullptr);
        // The stage holds its own reference, so the scene lives until the destructor releases it.
        scene->AddRef();
    }
    ~TriggerStage() { nSharedObject::Release(scene); }

    nMTrigger* AddTrigger(const char* name, const nVector& position, const nVector& scale)
    {
        nMTrigger* trigger = new nMTrigger();
        trigger->SetName(name);
        // Triggers and movers write to the same journal, so lines from both sides interleave in
        // the order they are raised.
        trigger->SetEvent(new RecordingEvent(journal, nullptr));
        trigger->GetItem()->SetPosition(position);
        trigger->GetItem()->SetScale(scale);
        scene->AddItem(trigger, false);
        return trigger;
    }
    nMObject* AddMover(const char* name)
    {
        nMObject* item = new nMObject();
        item->SetName(name);
        item->SetEvent(new RecordingEvent(journal, nullptr));
        item->nMItem::SetFlags(nMItem::ItemFlagTriggerDetected);
        scene->AddItem(item, false);
        return item;
    }
    // The trigger lines of one trigger test.
    Journal Step()
    {
        // Cleared first, so the returned copy holds only this update's lines.
        journal.clear();
        scene->UpdateTriggers();
        return journal;
    }

    Journal journal;
    nScene* scene;
};

// The trigger is 4 wide in x, so its half-width is 2. At -1.9, 0 and 1.9 the mover is strictly
// inside, and all three enter lines repeat each frame, not only the first. At 2.0 it lies on the
// face and counts as outside, so the exits are raised; 5.0 raises nothing more.
TEST(Triggers, EnteringThreeFramesExitsOnTheFourth)
{
    TriggerStage s;
    s.AddTrigger("t", nVector(0, 0, 0), nVector(4, 2, 2));
    nMObject* m = s.AddMover("m");
    Journal all;
    for (float x : {-1.9f, 0.0f, 1.9f, 2.0f, 5.0f})
    {
        m->GetItem()->SetPosition(nVector(x, 0, 0));
        for (const std::string& line : s.Step())
            all.push_back(line);
    }
    Journal expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), {"OnTrigger t m", "OnEnterTrigger t m", "OnItemEnter m t"});
    expected.insert(expected.end(), {"OnExitTrigger t m", "OnItemExit m t"});
    EXPECT_EQ(all, expected);
}

// Inside means strictly inside the unit box scaled per axis: a point on a face, e.g. 0.5 at scale
// 1, is outside while 0.4999 is inside. A zero, NaN or infinite scale on any axis holds nothing,
// not even the centre.
TEST(Triggers, InsideTestTable)
{
    const struct
    {
        const char* name;
        nVector scale;
        nVector point;
        bool inside;
    } table[] = {
        {"centre", nVector(1, 1, 1), nVector(0, 0, 0), true},
        {"on a face", nVector(1, 1, 1), nVector(0.5f, 0, 0), false},
        {"just inside a face", nVector(1, 1, 1), nVector(0.4999f, 0, 0), true},
        {"scaled along x", nVector(4, 2, 2), nVector(1.99f, 0.9f, -0.9f), true},
        {"scaled, beyond y", nVector(4, 2, 2), nVector(0, 1.01f, 0), false},
        {"flat in y, above", nVector(1, 0, 1), nVector(0, 5, 0), false},
        {"flat in y, on its plane", nVector(1, 0, 1), nVector(0, 0, 0), false},
        {"flat in z, far", nVector(1, 1, 0), nVector(0, 0, -100), false},
        {"NaN scale", nVector(std::nanf(""), 1, 1), nVector(0, 0, 0), false},
        {"infinite scale", nVector(INFINITY, 1, 1), nVector(0, 0, 0), false},
    };
    for (const auto& row : table)
    {
        nMTrigger trigger;
        trigger.GetItem()->SetScale(row.scale);
        // The trigger's item stays at the origin unrotated, so only its scale matters.
        EXPECT_EQ(trigger.GetTrigger()->IsPointInside(row.point), row.inside) << row.name;
    }
}

TEST(Triggers, FlatTriggerIsSkippedByRaytracing)
{
    TriggerStage s;
    s.AddTrigger("flat", nVector(0, 0, 0), nVector(1, 0, 1));
    // The ray runs straight down through the flat trigger's plane yet hits nothing; the same kind
    // of ray over a unit trigger at z 3 returns it.
    EXPECT_EQ(s.scene->RaytraceTriggers(nVector(0, 5, 0), nVector(0, -1, 0), 10.0f), nullptr);
    nMTrigger* solid = s.AddTrigger("solid", nVector(0, 0, 3), nVector(1, 1, 1));
    EXPECT_EQ(s.scene->RaytraceTriggers(nVector(0, 5, 3), nVector(0, -1, 0), 10.0f), solid);
}

TEST(Triggers, DeactivationAndInactiveTriggers)
{
    TriggerStage s;
    nMTrigger* t = s.AddTrigger("t", nVector(0, 0, 0), nVector(1, 1, 1));
    nMObject* m = s.AddMover("m");
    s.Step();
    ASSERT_TRUE(t->GetTrigger()->Holds(m->GetItem()));
    // An inactive trigger keeps its records and raises nothing.
    s.scene->SetItemActiveNow(t, false);
    m->GetItem()->SetPosition(nVector(9, 0, 0));
    EXPECT_TRUE(s.Step().empty());
    EXPECT_TRUE(t->GetTrigger()->Holds(m->GetItem()));
    s.scene->SetItemActiveNow(t, true);
    // Reactivated, t finds m gone and raises the exit it held back.
    EXPECT_EQ(s.Step(), (Journal{"OnExitTrigger t m", "OnItemExit m t"}));
    // A deactivated item inside leaves on the next test.
    m->GetItem()->SetPosition(nVector(0, 0, 0));
    s.Step();
    s.scene->SetItemActiveNow(m, false);
    // Other lines may come too, so only the exit is looked for.
    const Journal lines = s.Step();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OnExitTrigger t m"), lines.end());
    EXPECT_FALSE(t->GetTrigger()->Holds(m->GetItem()));
}

// a's OnTrigger handler on t moves b out, deletes c and deactivates d, flushing so that takes
// effect at once. b, c and d were added after a, so the same pass must see their new state.
TEST(Triggers, HandlersActingOnLaterItemsAreSeenByTheSamePass)
{
    // Outlives the scene: its items' events still run as it goes.
    std::map<std::string, std::function<void(nMItem*)>> hooks;
    TriggerStage s;
    s.AddTrigger("t", nVector(0, 0, 0), nVector(4, 4, 4));
    nMTrigger* far = s.AddTrigger("far", nVector(9, 0, 0), nVector(2, 2, 2));
    nMObject* a = s.AddMover("a");
    a->SetEvent(new RecordingEvent(s.journal, &hooks));
    // b and c have no handlers: only a's can change the scene.
    nMObject* b = s.AddMover("b");
    b->SetEvent(nullptr);
    nMObject* c = s.AddMover("c");
    c->SetEvent(nullptr);
    nMObject* d = s.AddMover("d");
    d->SetEvent(nullptr);
    b->GetItem()->SetPosition(nVector(1, 0, 0));
    c->GetItem()->SetPosition(nVector(-1, 0, 0));
    d->GetItem()->SetPosition(nVector(0, 1, 0));
    // Keeps c alive after DeleteItem, so its item can still be queried.
    nSharedPtr<nMObject> keepC(c);
    hooks["OnTrigger t a"] = [&](nMItem*) {
        b->GetItem()->SetPosition(nVector(9, 0, 0));
        s.scene->DeleteItem(c);
        s.scene->SetItemActive(d, false, false);
        s.scene->FlushActivationQueues();
    };
    s.Step();
    // t was added first, so it heads the scene's trigger list.
    nTrigger* volume = s.scene->GetTriggers().GetHead()->value->GetTrigger();
    EXPECT_TRUE(volume->Holds(a->GetItem()));
    // Moved out before its turn, deleted, deactivated: none is inside t.
    EXPECT_FALSE(volume->Holds(b->GetItem()));
    EXPECT_FALSE(volume->Holds(keepC->GetItem()));
    EXPECT_FALSE(volume->Holds(d->GetItem()));
    // The next trigger sees b where the handler put it.
    EXPECT_TRUE(far->GetTrigger()->Holds(b->GetItem()));
}

// The records keep the entering order (exits are raised in it) through
// entries and exits in any order; each item has one record.
TEST(Triggers, RecordsKeepTheirEnteringOrder)
{
    nTrigger trigger;
    std::vector<nItem> items(6);
    // Writes each record as a letter by its index, a for items[0].
    auto order = [&trigger, &items]() {
        std::string text;
        for (const nTrigger::ItemInTrigger& record : trigger.GetRecords())
            text += char('a' + (record.item - items.data()));
        return text;
    };
    for (int i : {3, 0, 5, 1, 4})
        trigger.ItemInside(&items[size_t(i)]);
    // Re-entering a held item adds no second record and keeps its place.
    trigger.ItemInside(&items[0]);
    EXPECT_EQ(order(), "dafbe");
    trigger.ItemOutside(&items[5]);
    trigger.ItemOutside(&items[2]); // never inside
    EXPECT_EQ(order(), "dabe");
    // After ClearSeen, only items 4, 3 and 2 are seen again, so GetUnseen lists the held records
    // not seen since, a and b, in record order.
    trigger.ClearSeen();
    for (int i : {4, 3, 2})
        trigger.ItemInside(&items[size_t(i)]);
    std::vector<nItem*> unseen;
    trigger.GetUnseen(unseen);
    EXPECT_EQ(unseen, (std::vector<nItem*>{&items[0], &items[1]}));
    trigger.ItemOutside(&items[0]);
    // a is gone, and c, newly entered, sits at the back.
    EXPECT_EQ(order(), "dbec");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(trigger.Holds(&items[size_t(i)]), i >= 1 && i <= 4) << i;
    for (int i : {1, 4, 3, 2})
        trigger.ItemOutside(&items[size_t(i)]);
    EXPECT_TRUE(trigger.GetRecords().empty());
    EXPECT_FALSE(trigger.Holds(&items[3]));
}

// Counts enters and exits per (item, trigger) for the reference check.
class CountingEvent : public nIItemEvent
{
public:
    // Stores tuples of 0 for enter or 1 for exit, item uid and trigger uid in a set, so repeated
    // enters within a frame collapse to one.
    explicit CountingEvent(std::set<std::tuple<int, int, int>>& events) : m_events(events) {}
    void OnEnterTrigger(nMItem* item, nMItem* trigger) override { m_events.insert({0, item->GetUid(), trigger->GetUid()}); }
    void OnExitTrigger(nMItem* item, nMItem* trigger) override { m_events.insert({1, item->GetUid(), trigger->GetUid()}); }

private:
    std::set<std::tuple<int, int, int>>& m_events;
};

// 1000 movers random-walk through 20 triggers of random size, each turned about Y, for 100 frames.
// Each frame every item's held records must match a brute-force inside test. Counted items must
// raise an enter for each pair inside now and an exit for each pair inside last frame but not now.
TEST(Triggers, ManyItemsRaiseExactlyTheBruteForceEvents)
{
    constexpr int kItems = 1000, kTriggers = 20, kFrames = 100;
    // A fixed seed, so every run walks the same path.
    std::mt19937 random(20261212);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f), size(0.5f, 12.0f), turn(-3.0f, 3.0f),
        step(-1.5f, 1.5f);
    TriggerStage s;
    std::set<std::tuple<int, int, int>> events;
    struct Box
    {
        nVector position, scale;
        float yaw;
        int uid;
    };
    std::vector<Box> boxes;
    std::map<int, nMTrigger*> uidTrigger;
    std::set<int> counted;
    for (int t = 0; t < kTriggers; ++t)
    {
        // Every fifth trigger is flat on one axis and holds nothing.
        const nVector scale(size(random), t % 5 == 4 ? 0.0f : size(random), size(random));
        nMTrigger* trigger = s.AddTrigger("t", nVector(place(random), place(random), place(random)), scale);
        const float yaw = turn(random);
        trigger->GetItem()->SetRotation(nVector(0.0f, yaw, 0.0f));
        boxes.push_back({trigger->GetItem()->GetPosition(), scale, yaw, trigger->GetUid()});
        uidTrigger[trigger->GetUid()] = trigger;
    }
    std::vector<nMObject*> movers;
    for (int i = 0; i < kItems; ++i)
    {
        nMObject* m = s.AddMover("m");
        // Every other item has no handlers: the test may skip its calls.
        if (i % 2)
        {
            // Only odd-numbered items count events; even ones get no handler.
            m->SetEvent(new CountingEvent(events));
            counted.insert(m->GetUid());
        }
        else
            m->SetEvent(nullptr);
        m->GetItem()->SetPosition(nVector(place(random), place(random), place(random)));
        movers.push_back(m);
    }
    // The reference: a point in a box turned about Y, strictly inside.
    auto inside = [](const Box& b, const nVector& p) {
        // Written as a negated all-positive test, so a NaN scale also fails.
        if (!(b.scale.x > 0.0f && b.scale.y > 0.0f && b.scale.z > 0.0f))
            return false;
        const float dx = p.x - b.position.x, dy = p.y - b.position.y, dz = p.z - b.position.z;
        const float c = std::cos(b.yaw), sn = std::sin(b.yaw);
        // Turns the offset into the box's frame by the inverse yaw and divides by scale, making
        // the box a unit cube at zero; e.g. with yaw 0, a scale of 4 and dx 1.9, lx is 0.475,
        // which is inside.
        const float lx = (c * dx - sn * dz) / b.scale.x;
        const float ly = dy / b.scale.y;
        const float lz = (sn * dx + c * dz) / b.scale.z;
        return std::fabs(lx) < 0.5f && std::fabs(ly) < 0.5f && std::fabs(lz) < 0.5f;
    };
    std::set<std::pair<int, int>> was;
    int totalEnters = 0, totalExits = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        for (nMObject* m : movers)
        {
            const nVector p = m->GetItem()->GetPosition();
            m->GetItem()->SetPosition(nVector(p.x + step(random), p.y + step(random), p.z + step(random)));
        }
        events.clear();
        s.scene->UpdateTriggers();
        std::set<std::tuple<int, int, int>> expected;
        std::set<std::pair<int, int>> now;
        for (nMObject* m : movers)
        {
            const nVector p = m->GetItem()->GetPosition();
            for (const Box& b : boxes)
            {
                if (inside(b, p))
                    now.insert({m->GetUid(), b.uid});
            }
        }
        // Events of the counting items only; records of every item.
        std::set<std::pair<int, int>> held;
        for (nMObject* m : movers)
        {
            for (const Box& b : boxes)
            {
                if (uidTrigger[b.uid]->GetTrigger()->Holds(m->GetItem()))
                    held.insert({m->GetUid(), b.uid});
            }
        }
        // ASSERT stops the run at the first frame whose records differ.
        ASSERT_EQ(held, now) << "frame " << frame;
        for (const auto& pair : now)
        {
            if (counted.count(pair.first))
                expected.insert({0, pair.first, pair.second});
        }
        for (const auto& pair : was)
        {
            // An exit is expected for a pair that was inside last frame and is not now.
            if (!now.count(pair) && counted.count(pair.first))
                expected.insert({1, pair.first, pair.second});
        }
        ASSERT_EQ(events, expected) << "frame " << frame;
        for (const auto& e : expected)
            (std::get<0>(e) == 0 ? totalEnters : totalExits)++;
        // This frame's pairs become the next frame's reference for exits.
        was = now;
    }
    // The walk really crossed triggers both ways.
    EXPECT_GT(totalEnters, 1000);
    EXPECT_GT(totalExits, 100);
}

} // namespace
