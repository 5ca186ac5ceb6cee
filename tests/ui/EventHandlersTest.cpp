#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/base/nScriptObject.h"
#include "ui/nUIEventHandlers.h"
#include "ui/nUISprite.h"
#include "ui/nWidget.h"

namespace {

// A handle that records its own release under its name.
class CountedHandle : public nScriptObject
{
public:
    CountedHandle(std::string name, std::vector<std::string>& released)
        : nScriptObject(nullptr), name(std::move(name)), released(released)
    {
    }
    ~CountedHandle() override { released.push_back(name); }

    std::string name;
    std::vector<std::string>& released;
};

class EventHandlers : public ::testing::Test
{
protected:
    nScriptObject* Handle(const char* name) { return new CountedHandle(name, released); }
    static std::string NameOf(const nScriptObject* handle)
    {
        return handle ? static_cast<const CountedHandle*>(handle)->name : "none";
    }

    std::vector<std::string> released;
};

TEST_F(EventHandlers, OneEntryPerEventAndReplacedHandlesReleased)
{
    nUIEventHandlers record;
    EXPECT_EQ(record.sensitive, 1);
    EXPECT_FALSE(record.HasEventHandler(EventCursorDown));
    EXPECT_EQ(record.FindEventHandler(EventCursorDown), nullptr);

    ASSERT_TRUE(record.SetEventHandler(EventCursorDown, Handle("down1"), Handle("ctx1")));
    ASSERT_TRUE(record.SetEventHandler(EventCursorUp, Handle("up"), nullptr));
    ASSERT_TRUE(record.SetEventHandler(EventCursorDown, Handle("down2"), Handle("ctx2")));
    EXPECT_EQ(record.GetCount(), 2);
    EXPECT_EQ(released, (std::vector<std::string>{"down1", "ctx1"}));
    const nEventHandler* down = record.FindEventHandler(EventCursorDown);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(NameOf(down->handler), "down2");
    EXPECT_EQ(NameOf(down->context), "ctx2");

    // A null context after one with a context leaves none.
    released.clear();
    ASSERT_TRUE(record.SetEventHandler(EventCursorDown, Handle("down3"), nullptr));
    EXPECT_EQ(released, (std::vector<std::string>{"down2", "ctx2"}));
    EXPECT_EQ(record.FindEventHandler(EventCursorDown)->context, nullptr);

    // Removing an event without a handler changes nothing.
    released.clear();
    record.RemoveEventHandler(EventCursorMove);
    EXPECT_EQ(record.GetCount(), 2);
    EXPECT_TRUE(released.empty());
    record.RemoveEventHandler(EventCursorUp);
    EXPECT_FALSE(record.HasEventHandler(EventCursorUp));
    EXPECT_EQ(released, (std::vector<std::string>{"up"}));

    // A null handler is refused and the context given with it released.
    released.clear();
    EXPECT_FALSE(record.SetEventHandler(EventCursorHit, nullptr, Handle("orphan")));
    EXPECT_FALSE(record.HasEventHandler(EventCursorHit));
    EXPECT_EQ(released, (std::vector<std::string>{"orphan"}));
}

TEST_F(EventHandlers, AHandlePassedAgainStaysWhereverItLands)
{
    nUIEventHandlers record;
    nScriptObject* handler = Handle("handler");
    nScriptObject* context = Handle("context");
    ASSERT_TRUE(record.SetEventHandler(EventCursorDown, handler, context));

    // The old handler comes back as the context, and the old context as the
    // handler: both are kept, nothing is released.
    ASSERT_TRUE(record.SetEventHandler(EventCursorDown, context, handler));
    EXPECT_TRUE(released.empty());
    const nEventHandler* entry = record.FindEventHandler(EventCursorDown);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(NameOf(entry->handler), "context");
    EXPECT_EQ(NameOf(entry->context), "handler");

    // The same pair again changes nothing; a new pair releases the old one,
    // handler first.
    ASSERT_TRUE(record.SetEventHandler(EventCursorDown, context, handler));
    EXPECT_TRUE(released.empty());
    ASSERT_TRUE(record.SetEventHandler(EventCursorDown, Handle("fresh"), nullptr));
    EXPECT_EQ(released, (std::vector<std::string>{"context", "handler"}));
}

TEST_F(EventHandlers, OwnersReleaseTheirHandlesWhenTheyDie)
{
    {
        nSharedPtr<nUISprite> sprite(new nUISprite("s", nullptr, nullptr));
        nSharedPtr<nWidget> widget(new nWidget(3));
        sprite->handlers.SetEventHandler(EventCursorEnter, Handle("sprite"), Handle("sprite ctx"));
        widget->handlers.SetEventHandler(EventCursorLeave, Handle("widget"), nullptr);
        EXPECT_EQ(sprite->GetEventHandlers(), &sprite->handlers);
        EXPECT_TRUE(released.empty());
    }
    EXPECT_EQ(released.size(), 3u);
}

} // namespace
