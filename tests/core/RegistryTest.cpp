/*
 * Exercises nRegistry's tree of colon-separated keys and its listener broadcast. SetKey creates
 * missing levels and tells listeners about a new value, recorded here as "2:<key>". GetTag,
 * GetFloat, GetBool and RemoveKey walk the same path. LoadKeys swaps in a whole document and sends
 * one "3". Recorder is the listener every test shares: it turns each message into a string, keeps
 * the sender, and can run an extra handler. The Broadcaster tests use that handler to remove or
 * add listeners, start a nested send, or delete the registry while a send is still running.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NmlTestSupport.h"
#include "core/nRegistry.h"

namespace {

// Listener that logs each message as "<message number>" or "<message number>:<text>" and then runs
// an optional per-test hook.
struct Recorder : nRegistryListener
{
    int OnRegistryMessage(nRegistryMessage message, nRegistry* sender, void* data) override
    {
        // When data is present it is read as an nString holding the key. LoadKeys sends no data,
        // so it shows up as the bare number "3".
        seen.push_back(std::to_string(int(message)) + (data ? ":" + std::string(static_cast<nString*>(data)->GetText()) : ""));
        lastSender = sender;
        // The hook runs after the record is pushed, so seen and lastSender are already updated
        // even if the hook deletes the registry, as DestroyedByItsOwnListener relies on.
        if (onMessage)
            onMessage();
        return 0;
    }
    std::vector<std::string> seen;
    nRegistry* lastSender = nullptr;
    std::function<void()> onMessage;
};

// The loop runs the same checks for the key with and without the trailing ";". Both forms must
// reach the same tag and announce the key without the ";".
TEST(Registry, SetKeyCreatesThePathAndAnnouncesIt)
{
    for (const char* key : {"ShadowMapping:PSSM:Split", "ShadowMapping:PSSM:Split;"})
    {
        nRegistry registry;
        Recorder recorder;
        registry.AddListener(&recorder);
        nVariant value;
        value.SetInt(4);
        nMetaTag* tag = registry.SetKey(key, &value);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(registry.GetTag("ShadowMapping:PSSM:Split;"), tag);
        // The value was stored as the int 4 and comes back from the float reader as 4.0.
        EXPECT_EQ(registry.GetFloat("ShadowMapping:PSSM:Split", 0.0f), 4.0f);
        EXPECT_EQ(recorder.seen, std::vector<std::string>{"2:ShadowMapping:PSSM:Split"});
        EXPECT_EQ(recorder.lastSender, &registry);
        // A null value makes the path silently.
        EXPECT_NE(registry.SetKey("Other:Key", nullptr), nullptr);
        // Still one record: a SetKey with no value sends nothing.
        EXPECT_EQ(recorder.seen.size(), 1u);
        // recorder was declared after registry and is destroyed first, so it leaves the listener
        // list before that happens.
        registry.RemoveListener(&recorder);
    }
}

TEST(Registry, KeysThroughValuesAndEmptyLevels)
{
    // Captures log output so the refusal message can be checked below.
    CapturedLog log;
    nRegistry registry;
    nVariant width;
    width.SetInt(640);
    registry.SetKey("Width", &width);
    nVariant x;
    x.SetInt(1);
    // Width already holds a value, so it cannot take a child. SetKey returns null and logs instead
    // of creating Width:X.
    EXPECT_EQ(registry.SetKey("Width:X", &x), nullptr);
    EXPECT_TRUE(log.Has("[!] Cannot add child to tag 'Width'"));
    // The failed call leaves Width's own value of 640 in place.
    EXPECT_EQ(registry.GetFloat("Width;", 0.0f), 640.0f);

    // "A::B" makes an empty-named level, reached again by the same key
    // through SetKey but not through the lookup, which skips repeated ":".
    nMetaTag* b = registry.SetKey("A::B", &x);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(registry.SetKey("A::B", nullptr), b);
    EXPECT_EQ(registry.GetTag("A::B;"), nullptr);
    // A still has exactly one child, the empty-named level, so the second SetKey on "A::B" reused
    // it and did not add another.
    EXPECT_EQ(registry.GetTag("A;")->GetChildren().GetCount(), 1u);
}

TEST(Registry, ReadersConvertNumbersAndFallBack)
{
    nRegistry registry;
    nVariant v;
    v.SetInt(3);
    registry.SetKey("I", &v);
    v.SetBool(true);
    registry.SetKey("B", &v);
    v.SetFloat(NAN);
    registry.SetKey("N", &v);
    v.SetString("x");
    registry.SetKey("S", &v);
    // The int 3 is read back as 3.0.
    EXPECT_EQ(registry.GetFloat("I", 0), 3.0f);
    // true is read as 1.0.
    EXPECT_EQ(registry.GetFloat("B", 0), 1.0f);
    // A string is not converted to a number, so the fallback 7 comes back.
    EXPECT_EQ(registry.GetFloat("S", 7), 7.0f);
    // A NaN float is read as true, not as the false fallback.
    EXPECT_EQ(registry.GetBool("N", false), true);
    EXPECT_EQ(registry.GetBool("Missing", true), true);
    // The fallback here is true, so this only shows that the string is never read as false.
    EXPECT_EQ(registry.GetBool("S", true), true);
}

TEST(Registry, RemoveKeySendsNothing)
{
    nRegistry registry;
    Recorder recorder;
    registry.AddListener(&recorder);
    // A null value builds all three levels, PostProcess, Dof and FStop, without any announcement.
    registry.SetKey("PostProcess:Dof:FStop", nullptr);
    EXPECT_FALSE(registry.RemoveKey("PostProcess:Nothing;"));
    // Removing Dof leaves its parent PostProcess in place.
    EXPECT_TRUE(registry.RemoveKey("PostProcess:Dof;"));
    EXPECT_EQ(registry.GetTag("PostProcess:Dof;"), nullptr);
    EXPECT_NE(registry.GetTag("PostProcess;"), nullptr);
    EXPECT_TRUE(registry.RemoveKey("PostProcess;"));
    // Removing the only root leaves the tree empty.
    EXPECT_EQ(registry.GetRoots().GetCount(), 0u);
    // Neither the silent creation nor any removal reached the listener.
    EXPECT_TRUE(recorder.seen.empty());
    registry.RemoveListener(&recorder);
}

// RemoveKey walks down as SetKey does: a tag that was given a value after
// its children were made still leads to them.
TEST(Registry, RemoveKeyReachesChildrenOfValueTags)
{
    nRegistry registry;
    nMetaTag* split = registry.SetKey("Shadow:Split", nullptr);
    ASSERT_NE(split, nullptr);
    nVariant four;
    four.SetFloat(4.0f);
    // A value can be given to a tag that already has children. This is the opposite order from
    // Width:X, which was refused.
    ASSERT_NE(registry.SetKey("Shadow", &four), nullptr);
    // The existing child is found again, not rebuilt.
    ASSERT_EQ(registry.SetKey("Shadow:Split", nullptr), split);
    EXPECT_TRUE(registry.RemoveKey("Shadow:Split;"));
    EXPECT_EQ(registry.GetTag("Shadow;")->GetChildren().GetCount(), 0u);
    // Removing the child leaves the parent's value alone.
    EXPECT_EQ(registry.GetFloat("Shadow", 0.0f), 4.0f);
    // A second removal of the same key finds nothing and returns false.
    EXPECT_FALSE(registry.RemoveKey("Shadow:Split;"));
}

TEST(Registry, LoadingADocumentIsOneBatch)
{
    MemoryFiles files;
    // The document is a series of <Name=value> entries. ShadowMapping holds a nested
    // <Enable=False>, which becomes ShadowMapping:Enable.
    files.files["engine.cfg"] = "<Version=1.0><Technique=\"Forward\"><ShadowMapping=<Enable=False>>";
    nRegistry registry;
    Recorder recorder;
    registry.AddListener(&recorder);
    nVariant v;
    v.SetInt(1);
    registry.SetKey("Old", &v);
    EXPECT_TRUE(registry.LoadKeys("engine.cfg"));
    EXPECT_EQ(registry.GetTag("Old;"), nullptr); // replaced
    EXPECT_FALSE(registry.GetBool("ShadowMapping:Enable", true));
    // The earlier SetKey gave "2:Old". The load itself produced one "3" and no record for each key
    // it created.
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"2:Old", "3"}));
    registry.RemoveListener(&recorder);
}

TEST(Broadcaster, ListenersLeavingDuringASend)
{
    // Each case: which listener removes which during the first send.
    struct
    {
        int remover;
        int removed;
        std::vector<int> firstSend;
    } cases[] = {
        {0, 0, {0, 1, 2}}, // itself
        {0, 1, {0, 2}},    // the one after it
        {1, 0, {0, 1, 2}}, // one already called
        {2, 2, {0, 1, 2}}, // the last one, itself
    };
    // Each case starts with a fresh registry and fresh listeners.
    for (const auto& c : cases)
    {
        nRegistry registry;
        std::vector<int> calls;
        Recorder listeners[3];
        for (int i = 0; i < 3; ++i)
        {
            // i is captured by value so each handler keeps its own index after the loop moves on.
            listeners[i].onMessage = [&, i] {
                calls.push_back(i);
                // Only the remover acts, and only once. It then swaps in a handler that just
                // records, so the second send removes nothing more.
                if (i == c.remover)
                {
                    registry.RemoveListener(&listeners[c.removed]);
                    listeners[i].onMessage = [&, i] { calls.push_back(i); };
                }
            };
            registry.AddListener(&listeners[i]);
        }
        registry.SendBatchComplete();
        // Removing a listener already passed, or the caller itself, does not change the walk:
        // {0,1,2}. Removing one not yet reached skips it: 0 removes 1, which gives {0,2}.
        EXPECT_EQ(calls, c.firstSend) << c.remover << " removes " << c.removed;
        // HasListener reports the removal at once, even though the entry is only swept once the
        // send ends.
        EXPECT_FALSE(registry.HasListener(&listeners[c.removed]));
        EXPECT_EQ(registry.GetListeners().GetCount(), 2u); // swept after the send
        calls.clear();
        registry.SendBatchComplete();
        // The second send reaches the two listeners that are left.
        EXPECT_EQ(calls.size(), 2u);
    }
}

TEST(Broadcaster, ListenersJoiningDuringASend)
{
    // A listener appended during a send is reached in that send unless the
    // walk had already passed the end (the appender was the last listener).
    struct
    {
        // Index of the listener that appends listener 3 during the first send.
        int appender;
        std::vector<int> firstSend;
    } cases[] = {
        {0, {0, 1, 2, 3}},
        {1, {0, 1, 2, 3}},
        {2, {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        nRegistry registry;
        std::vector<int> calls;
        Recorder listeners[4];
        // Every listener records its index by default. The appender's handler is replaced below.
        for (int i = 0; i < 4; ++i)
            listeners[i].onMessage = [&calls, i] { calls.push_back(i); };
        // Appends listener 3 once, then goes back to just recording so the second send does not
        // add it again.
        listeners[c.appender].onMessage = [&, i = c.appender] {
            calls.push_back(i);
            registry.AddListener(&listeners[3]);
            listeners[i].onMessage = [&calls, i] { calls.push_back(i); };
        };
        for (int i = 0; i < 3; ++i)
            registry.AddListener(&listeners[i]);
        registry.SendBatchComplete();
        // With appender 2, the walk is already at the end of the original three, so 3 is missed:
        // {0,1,2}. Appenders 0 and 1 still give {0,1,2,3}.
        EXPECT_EQ(calls, c.firstSend) << "appended by " << c.appender;
        calls.clear();
        registry.SendBatchComplete();
        // By the second send all four are registered and each is called once, in order.
        EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3})) << "appended by " << c.appender;
    }
}

// Handler of listener 0: records the call and, the first time only, starts
// an inner send.
std::function<void()> NestOnce(std::vector<int>& calls, bool& nested, std::function<void()> send)
{
    // calls and nested are captured by reference and send by value. nested is set before send() so
    // the inner send's call to listener 0 only records and does not recurse again.
    return [&calls, &nested, send] {
        calls.push_back(0);
        if (!nested)
        {
            nested = true;
            send();
        }
    };
}

TEST(Broadcaster, NestedSendsSweepOnlyWhenTheOutermostEnds)
{
    // Listener 0 starts an inner send; listener 1 leaves inside it. The
    // outer send still holds listener 1's entry as its next step, so the
    // entry must survive until the outer send is over.
    nRegistry registry;
    std::vector<int> calls;
    // Written by listener 2 on each call, so it ends with the count seen in the outer send.
    size_t countSeenByLast = 0;
    Recorder listeners[3];
    bool nested = false;
    listeners[0].onMessage = NestOnce(calls, nested, [&] { registry.SendBatchComplete(); });
    listeners[1].onMessage = [&] {
        calls.push_back(1);
        registry.RemoveListener(&listeners[1]);
    };
    listeners[2].onMessage = [&] {
        calls.push_back(2);
        countSeenByLast = registry.GetListeners().GetCount();
    };
    for (Recorder& listener : listeners)
        registry.AddListener(&listener);
    registry.SendBatchComplete();
    // Order traced: outer 0, inner 0, inner 1 (removes itself), inner 2, then the outer send skips
    // the removed 1 and calls 2.
    EXPECT_EQ(calls, (std::vector<int>{0, 0, 1, 2, 2}));
    EXPECT_EQ(countSeenByLast, 3u); // not swept while the outer send runs
    // Once the outer send has ended, the removed entry is swept and two are left.
    EXPECT_EQ(registry.GetListeners().GetCount(), 2u);
    EXPECT_FALSE(registry.HasListener(&listeners[1]));
}

TEST(Broadcaster, DestroyedDuringANestedSend)
{
    nRegistry* registry = new nRegistry();
    std::vector<int> calls;
    Recorder listeners[3];
    bool nested = false;
    listeners[0].onMessage = NestOnce(calls, nested, [&] { registry->SendBatchComplete(); });
    listeners[1].onMessage = [&] {
        calls.push_back(1);
        // Deletes the registry while both the inner and the outer send are on the stack. The
        // listener objects themselves outlive it.
        delete registry;
    };
    listeners[2].onMessage = [&] { calls.push_back(2); };
    for (Recorder& listener : listeners)
        registry->AddListener(&listener);
    registry->SendBatchComplete(); // neither send may touch the dead registry
    // After the delete, neither the inner nor the outer send calls listener 2.
    EXPECT_EQ(calls, (std::vector<int>{0, 0, 1}));
}

TEST(Broadcaster, DestroyedByItsOwnListener)
{
    nRegistry* registry = new nRegistry();
    Recorder first, second;
    int secondCalls = 0;
    // The first listener deletes the registry from inside the send, so second is never called.
    first.onMessage = [&] { delete registry; };
    second.onMessage = [&] { ++secondCalls; };
    registry->AddListener(&first);
    registry->AddListener(&second);
    registry->SendBatchComplete(); // must not touch the dead registry
    // Recorder pushed the message before running the hook, so the one record is kept.
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(secondCalls, 0);
}

} // namespace
