/*
 * Checks the game-controller side of nInputSystemLinux in three layers. First, the static
 * conversions nXInputInput::ThumbValue and TriggerValue are traced over their edge values. Then
 * the system runs against a FakePadSource whose joysticks list stands for attached sticks; its
 * calls list records each open, refresh, read and pad read, and its rumbles list records
 * force-feedback levels. These tests cover enumeration filters, reuse of controller objects,
 * opening on lookup, the four xinput slots and a failed subsystem start. Last, the real controller
 * path is driven through SDL virtual joysticks, checking axes, triggers, buttons, slot order,
 * rumble and unplugging.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "InputTestSupport.h"
#include "platform/input/nDInputInput.h"
#include "platform/input/nInputSystemLinux.h"
#include "platform/input/nXInputInput.h"
#include "platform/linux/EventPump.h"

namespace {

using inputtest::FakeInputSource;
using inputtest::FakePadSource;
using inputtest::MakeJoystick;

// Copies the names into std::strings so gtest can compare the list and print it in failure
// messages.
std::vector<std::string> Names(const nList<nString>& list)
{
    std::vector<std::string> out;
    for (const nString& name : list)
        out.emplace_back(name.GetText());
    return out;
}

// ---- Value conversions --------------------------------------------------

TEST(PadValueTest, ThumbDeadZones)
{
    struct Case
    {
        int16_t raw;
        int32_t deadZone;
        float expected;
    };
    // Inside ±deadZone the value is 0. Beyond it, the value is (|raw| - deadZone) / (32767 -
    // deadZone) with raw's sign. For dead zone 7849 the span is 24918, so 7850 gives 1/24918; for
    // 8689 the span is 24078.
    const Case cases[] = {
        {0, 7849, 0.0f},
        {7849, 7849, 0.0f},
        {-7849, 7849, 0.0f},
        {7850, 7849, 1.0f / 24918.0f},
        {-7850, 7849, -1.0f / 24918.0f},
        {32767, 7849, 1.0f},
        {-32767, 7849, -1.0f},
        {-32768, 7849, -1.0f}, // one step past the range: held at -1
        {20308, 7849, 0.5f},   // 7849 + 24918 / 2 - 0.5, close to half
        {8689, 8689, 0.0f},
        {8690, 8689, 1.0f / 24078.0f},
        {-32768, 8689, -1.0f},
        {32767, 8689, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(nXInputInput::ThumbValue(c.raw, c.deadZone), c.expected, 2.5e-5f) << c.raw << " / " << c.deadZone;
}

TEST(PadValueTest, TriggersSpanTheWholeRange)
{
    struct Case
    {
        uint8_t raw;
        float expected;
    };
    // Bytes up to 30 read 0. Above that the value is (raw - 30) / 225, so 31 gives 1/225, 142
    // gives 112/225 and 255 reaches exactly 1.
    const Case cases[] = {{0, 0.0f}, {29, 0.0f}, {30, 0.0f}, {31, 1.0f / 225.0f}, {255, 1.0f}, {142, 112.0f / 225.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(nXInputInput::TriggerValue(c.raw), c.expected) << int(c.raw);
}

// ---- The input system with fake controllers ------------------------------

class PadInputTest : public inputtest::InputSystemTest
{
protected:
    PadInputTest()
    {
        system.BindWindow(window);
        input.focusWindow = window;
    }
};

TEST_F(PadInputTest, DeviceListsByFilter)
{
    // MakeJoystick takes the name, an identity that identical sticks share, the id GetId returns
    // and the pad source uses in its call names, and whether the stick has force feedback.
    pads.joysticks = {MakeJoystick("Wheel", 1, 10, true), MakeJoystick("Stick", 2, 11, false)};
    const std::vector<std::string> pads4 = {"xinput0", "xinput1", "xinput2", "xinput3"};
    struct Case
    {
        int32_t filter;
        std::vector<std::string> expected;
    };
    // Filter 0 lists every device. Filter 1 drops the mouse and pads, 2 drops the keyboard and
    // pads, 3 drops mouse and keyboard, and 7 leaves only controllers. Controllers appear under
    // every filter, after the built-ins and in attachment order.
    std::vector<Case> cases = {
        {0, {"mouse", "keyboard", "xinput0", "xinput1", "xinput2", "xinput3", "Wheel", "Stick"}},
        {1, {"keyboard", "Wheel", "Stick"}},
        {2, {"mouse", "Wheel", "Stick"}},
        {3, {"xinput0", "xinput1", "xinput2", "xinput3", "Wheel", "Stick"}},
        {7, {"Wheel", "Stick"}},
    };
    for (const Case& c : cases)
    {
        nList<nString> names;
        EXPECT_TRUE(system.GetDeviceList(names, c.filter));
        EXPECT_EQ(Names(names), c.expected) << "filter " << c.filter;
    }
    // Each of the five GetDeviceList calls enumerates again, logging the start line plus one
    // force-feedback line per stick.
    EXPECT_EQ(log.CountLines("[H] Starting input device enumeration.\n"), 5);
    EXPECT_EQ(log.CountLines("    Device 'Wheel': FF = True.\n"), 5);
    EXPECT_EQ(log.CountLines("    Device 'Stick': FF = False.\n"), 5);
}

TEST_F(PadInputTest, RepeatedEnumerationKeepsOneObjectPerDevice)
{
    // Two identical sticks share a GUID and a name; a third device differs.
    pads.joysticks = {MakeJoystick("Twin", 7, 20, false), MakeJoystick("Twin", 7, 21, false),
                      MakeJoystick("Solo", 8, 22, false)};
    // Three rounds must still give one name per distinct device, without growing the controllers
    // list past three objects.
    for (int round = 0; round < 3; ++round)
    {
        nList<nString> names;
        system.GetDeviceList(names, 7);
        EXPECT_EQ(Names(names), (std::vector<std::string>{"Twin", "Solo"}));
    }
    const auto& controllers = system.GetControllers();
    ASSERT_EQ(controllers.size(), 3u);
    // Both twins keep their own object in attachment order, though the name list shows Twin only
    // once.
    EXPECT_EQ(controllers[0]->GetId(), 20);
    EXPECT_EQ(controllers[1]->GetId(), 21);
    EXPECT_EQ(controllers[2]->GetId(), 22);
    // Lookups return the first of equal names.
    EXPECT_EQ(system.GetDevice("Twin"), controllers[0]);

    // The second twin is unplugged and comes back as a new attachment: it
    // takes its old object back instead of adding one.
    nDInputInput* second = controllers[1];
    // This enumeration no longer sees the second twin with id 21; the next one sees a Twin with
    // the new id 30.
    pads.joysticks = {MakeJoystick("Twin", 7, 20, false), MakeJoystick("Solo", 8, 22, false)};
    nList<nString> names;
    system.GetDeviceList(names, 7);
    pads.joysticks = {MakeJoystick("Twin", 7, 20, false), MakeJoystick("Solo", 8, 22, false),
                      MakeJoystick("Twin", 7, 30, false)};
    system.GetDeviceList(names, 7);
    ASSERT_EQ(system.GetControllers().size(), 3u);
    // The object at index 1 is reused and now carries id 30, so a pointer held to it stays valid.
    EXPECT_EQ(system.GetControllers()[1], second);
    EXPECT_EQ(second->GetId(), 30);

    // A new kind of device is appended after the known ones.
    pads.joysticks.push_back(MakeJoystick("Pedals", 9, 31, false));
    nList<nString> more;
    system.GetDeviceList(more, 7);
    EXPECT_EQ(Names(more), (std::vector<std::string>{"Twin", "Solo", "Pedals"}));
    EXPECT_EQ(system.GetControllers().size(), 4u);
}

TEST_F(PadInputTest, ControllersAreFoundOnlyAfterEnumerationAndOpenedOnLookup)
{
    pads.joysticks = {MakeJoystick("Stick", 2, 11, false)};
    // Before any enumeration no controller is known, and a null name finds nothing.
    EXPECT_EQ(system.GetDevice("Stick"), nullptr);
    EXPECT_EQ(system.GetDevice(nullptr), nullptr);

    nList<nString> names;
    system.GetDeviceList(names, 0);
    // Not opened yet: not polled.
    system.Update();
    EXPECT_TRUE(pads.calls.empty());

    nInputDevice* stick = system.GetDevice("Stick");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->GetType(), nInputDeviceType_Game);
    EXPECT_STREQ(stick->GetName(), "Stick");
    // Opening this stick, which has no force feedback, logs the effect failure once. The second
    // lookup returns the same object without opening again.
    EXPECT_EQ(log.CountLines("[*] Failed to create device force feedback effect.\n"), 1);
    EXPECT_EQ(system.GetDevice("Stick"), stick); // opened once
    EXPECT_EQ(pads.calls, (std::vector<std::string>{"open11"}));

    pads.calls.clear();
    system.Update();
    // Once a controller is open, each focused poll refreshes the source first and then reads the
    // stick by its id.
    EXPECT_EQ(pads.calls, (std::vector<std::string>{"refresh", "read11"}));

    // Without the focus nothing is read.
    pads.calls.clear();
    input.focusWindow = nullptr;
    system.Update();
    EXPECT_TRUE(pads.calls.empty());
}

TEST_F(PadInputTest, AControllerThatCannotOpenIsReturnedButNeverPolled)
{
    pads.joysticks = {MakeJoystick("Broken", 3, 12, true)};
    // Id 12 is marked so that opening it fails.
    pads.unopenable = {12};
    nList<nString> names;
    system.GetDeviceList(names, 0);
    nInputDevice* broken = system.GetDevice("Broken");
    ASSERT_NE(broken, nullptr);
    // The lookup still returns the object and logs the failure rather than returning null.
    EXPECT_EQ(log.CountLines("[!] Failed to create device.\n"), 1);
    pads.calls.clear();
    system.Update();
    // Update skips a controller whose open failed.
    EXPECT_TRUE(pads.calls.empty());
    // No effect without a device.
    broken->SetEffect(5000.0f);
    EXPECT_TRUE(pads.rumbles.empty());
}

TEST_F(PadInputTest, ForceFeedbackLevels)
{
    pads.joysticks = {MakeJoystick("Wheel", 1, 10, true)};
    nList<nString> names;
    system.GetDeviceList(names, 0);
    nInputDevice* wheel = system.GetDevice("Wheel");
    ASSERT_NE(wheel, nullptr);
    struct Case
    {
        float strength;
        uint16_t level;
    };
    // Levels scale the magnitude of strength from 0..10000 onto 0..65535. 10000 gives 65535, and
    // ±5000 gives 32767, which is 32767.5 rounded down. 2500.9 gives 16383, matching 2500 × 65535
    // / 10000 = 16383.75 rounded down. Values past ±10000 hold at 65535, and NaN gives 0.
    const Case cases[] = {
        {0.0f, 0},         {10000.0f, 65535}, {5000.0f, 32767}, {-5000.0f, 32767}, {2500.9f, 16383},
        {1.0e9f, 65535},   {-1.0e9f, 65535},  {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
    {
        pads.rumbles.clear();
        wheel->SetEffect(c.strength);
        ASSERT_EQ(pads.rumbles.size(), 1u) << c.strength;
        // Each SetEffect sends exactly one rumble, addressed to the wheel's id 10.
        EXPECT_EQ(pads.rumbles[0], std::make_pair(10, c.level)) << c.strength;
    }

    // A device without force feedback ignores effects.
    pads.joysticks.push_back(MakeJoystick("Stick", 2, 11, false));
    // Re-enumerating adds the Stick, which has no force feedback, so its SetEffect must send
    // nothing.
    system.GetDeviceList(names, 0);
    pads.rumbles.clear();
    system.GetDevice("Stick")->SetEffect(10000.0f);
    EXPECT_TRUE(pads.rumbles.empty());
}

TEST_F(PadInputTest, StickButtonsHatsAndAxes)
{
    pads.joysticks = {MakeJoystick("Stick", 2, 11, false)};
    nList<nString> names;
    system.GetDeviceList(names, 0);
    nInputDevice* stick = system.GetDevice("Stick");
    ASSERT_NE(stick, nullptr);

    struct HatCase
    {
        uint32_t hat;
        int32_t down; // the one cross code down, 0 for none
    };
    // In these cases 0 reads up, 9000 right, 18000 down and 27000 left. The in-between values 4500
    // and 31500 and the centred value set no cross code at all.
    const HatCase hats[] = {{0, nKey_CrossUp},          {18000, nKey_CrossDown}, {27000, nKey_CrossLeft},
                            {9000, nKey_CrossRight},    {4500, 0},               {31500, 0},
                            {nJoystickState::kHatCentred, 0}};
    for (const HatCase& c : hats)
    {
        // The state is reset each case so no earlier hat direction remains.
        pads.stick = nJoystickState();
        pads.stick.hats[0] = c.hat;
        system.Update();
        for (int32_t code = nKey_CrossUp; code <= nKey_CrossRight; ++code)
            EXPECT_EQ(stick->IsKeyDown(code), code == c.down) << "hat " << c.hat << " code " << code;
    }

    pads.stick = nJoystickState();
    // A button byte of 0x80 reads as pressed.
    pads.stick.buttons[0] = 0x80;
    pads.stick.buttons[30] = 0x80;
    pads.stick.buttons[31] = 0x80; // beyond KeyButton30: unreachable
    pads.stick.x = 32767;
    pads.stick.y = -32768;
    // Z and RotZ are passed through raw. X and Y map 32767 to 1, with -32768 held at -1. Slider 1
    // at 16384 reads as T near 0.5, since 16384 / 32767 is about 0.50002.
    pads.stick.z = 1234;
    pads.stick.sliders[1] = 16384;
    pads.stick.rotZ = -77;
    system.Update();
    EXPECT_TRUE(stick->IsKeyDown(nKey_Button0));
    EXPECT_FALSE(stick->IsKeyDown(nKey_Button1));
    EXPECT_TRUE(stick->IsKeyDown(nKey_Button30));
    EXPECT_FALSE(stick->IsKeyDown(nKey_Back));
    // This is the first poll with buttons held, so no button was down before it.
    EXPECT_FALSE(stick->WasKeyDown(nKey_Button0));
    EXPECT_FLOAT_EQ(stick->GetValue(nInput_X), 1.0f);
    EXPECT_FLOAT_EQ(stick->GetValue(nInput_Y), -1.0f);
    EXPECT_FLOAT_EQ(stick->GetValue(nInput_Z), 1234.0f);
    EXPECT_NEAR(stick->GetValue(nInput_T), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(stick->GetValue(nInput_RotZ), -77.0f);
    EXPECT_FLOAT_EQ(stick->GetValue(nInput_Button0), 0.0f);

    // A second poll with the same state moves the first poll's values into the previous state.
    system.Update();
    EXPECT_TRUE(stick->WasKeyDown(nKey_Button0));
    EXPECT_FLOAT_EQ(stick->GetLastValue(nInput_X), 1.0f);

    float minimum = 0;
    float maximum = 0;
    // S has a -1..1 range, while Z and RotX report no range.
    EXPECT_TRUE(stick->GetInputRange(nInput_S, minimum, maximum));
    EXPECT_EQ(minimum, -1.0f);
    EXPECT_EQ(maximum, 1.0f);
    EXPECT_FALSE(stick->GetInputRange(nInput_Z, minimum, maximum));
    EXPECT_FALSE(stick->GetInputRange(nInput_RotX, minimum, maximum));
}

TEST_F(PadInputTest, PadSlotsAreCreatedOnRequestAndReadAsReleasedWhenEmpty)
{
    // No pad slot exists yet, so this poll touches the pad source not at all.
    system.Update();
    EXPECT_TRUE(pads.calls.empty());
    nInputDevice* pad = system.GetDevice("xinput2");
    ASSERT_NE(pad, nullptr);
    EXPECT_STREQ(pad->GetName(), "XInput2");
    EXPECT_EQ(pad->GetType(), nInputDeviceType_Game);
    EXPECT_EQ(system.GetDevice("xinput2"), pad);
    // Slot lookups accept only the lowercase name, and only slots xinput0 to xinput3 exist.
    EXPECT_EQ(system.GetDevice("XInput2"), nullptr);
    EXPECT_EQ(system.GetDevice("xinput4"), nullptr);

    pads.padPresent[2] = true;
    pads.pads[2].buttons = nXInputState::A;
    pads.pads[2].thumbLX = 32767;
    system.Update();
    // Only the created slot 2 is read, after one refresh.
    EXPECT_EQ(pads.calls, (std::vector<std::string>{"refresh", "pad2"}));
    EXPECT_TRUE(pad->IsKeyDown(nKey_Button0));
    // GetLastResult is 0 after a successful read.
    EXPECT_EQ(static_cast<nXInputInput*>(pad)->GetLastResult(), 0);

    pads.padPresent[2] = false; // unplugged
    system.Update();
    // Once unplugged, the slot reads released and centred, while the previous poll keeps the
    // pressed button and full X. The result becomes kNotConnected.
    EXPECT_FALSE(pad->IsKeyDown(nKey_Button0));
    EXPECT_TRUE(pad->WasKeyDown(nKey_Button0));
    EXPECT_FLOAT_EQ(pad->GetValue(nInput_X), 0.0f);
    EXPECT_FLOAT_EQ(pad->GetLastValue(nInput_X), 1.0f);
    EXPECT_EQ(static_cast<nXInputInput*>(pad)->GetLastResult(), nXInputInput::kNotConnected);
}

TEST_F(PadInputTest, WithoutAControllerSubsystemOnlyTheBuiltInsAreListed)
{
    // startFails makes the controller subsystem fail to start.
    pads.startFails = true;
    pads.joysticks = {MakeJoystick("Stick", 2, 11, false)};
    nList<nString> names;
    // The call still succeeds, listing only the built-in mouse for filter 2; the stick is neither
    // listed nor found by name.
    EXPECT_TRUE(system.GetDeviceList(names, 2));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"mouse"}));
    EXPECT_EQ(system.GetDevice("Stick"), nullptr);
}

// ---- The real controller path, through SDL virtual devices ---------------

using inputtest::RumbleLog;

class VirtualPadTest : public inputtest::VirtualJoystickTest
{
protected:
    // Forwards to the base fixture's joysticks. A RumbleLog, when given, records the rumble calls
    // made on the attached stick.
    SDL_Joystick* Attach(SDL_JoystickType type, const char* name, int axes, int buttons, int hats,
                         RumbleLog* rumble = nullptr)
    {
        return joysticks.Attach(type, name, axes, buttons, hats, rumble);
    }
    SDL_Joystick* AttachPad(const char* name = "Virtual Pad") { return joysticks.AttachPad(name); }

    // Captures the engine log so tests can count its lines.
    CapturedLog log;
};

TEST_F(VirtualPadTest, ThumbsThroughTheDeadZone)
{
    SDL_Joystick* joystick = AttachPad();
    nInputDevice* pad = system->GetDevice("xinput0");
    ASSERT_NE(pad, nullptr);
    struct Case
    {
        int axis;
        Sint16 raw;
        int32_t input;
        float expected;
    };
    // SDL's stick y grows downwards; the engine's upwards.
    const Case cases[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 7849, nInput_X, 0.0f},
        {SDL_CONTROLLER_AXIS_LEFTX, 7850, nInput_X, 1.0f / 24918.0f},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, nInput_X, 1.0f},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, nInput_X, -1.0f},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, nInput_Y, 1.0f},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, nInput_Y, -1.0f},
        {SDL_CONTROLLER_AXIS_LEFTY, -7850, nInput_Y, 1.0f / 24918.0f},
        {SDL_CONTROLLER_AXIS_RIGHTX, 8689, nInput_S, 0.0f},
        {SDL_CONTROLLER_AXIS_RIGHTX, -8690, nInput_S, -1.0f / 24078.0f},
        {SDL_CONTROLLER_AXIS_RIGHTX, -32768, nInput_S, -1.0f},
        {SDL_CONTROLLER_AXIS_RIGHTY, -32767, nInput_T, 1.0f},
        {SDL_CONTROLLER_AXIS_RIGHTY, 8000, nInput_T, 0.0f},
    };
    // The left stick uses dead zone 7849 and the right 8689, the same as the ThumbValue cases.
    // LEFTY at -7850 reads +1/24918, and RIGHTY at 8000, inside the right dead zone, reads 0.
    for (const Case& c : cases)
    {
        // All four stick axes are zeroed before each case, so only the case's own input may read
        // non-zero.
        for (int axis = SDL_CONTROLLER_AXIS_LEFTX; axis <= SDL_CONTROLLER_AXIS_RIGHTY; ++axis)
            SDL_JoystickSetVirtualAxis(joystick, axis, 0);
        SDL_JoystickSetVirtualAxis(joystick, c.axis, c.raw);
        system->Update();
        for (int32_t input = nInput_X; input <= nInput_T; ++input)
        {
            const float expected = input == c.input ? c.expected : 0.0f;
            EXPECT_NEAR(pad->GetValue(input), expected, 1e-6f) << "axis " << c.axis << " raw " << c.raw << " input " << input;
        }
    }
}

TEST_F(VirtualPadTest, TriggersReachOne)
{
    SDL_Joystick* joystick = AttachPad();
    nInputDevice* pad = system->GetDevice("xinput0");
    // The virtual pad's triggers are full-range axes that SDL folds onto
    // [0, 32767]; these raw values land on trigger bytes 29, 30, 31 and 255.
    struct Case
    {
        Sint16 raw;
        float expected;
    };
    // Traced through TriggerValue, bytes 29 and 30 read 0, 31 reads 1/225 and 255 reads 1.
    const Case cases[] = {{-32768, 0.0f}, {-25300, 0.0f}, {-25000, 0.0f}, {-24800, 1.0f / 225.0f}, {32767, 1.0f}};
    for (const Case& c : cases)
    {
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.raw);
        // The right trigger is held at its lowest, so only Button0 moves during the loop.
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        system->Update();
        EXPECT_FLOAT_EQ(pad->GetValue(nInput_Button0), c.expected) << c.raw;
        EXPECT_FLOAT_EQ(pad->GetValue(nInput_Button0 + 1), 0.0f) << c.raw;
    }
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    system->Update();
    EXPECT_FLOAT_EQ(pad->GetValue(nInput_Button0 + 1), 1.0f);
    // The last values come from the final loop poll: left trigger at full, right at rest.
    EXPECT_FLOAT_EQ(pad->GetLastValue(nInput_Button0), 1.0f);
    EXPECT_FLOAT_EQ(pad->GetLastValue(nInput_Button0 + 1), 0.0f);
}

TEST_F(VirtualPadTest, ButtonBits)
{
    SDL_Joystick* joystick = AttachPad();
    nInputDevice* pad = system->GetDevice("xinput0");
    struct Case
    {
        SDL_GameControllerButton button;
        int32_t key; // -1: no code reads this button
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, nKey_UpArrow},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, nKey_DownArrow},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, nKey_LeftArrow},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, nKey_RightArrow},
        {SDL_CONTROLLER_BUTTON_START, nKey_Start},           {SDL_CONTROLLER_BUTTON_BACK, nKey_Back},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, nKey_L3},          {SDL_CONTROLLER_BUTTON_RIGHTSTICK, nKey_R3},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, nKey_L1},       {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, nKey_R1},
        {SDL_CONTROLLER_BUTTON_A, nKey_Button0},             {SDL_CONTROLLER_BUTTON_B, nKey_Button1},
        {SDL_CONTROLLER_BUTTON_X, nKey_Button2},             {SDL_CONTROLLER_BUTTON_Y, nKey_Button3},
        {SDL_CONTROLLER_BUTTON_GUIDE, -1},
    };
    for (const Case& c : cases)
    {
        // Exactly one button is set per case, and every key code is checked so no other code reads
        // down. GUIDE's -1 matches no code, so all must be released.
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            SDL_JoystickSetVirtualButton(joystick, b, b == c.button ? 1 : 0);
        system->Update();
        for (int32_t key = 0; key < nKey_Count; ++key)
            EXPECT_EQ(pad->IsKeyDown(key), key == c.key) << "button " << c.button << " key " << key;
    }
    // The second step of a held button reads down and was down.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    system->Update();
    system->Update();
    EXPECT_TRUE(pad->IsKeyDown(nKey_Button0));
    EXPECT_TRUE(pad->WasKeyDown(nKey_Button0));
}

TEST_F(VirtualPadTest, SlotsFollowTheOrderOfGameControllers)
{
    SDL_Joystick* first = AttachPad("First Pad");
    Attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Plain Stick", 2, 4, 1);
    SDL_Joystick* second = AttachPad("Second Pad");
    // Slot order follows the game controllers only, so the plain stick attached between the two
    // pads takes no slot.
    nInputDevice* pad0 = system->GetDevice("xinput0");
    nInputDevice* pad1 = system->GetDevice("xinput1");
    nInputDevice* pad2 = system->GetDevice("xinput2");
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, 1);
    system->Update();
    EXPECT_TRUE(pad0->IsKeyDown(nKey_Button0));
    EXPECT_FALSE(pad0->IsKeyDown(nKey_Button1));
    EXPECT_TRUE(pad1->IsKeyDown(nKey_Button1));
    EXPECT_FALSE(pad1->IsKeyDown(nKey_Button0));
    // Only two pads exist, so slot 2 reports kNotConnected.
    EXPECT_EQ(static_cast<nXInputInput*>(pad2)->GetLastResult(), nXInputInput::kNotConnected);

    // Pads are not listed again as controllers; the plain stick is.
    nList<nString> names;
    // Filter 7 lists controllers only, and pads already used by slots are left out.
    system->GetDeviceList(names, 7);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"Plain Stick"}));
}

TEST_F(VirtualPadTest, PlainJoystickHatsButtonsAxesAndRumble)
{
    RumbleLog rumble;
    SDL_Joystick* joystick = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Flight Stick", 8, 32, 1, &rumble);
    Attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Quiet Stick", 2, 2, 0);
    nList<nString> names;
    // Two enumerations keep two controller objects and log force-feedback support once per stick
    // per enumeration.
    for (int round = 0; round < 2; ++round)
    {
        names.Clear();
        system->GetDeviceList(names, 7);
        EXPECT_EQ(Names(names), (std::vector<std::string>{"Flight Stick", "Quiet Stick"}));
    }
    EXPECT_EQ(system->GetControllers().size(), 2u);
    EXPECT_EQ(log.CountLines("    Device 'Flight Stick': FF = True.\n"), 2);
    EXPECT_EQ(log.CountLines("    Device 'Quiet Stick': FF = False.\n"), 2);

    nInputDevice* stick = system->GetDevice("Flight Stick");
    ASSERT_NE(stick, nullptr);
    struct HatCase
    {
        Uint8 hat;
        int32_t down;
    };
    const HatCase hats[] = {{SDL_HAT_UP, nKey_CrossUp},     {SDL_HAT_DOWN, nKey_CrossDown}, {SDL_HAT_LEFT, nKey_CrossLeft},
                            {SDL_HAT_RIGHT, nKey_CrossRight}, {SDL_HAT_RIGHTUP, 0},          {SDL_HAT_LEFTDOWN, 0},
                            {SDL_HAT_CENTERED, 0}};
    for (const HatCase& c : hats)
    {
        SDL_JoystickSetVirtualHat(joystick, 0, c.hat);
        system->Update();
        for (int32_t code = nKey_CrossUp; code <= nKey_CrossRight; ++code)
            EXPECT_EQ(stick->IsKeyDown(code), code == c.down) << "hat " << int(c.hat) << " code " << code;
    }

    // Button index 3 reads as nKey_Button3, axis 0 as X, axis 2 as raw Z, and axis 6 as the slider
    // S.
    SDL_JoystickSetVirtualButton(joystick, 3, 1);
    SDL_JoystickSetVirtualAxis(joystick, 0, -32768);
    SDL_JoystickSetVirtualAxis(joystick, 2, 500);   // Z: raw
    SDL_JoystickSetVirtualAxis(joystick, 6, 32767); // first slider
    system->Update();
    EXPECT_TRUE(stick->IsKeyDown(nKey_Button3));
    EXPECT_FALSE(stick->IsKeyDown(nKey_Button2));
    EXPECT_FLOAT_EQ(stick->GetValue(nInput_X), -1.0f);
    EXPECT_FLOAT_EQ(stick->GetValue(nInput_Z), 500.0f);
    EXPECT_FLOAT_EQ(stick->GetValue(nInput_S), 1.0f);

    // Full strength drives both rumble motors to 65535, and zero strength stops both.
    stick->SetEffect(10000.0f);
    ASSERT_FALSE(rumble.calls.empty());
    EXPECT_EQ(rumble.calls.back(), std::make_pair(Uint16(65535), Uint16(65535)));
    stick->SetEffect(0.0f);
    EXPECT_EQ(rumble.calls.back(), std::make_pair(Uint16(0), Uint16(0)));
}

// A device pulled out while held must not leave its last state behind: the
// next poll reads it released and centred, the one before as it was.
TEST_F(VirtualPadTest, DevicesPulledOutReadReleasedAndCentred)
{
    SDL_Joystick* joystick = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Flight Stick", 2, 4, 1);
    SDL_Joystick* padJoystick = AttachPad();
    nList<nString> names;
    system->GetDeviceList(names, 0);
    nInputDevice* stick = system->GetDevice("Flight Stick");
    nInputDevice* pad = system->GetDevice("xinput0");
    ASSERT_NE(stick, nullptr);
    ASSERT_NE(pad, nullptr);

    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_DOWN);
    SDL_JoystickSetVirtualButton(joystick, 1, 1);
    SDL_JoystickSetVirtualAxis(joystick, 0, 32767);
    SDL_JoystickSetVirtualButton(padJoystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(padJoystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    system->Update();
    ASSERT_TRUE(stick->IsKeyDown(nKey_CrossDown));
    ASSERT_TRUE(stick->IsKeyDown(nKey_Button1));
    ASSERT_TRUE(pad->IsKeyDown(nKey_Button0));
    ASSERT_FLOAT_EQ(pad->GetValue(nInput_X), 1.0f);

    // Index 0 is detached repeatedly because each detach renumbers the remaining joysticks.
    while (SDL_NumJoysticks() > 0)
        SDL_JoystickDetachVirtual(0);
    system->Update();
    // Every code from Button0 to CrossRight must read released on both the stick and the pad.
    for (int32_t code = nKey_Button0; code <= nKey_CrossRight; ++code)
    {
        EXPECT_FALSE(stick->IsKeyDown(code)) << code;
        EXPECT_FALSE(pad->IsKeyDown(code)) << code;
    }
    EXPECT_EQ(stick->GetValue(nInput_X), 0.0f);
    EXPECT_EQ(pad->GetValue(nInput_X), 0.0f);
    EXPECT_TRUE(stick->WasKeyDown(nKey_CrossDown));
    EXPECT_TRUE(pad->WasKeyDown(nKey_Button0));
}

} // namespace
