/*
 * Checks how nInputSystemLinux's keyboard device turns the scancodes a FakeInputSource reports as
 * held into engine key codes. The fixture binds the system to the test window and gives that
 * window the focus. Each test then fills input.heldScancodes, calls system.Update once per poll,
 * and reads IsKeyDown and WasKeyDown. Besides the mapping table, the tests cover the previous-poll
 * state, polls that freeze while another window has the focus, an unbound system that reads
 * nothing, and the device's name, type and lookup.
 */
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <set>

#include "InputTestSupport.h"
#include "platform/input/nInputSystemLinux.h"
#include "platform/input/nKeyboardInputLinux.h"
#include "platform/linux/EventPump.h"

namespace {

using inputtest::FakeInputSource;
using inputtest::FakePadSource;

class KeyboardInputTest : public inputtest::InputSystemTest
{
protected:
    KeyboardInputTest()
    {
        system.BindWindow(window);
        input.focusWindow = window;
        // Fetched after binding. NamesAndType shows this is the same pointer GetKeyboard returns.
        keyboard = system.GetDevice("keyboard");
    }

    // The codes down after one poll with exactly these scancodes held.
    std::set<int32_t> CodesDownWith(std::set<int32_t> scancodes)
    {
        input.heldScancodes = std::move(scancodes);
        system.Update();
        std::set<int32_t> down;
        // The scan runs two codes below 0 and two past nKey_Count - 1. A code outside the key
        // table that read as down would land in the set and fail the comparison.
        for (int32_t code = -2; code < nKey_Count + 3; ++code)
        {
            if (keyboard->IsKeyDown(code))
                down.insert(code);
        }
        return down;
    }

    nInputDevice* keyboard = nullptr;
};

TEST_F(KeyboardInputTest, EachKeySetsItsCodes)
{
    struct Row
    {
        int32_t scancode;
        std::set<int32_t> codes;
    };
    // Each row holds one scancode alone, and the set lists every code that must be down. So {}
    // means no code at all, and two codes mean the single key sets both. A, B, M, Y and Z at 56,
    // 57, 68, 80 and 81 show the letters run contiguously from 56.
    const Row rows[] = {
        {SDL_SCANCODE_LSHIFT, {1}},       {SDL_SCANCODE_RSHIFT, {2}},      {SDL_SCANCODE_LCTRL, {3}},
        {SDL_SCANCODE_RCTRL, {4}},        {SDL_SCANCODE_LALT, {5}},        {SDL_SCANCODE_RALT, {6}},
        {SDL_SCANCODE_LGUI, {7}},         {SDL_SCANCODE_RGUI, {8}},        {SDL_SCANCODE_TAB, {9}},
        {SDL_SCANCODE_CAPSLOCK, {10}},    {SDL_SCANCODE_SPACE, {11}},      {SDL_SCANCODE_BACKSPACE, {12}},
        {SDL_SCANCODE_INSERT, {13}},      {SDL_SCANCODE_DELETE, {14}},     {SDL_SCANCODE_HOME, {15}},
        {SDL_SCANCODE_END, {16}},         {SDL_SCANCODE_PAGEUP, {17}},     {SDL_SCANCODE_PAGEDOWN, {18}},
        {SDL_SCANCODE_UP, {19}},          {SDL_SCANCODE_DOWN, {20}},       {SDL_SCANCODE_LEFT, {21}},
        {SDL_SCANCODE_RIGHT, {22}},       {SDL_SCANCODE_ESCAPE, {23}},     {SDL_SCANCODE_F1, {24}},
        {SDL_SCANCODE_F2, {25}},          {SDL_SCANCODE_F6, {29}},         {SDL_SCANCODE_F10, {33}},
        {SDL_SCANCODE_F11, {34}},         {SDL_SCANCODE_F12, {35}},        {SDL_SCANCODE_PRINTSCREEN, {36}},
        {SDL_SCANCODE_SCROLLLOCK, {37}},  {SDL_SCANCODE_PAUSE, {38}},      {SDL_SCANCODE_NUMLOCKCLEAR, {39}},
        // Either Return key reads as both KeyReturn and KeyEnter.
        {SDL_SCANCODE_RETURN, {40, 55}},  {SDL_SCANCODE_KP_ENTER, {40, 55}},
        // Main-row digits and keypad digits both reach KeyNumpad0..9.
        {SDL_SCANCODE_0, {41}},           {SDL_SCANCODE_1, {42}},          {SDL_SCANCODE_5, {46}},
        {SDL_SCANCODE_9, {50}},           {SDL_SCANCODE_KP_0, {41}},       {SDL_SCANCODE_KP_1, {42}},
        {SDL_SCANCODE_KP_5, {46}},        {SDL_SCANCODE_KP_9, {50}},       {SDL_SCANCODE_KP_PLUS, {51}},
        {SDL_SCANCODE_KP_MINUS, {52}},    {SDL_SCANCODE_KP_MULTIPLY, {53}}, {SDL_SCANCODE_KP_DIVIDE, {54}},
        {SDL_SCANCODE_A, {56}},           {SDL_SCANCODE_B, {57}},          {SDL_SCANCODE_M, {68}},
        {SDL_SCANCODE_Y, {80}},           {SDL_SCANCODE_Z, {81}},
        // Keys the engine has no code for set nothing.
        {SDL_SCANCODE_F13, {}},           {SDL_SCANCODE_GRAVE, {}},        {SDL_SCANCODE_EQUALS, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CodesDownWith({row.scancode}), row.codes) << SDL_GetScancodeName(static_cast<SDL_Scancode>(row.scancode));
    // With nothing held, the poll after the last row must clear every code, so no key stays down
    // from an earlier row.
    EXPECT_EQ(CodesDownWith({}), std::set<int32_t>{});
}

TEST_F(KeyboardInputTest, EveryLetterAndFunctionKeyHasItsOwnCode)
{
    std::set<int32_t> all;
    // SDL numbers A..Z and F1..F12 consecutively, so offsets from the first scancode cover all 38
    // keys. Holding them together checks that no two share a code and none drops out.
    for (int32_t i = 0; i < 26; ++i)
        all.insert(SDL_SCANCODE_A + i);
    for (int32_t i = 0; i < 12; ++i)
        all.insert(SDL_SCANCODE_F1 + i);
    std::set<int32_t> expected;
    for (int32_t code = nKey_A; code <= nKey_Z; ++code)
        expected.insert(code);
    for (int32_t code = nKey_F1; code <= nKey_F12; ++code)
        expected.insert(code);
    EXPECT_EQ(CodesDownWith(all), expected);
}

TEST_F(KeyboardInputTest, PreviousStateGivesPressedThisStep)
{
    struct Step
    {
        bool held;
        bool down;
        bool was;
    };
    // Held for two polls, released for two.
    const Step steps[] = {{true, true, false}, {true, true, true}, {false, false, true}, {false, false, false}};
    for (const Step& step : steps)
    {
        // The held set is cleared each step, so a released step really holds nothing. WasKeyDown
        // reports the previous poll's IsKeyDown, so the was column is the down column shifted by
        // one step.
        input.heldScancodes.clear();
        if (step.held)
            input.heldScancodes.insert(SDL_SCANCODE_SPACE);
        system.Update();
        EXPECT_EQ(keyboard->IsKeyDown(nKey_Space), step.down);
        EXPECT_EQ(keyboard->WasKeyDown(nKey_Space), step.was);
    }
}

TEST_F(KeyboardInputTest, NothingChangesWithoutTheFocus)
{
    input.heldScancodes = {SDL_SCANCODE_A};
    system.Update();
    ASSERT_TRUE(keyboard->IsKeyDown(nKey_A));
    ASSERT_TRUE(system.IsActive());

    // Focus moves to some other window handle.
    input.focusWindow = reinterpret_cast<void*>(0x9999);
    input.heldScancodes = {SDL_SCANCODE_B};
    system.Update();
    system.Update();
    // After two unfocused polls, A stays down although only B is held, B is not read, and
    // WasKeyDown(A) is still false. So neither the current nor the previous state shifts while the
    // focus is away.
    EXPECT_FALSE(system.IsActive());
    EXPECT_TRUE(keyboard->IsKeyDown(nKey_A));
    EXPECT_FALSE(keyboard->IsKeyDown(nKey_A + 1));
    EXPECT_FALSE(keyboard->WasKeyDown(nKey_A));

    input.focusWindow = window;
    // The first focused poll reads B and moves A into the previous state, exactly as one ordinary
    // poll would.
    system.Update();
    EXPECT_TRUE(keyboard->IsKeyDown(nKey_A + 1));
    EXPECT_TRUE(keyboard->WasKeyDown(nKey_A));
}

TEST(KeyboardInputUnboundTest, NothingIsPolledBeforeAWindowIsBound)
{
    FakeInputSource::Shared input;
    FakePadSource::Shared pads;
    Bv::EventPump pump;
    // Built without BindWindow: GetWindow stays null and Update reads nothing although A is held,
    // yet the keyboard device already exists and can be queried.
    nInputSystemLinux system(new FakeInputSource(&input), new FakePadSource(&pads), &pump);
    input.heldScancodes = {SDL_SCANCODE_A};
    system.Update();
    EXPECT_FALSE(system.IsActive());
    EXPECT_EQ(system.GetWindow(), nullptr);
    EXPECT_FALSE(system.GetDevice("keyboard")->IsKeyDown(nKey_A));
}

TEST_F(KeyboardInputTest, NamesAndType)
{
    EXPECT_EQ(keyboard, system.GetKeyboard());
    // GetName spells the name with a capital, while the lookup name used by GetDevice is
    // lowercase.
    EXPECT_STREQ(keyboard->GetName(), "Keyboard");
    EXPECT_EQ(keyboard->GetType(), nInputDeviceType_Keyboard);
    // Lookups are exact: the device's own spelling is not a lookup name.
    EXPECT_EQ(system.GetDevice("Keyboard"), nullptr);
}

} // namespace
