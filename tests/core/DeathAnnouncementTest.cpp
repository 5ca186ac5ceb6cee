// Holders hear the deaths of the objects they marked through subscriptions
// of their own; what a listener does while a death is announced (dropping
// or adding subscribers, ending another marked object) must neither crash
// nor call a dropped one (run under asan to prove the first).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/nWatchedObject.h"

namespace {

class Named : public nWatchedObject
{
public:
    explicit Named(const char* name) : name(name) {}
    const char* name;
};

using Journal = std::vector<std::string>;

// A subscriber that writes "<its name> <the dead object's name>" and, the
// first time it hears anything, does its one action.
struct Listener
{
    Listener(const char* name, Journal& journal) : name(name), journal(journal) {}

    void Subscribe() { subscription.Subscribe(Hear, this); }

    static void Hear(void* context, const void* address)
    {
        Listener* self = static_cast<Listener*>(context);
        const Named* dead = static_cast<const Named*>(static_cast<const nWatchedObject*>(address));
        self->journal.push_back(std::string(self->name) + " " + dead->name);
        if (self->action)
            std::exchange(self->action, nullptr)();
    }

    const char* name;
    Journal& journal;
    std::function<void()> action;
    nDeathSubscription subscription;
};

} // namespace

TEST(DeathAnnouncement, ListenersMayChangeTheSubscribersWhileADeathIsAnnounced)
{
    struct Case
    {
        const char* name;
        // What b does on its first hearing, given a, b, c and a spare d.
        std::function<void(Listener& a, Listener& b, Listener& c, Listener& d)> action;
        Journal heard; // x dies, then y
    };
    const Case cases[] = {
        {"each in order, once", nullptr, {"a x", "b x", "c x", "a y", "b y", "c y"}},
        {"drops a later one", [](Listener&, Listener&, Listener& c, Listener&) { c.subscription.Drop(); },
         {"a x", "b x", "a y", "b y"}},
        {"drops itself", [](Listener&, Listener& b, Listener&, Listener&) { b.subscription.Drop(); },
         {"a x", "b x", "c x", "a y", "c y"}},
        {"drops an earlier one", [](Listener& a, Listener&, Listener&, Listener&) { a.subscription.Drop(); },
         {"a x", "b x", "c x", "b y", "c y"}},
        {"drops itself and comes back last",
         [](Listener&, Listener& b, Listener&, Listener&) {
             b.subscription.Drop();
             b.Subscribe();
         },
         {"a x", "b x", "c x", "a y", "c y", "b y"}},
        {"adds one, heard from the next death on", [](Listener&, Listener&, Listener&, Listener& d) { d.Subscribe(); },
         {"a x", "b x", "c x", "a y", "b y", "c y", "d y"}},
        {"ends another marked object, announced within",
         [](Listener&, Listener&, Listener&, Listener&) {
             Named z("z");
             z.MarkWatched();
         },
         {"a x", "b x", "a z", "b z", "c z", "c x", "a y", "b y", "c y"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Journal journal;
        Listener a("a", journal), b("b", journal), l("c", journal), d("d", journal);
        a.Subscribe();
        b.Subscribe();
        l.Subscribe();
        if (c.action)
            b.action = [&] { c.action(a, b, l, d); };
        {
            Named x("x");
            x.MarkWatched();
        }
        {
            Named y("y");
            y.MarkWatched();
        }
        EXPECT_EQ(journal, c.heard);
    }
}

TEST(DeathAnnouncement, OnlyMarkedObjectsAreAnnouncedAndOnlyToSubscribersLeft)
{
    Journal journal;
    auto gone = std::make_unique<Listener>("gone", journal);
    Listener kept("kept", journal);
    Listener dropped("dropped", journal);
    gone->Subscribe();
    kept.Subscribe();
    dropped.Subscribe();
    dropped.subscription.Drop();
    EXPECT_FALSE(dropped.subscription.IsSubscribed());
    gone.reset(); // its subscription goes with it
    {
        Named unmarked("unmarked");
        Named marked("marked");
        marked.MarkWatched();
        // A copy is a new object no one holds yet.
        Named copy(marked);
        copy.name = "copy";
    }
    // Subscribing again replaces the earlier subscription.
    kept.Subscribe();
    {
        Named again("again");
        again.MarkWatched();
    }
    EXPECT_EQ(journal, (Journal{"kept marked", "kept again"}));
}
