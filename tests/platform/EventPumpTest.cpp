/*
 * Exercises EventPump, which hands each SDL event to its subscribers in the order they subscribed
 * and keeps track of which window has the focus. Recorder appends its tag to an order vector that
 * all recorders share, and its event type to its own list. It then runs an optional action, which
 * lets a test change subscriptions while a dispatch is under way. Dispatch delivers a single
 * event, while Pump drains the SDL queue through the same subscribers.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <vector>

#include "InputTestSupport.h"
#include "platform/linux/EventPump.h"

using Bv::EventPump;

namespace {

class Recorder : public EventPump::Subscriber
{
public:
    explicit Recorder(std::vector<int>* order, int tag) : m_order(order), m_tag(tag) {}
    void OnEvent(const SDL_Event& event) override
    {
        m_order->push_back(m_tag);
        types.push_back(event.type);
        if (action)
            action();
    }
    std::vector<Uint32> types;
    std::function<void()> action;

private:
    // Not owned: the vector belongs to the test and is shared by every Recorder in it.
    std::vector<int>* m_order;
    int m_tag;
};

SDL_Event UserEvent(Sint32 code)
{
    SDL_Event event;
    // The event is zeroed first, so the fields this helper does not set hold no stack garbage.
    SDL_zero(event);
    event.type = SDL_USEREVENT;
    event.user.code = code;
    return event;
}

TEST(EventPumpTest, SubscribersHearEventsInOrderAndOnlyOnce)
{
    EventPump pump;
    std::vector<int> order;
    Recorder first(&order, 1);
    Recorder second(&order, 2);
    EXPECT_TRUE(pump.Subscribe(&first));
    EXPECT_TRUE(pump.Subscribe(&second));
    // Subscribing twice still reports success but adds no second entry; only null is refused.
    EXPECT_TRUE(pump.Subscribe(&first)); // again: no second delivery
    EXPECT_FALSE(pump.Subscribe(nullptr));

    pump.Dispatch(UserEvent(1));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    pump.Unsubscribe(&first);
    EXPECT_FALSE(pump.IsSubscribed(&first));
    pump.Dispatch(UserEvent(2));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 2}));
}

TEST(EventPumpTest, SubscriptionChangesDuringDispatchAreSafe)
{
    EventPump pump;
    std::vector<int> order;
    Recorder a(&order, 1);
    Recorder b(&order, 2);
    Recorder c(&order, 3);
    Recorder late(&order, 4);
    pump.Subscribe(&a);
    pump.Subscribe(&b);
    pump.Subscribe(&c);
    // a removes itself and b, and adds a newcomer, while the event is out.
    a.action = [&] {
        pump.Unsubscribe(&a);
        pump.Unsubscribe(&b);
        pump.Subscribe(&late);
    };
    pump.Dispatch(UserEvent(1));
    // b was removed before its turn; the newcomer waits for the next event.
    EXPECT_EQ(order, (std::vector<int>{1, 3}));

    order.clear();
    pump.Dispatch(UserEvent(2));
    // On the second event, a is gone and the newcomer comes after c, so new subscribers join at
    // the end of the order.
    EXPECT_EQ(order, (std::vector<int>{3, 4}));
}

TEST(EventPumpTest, TracksWhichWindowHasTheFocus)
{
    struct Step
    {
        Uint32 window;
        bool gained;
        Uint32 focusAfter;
    };
    const Step steps[] = {
        {5, true, 5},  // window 5 gains the focus
        {7, false, 5}, // another window losing it changes nothing
        {7, true, 7},  // focus moves to 7
        {5, false, 7}, // late loss for 5 is stale
        {7, false, 0}, // 7 loses it: nobody has it
    };
    EventPump pump;
    // Zero means that no window has the focus, and HasFocus(0) is false even then.
    EXPECT_EQ(pump.GetFocusWindowId(), 0u);
    EXPECT_FALSE(pump.HasFocus(0));
    for (const Step& step : steps)
    {
        pump.Dispatch(inputtest::FocusEvent(step.window, step.gained));
        EXPECT_EQ(pump.GetFocusWindowId(), step.focusAfter) << "window " << step.window << " gained " << step.gained;
        // HasFocus is true only for the window that currently holds the focus.
        EXPECT_EQ(pump.HasFocus(step.window), step.window == step.focusAfter);
    }
}

TEST(EventPumpTest, DrainsTheSdlQueueToSubscribers)
{
    EventPump pump;
    std::vector<int> order;
    Recorder recorder(&order, 1);
    pump.Subscribe(&recorder);
    // Without SDL's event subsystem there is nothing to read.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
    {
        EXPECT_EQ(pump.Pump(), 0);
    }

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Flushes any leftover events so that the count Pump returns covers only the two events pushed
    // here.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event wheel = inputtest::WheelEvent(1.0f, 0.0f);
    SDL_Event focus = inputtest::FocusEvent(9, true);
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    ASSERT_EQ(SDL_PushEvent(&focus), 1);
    // Both events arrive in push order, and the window event also moves the focus, so pumped
    // events go through focus tracking as well.
    EXPECT_EQ(pump.Pump(), 2);
    EXPECT_EQ(recorder.types, (std::vector<Uint32>{SDL_MOUSEWHEEL, SDL_WINDOWEVENT}));
    EXPECT_TRUE(pump.HasFocus(9));
    // The queue is empty after a drain, so a second Pump delivers nothing.
    EXPECT_EQ(pump.Pump(), 0);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

} // namespace
