/*
 * Checks the mouse device of nInputSystemLinux. Wheel events dispatched through a Bv::EventPump
 * are summed until the next Update. The cursor position is read as a fraction of the client area
 * the FakeInputSource reports, and buttons come from an SDL button mask. The fixture sets an 800
 * by 600 area and gives the test window the focus, but leaves binding to each test, since several
 * check behaviour before BindWindow. SetValue warps the cursor through the fake source, whose
 * warps list records each move, and the last test keeps the device alive past the system that made
 * it.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <limits>

#include "InputTestSupport.h"
#include "platform/input/nInputSystemLinux.h"
#include "platform/input/nMouseInputLinux.h"
#include "platform/linux/EventPump.h"

namespace {

using inputtest::FakeInputSource;
using inputtest::FakePadSource;

class MouseInputTest : public inputtest::InputSystemTest
{
protected:
    MouseInputTest()
    {
        input.width = 800;
        input.height = 600;
        input.focusWindow = window;
        mouse = system.GetDevice("mouse");
    }

    nInputDevice* mouse = nullptr;
};

TEST_F(MouseInputTest, WheelAccumulatesBetweenPolls)
{
    system.BindWindow(window);
    // Counting the hook line in the captured log shows the pump subscription is made once per
    // system, not once per bind.
    EXPECT_EQ(log.CountLines("[H] Input system is installing windows hook.\n"), 1);
    system.BindWindow(window); // only the first bind subscribes
    EXPECT_EQ(log.CountLines("[H] Input system is installing windows hook.\n"), 1);

    // WheelEvent takes the vertical amount first and the horizontal second. These two events sum
    // to 2 on RotY and 0 + -0.5 = -0.5 on RotX.
    pump.Dispatch(inputtest::WheelEvent(1.0f, 0.0f));
    pump.Dispatch(inputtest::WheelEvent(1.0f, -0.5f));
    system.Update();
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_RotY), 2.0f);
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_RotX), -0.5f);

    // A poll with no events reads the wheel as 0, and the previous poll's sums move to
    // GetLastValue.
    system.Update();
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_RotY), 0.0f);
    EXPECT_FLOAT_EQ(mouse->GetLastValue(nInput_RotY), 2.0f);
    EXPECT_FLOAT_EQ(mouse->GetLastValue(nInput_RotX), -0.5f);

    // Flipped ("natural") scrolling still reads forward as positive.
    pump.Dispatch(inputtest::WheelEvent(-3.0f, 1.0f, true));
    // The flipped event negates both amounts: -3 vertical reads 3, and 1 horizontal reads -1.
    system.Update();
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_RotY), 3.0f);
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_RotX), -1.0f);
}

TEST_F(MouseInputTest, WheelIsIgnoredUntilAWindowIsBoundAndKeptWhileUnfocused)
{
    // Dispatched before any window is bound, this 4 never shows up in a later poll, even the
    // focused one.
    pump.Dispatch(inputtest::WheelEvent(4.0f, 0.0f));
    system.BindWindow(window);
    input.focusWindow = nullptr;
    pump.Dispatch(inputtest::WheelEvent(1.0f, 0.0f));
    system.Update();
    // The unfocused poll reads the wheel as 0 but keeps the 1 dispatched after binding for later.
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_RotY), 0.0f);
    // Scrolled while away: delivered on the first focused poll.
    input.focusWindow = window;
    system.Update();
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_RotY), 1.0f);
}

TEST_F(MouseInputTest, PositionIsAFractionOfTheClientArea)
{
    struct Case
    {
        int32_t x, y, width, height;
        float fx, fy;
    };
    // Traces: 400/800 = 0.5 and 300/600 = 0.5. In the third case, -80/800 = -0.1 and 900/600 = 1.5
    // pass through unclamped. In the last, a zero width or height gives 0 instead of a division.
    const Case cases[] = {
        {400, 300, 800, 600, 0.5f, 0.5f},
        {0, 600, 800, 600, 0.0f, 1.0f},
        {-80, 900, 800, 600, -0.1f, 1.5f}, // outside: not clamped
        {10, 10, 0, 0, 0.0f, 0.0f},         // no area: no division
    };
    system.BindWindow(window);
    for (const Case& c : cases)
    {
        input.cursorX = c.x;
        input.cursorY = c.y;
        input.width = c.width;
        input.height = c.height;
        system.Update();
        EXPECT_FLOAT_EQ(mouse->GetValue(nInput_X), c.fx) << c.x;
        EXPECT_FLOAT_EQ(mouse->GetValue(nInput_Y), c.fy) << c.y;
    }
    // GetLastValue gives the poll before the last case, which is the -80 one.
    EXPECT_FLOAT_EQ(mouse->GetLastValue(nInput_X), -0.1f);
}

TEST_F(MouseInputTest, ButtonsAndTheirPreviousState)
{
    system.BindWindow(window);
    // Left and middle are down first, then only right. Button0 reads the left button, Button1 the
    // right and Button2 the middle, and the previous poll keeps left and middle.
    input.buttons = SDL_BUTTON_LMASK | SDL_BUTTON_MMASK;
    system.Update();
    input.buttons = SDL_BUTTON_RMASK;
    system.Update();
    EXPECT_FALSE(mouse->IsKeyDown(nKey_Button0));
    EXPECT_TRUE(mouse->IsKeyDown(nKey_Button1));
    EXPECT_FALSE(mouse->IsKeyDown(nKey_Button2));
    EXPECT_TRUE(mouse->WasKeyDown(nKey_Button0));
    EXPECT_FALSE(mouse->WasKeyDown(nKey_Button1));
    EXPECT_TRUE(mouse->WasKeyDown(nKey_Button2));
    // Keyboard codes mean nothing to the mouse.
    EXPECT_FALSE(mouse->IsKeyDown(nKey_Button3));
    EXPECT_FALSE(mouse->IsKeyDown(nKey_A));
}

TEST_F(MouseInputTest, Ranges)
{
    struct Case
    {
        int32_t input;
        bool known;
        float minimum, maximum;
    };
    const Case cases[] = {{nInput_X, true, 0, 1},       {nInput_Y, true, 0, 1},     {nInput_RotX, true, 0, 1024},
                          {nInput_RotY, true, 0, 1024}, {nInput_Z, false, 0, 0},    {nInput_Button0, false, 0, 0}};
    for (const Case& c : cases)
    {
        // -7 is a sentinel, so a known input must overwrite both bounds with the expected ones.
        float minimum = -7.0f;
        float maximum = -7.0f;
        EXPECT_EQ(mouse->GetInputRange(c.input, minimum, maximum), c.known) << c.input;
        if (c.known)
        {
            EXPECT_EQ(minimum, c.minimum);
            EXPECT_EQ(maximum, c.maximum);
        }
    }
    EXPECT_EQ(mouse->GetType(), nInputDeviceType_Mouse);
    // The mouse's name is lowercase, unlike the keyboard's.
    EXPECT_STREQ(mouse->GetName(), "mouse");
}

TEST_F(MouseInputTest, SetValueMovesTheCursorOnlyWithTheFocus)
{
    // No window: refused.
    EXPECT_FALSE(mouse->SetValue(nInput_X, 0.5f));
    EXPECT_TRUE(input.warps.empty());

    system.BindWindow(window);
    input.cursorX = 100;
    input.cursorY = 60;
    system.Update();
    // 0.25 of the 800 width is 200, and Y keeps the polled 60. GetValue returns the set value at
    // once, before any new poll.
    EXPECT_TRUE(mouse->SetValue(nInput_X, 0.25f));
    ASSERT_EQ(input.warps.size(), 1u);
    EXPECT_EQ(input.warps[0], std::make_pair(200, 60));
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_X), 0.25f);
    EXPECT_TRUE(mouse->SetValue(nInput_Y, 0.5f));
    // 0.5 of 600 is 300, while X stays at 200 from the previous warp.
    EXPECT_EQ(input.warps.back(), std::make_pair(200, 300));
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_Y), 0.5f);

    // Only X and Y can be set; the wheel axes are refused.
    EXPECT_FALSE(mouse->SetValue(nInput_RotY, 1.0f));
    // Values no pixel can hold are refused rather than converted.
    EXPECT_FALSE(mouse->SetValue(nInput_X, std::numeric_limits<float>::quiet_NaN()));
    // A huge finite value is still accepted, and the warp records X as 1000000000.
    EXPECT_TRUE(mouse->SetValue(nInput_X, 1.0e30f));
    EXPECT_EQ(input.warps.back().first, 1000000000);
    const size_t warps = input.warps.size();

    // Another application has the focus: nothing moves, yet it succeeds.
    input.focusWindow = nullptr;
    system.Update();
    // With another application focused, SetValue still reports success but records no warp.
    EXPECT_TRUE(mouse->SetValue(nInput_X, 0.75f));
    EXPECT_EQ(input.warps.size(), warps);
}

TEST(MouseInputLifetimeTest, ADeviceHeldPastItsSystemStaysHarmless)
{
    FakeInputSource::Shared input;
    FakePadSource::Shared pads;
    Bv::EventPump pump;
    nInputDevice* mouse = nullptr;
    {
        nInputSystemLinux system(new FakeInputSource(&input), new FakePadSource(&pads), &pump);
        system.BindWindow(reinterpret_cast<void*>(0x1));
        mouse = system.GetDevice("mouse");
        // AddRef keeps the device alive after the system leaves this scope; the matching Release
        // is at the end.
        mouse->AddRef();
    }
    // The system's pump subscription went with it.
    pump.Dispatch(inputtest::WheelEvent(1.0f, 0.0f));
    // The orphaned device is still usable without its system. SetValue refuses, and the wheel
    // reads 0 because the dispatched event found no subscriber.
    mouse->Update();
    EXPECT_FALSE(mouse->SetValue(nInput_X, 0.5f));
    EXPECT_FLOAT_EQ(mouse->GetValue(nInput_RotY), 0.0f);
    mouse->Release();
}

} // namespace
