/*
 * Tests the script natives for file access, script inclusion and input devices. Each test builds a
 * ScriptHarness, runs script text through it, and compares the result text, or "error: " plus the
 * message, with the expected string. File tests mount a fresh folder through Box. Input tests put
 * their own input system into the platform singleton, let scripts query it between Update calls,
 * and put the previous system back at the end. Each fixture closes the VM before the devices or
 * the system go away.
 */
#include <gtest/gtest.h>

#include <SDL_scancode.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

#include "../../platform/InputTestSupport.h"
#include "../../support/MountedFolder.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "core/nMetaFile.h"
#include "platform/Platform.h"
#include "platform/input/nInputSystemLinux.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

using zztest::ScriptHarness;

namespace {

// "@box/" serves a fresh folder; "outside.txt" sits beside it, out of the
// mount's reach.
struct Box : zztest::MountedFolder
{
    // The relative write goes to the folder that holds the mounted one, so the file exists on disk
    // but has no "@box/" path; the climbing test reads it back through parent.
    Box() : MountedFolder("@box/") { Write("../outside.txt", "secret"); }
};

// The blob's bytes as a text of codes ("97,0,98").
const char* kBlobCodes = "function Codes(b) { local s = \"\"; for (local i = 0; i < b.len(); ++i) "
                         "s += (i ? \",\" : \"\") + b[i]; return s; }";

// Text with an embedded NUL must reach the file whole: the blob reads back as "97,0,98", and the
// file on disk is three bytes long.
TEST(FileNatives, ReadWriteAndExistByVirtualPath)
{
    ScriptHarness h;
    Box box;
    // An existing empty file reads as a zero-length blob, not as a failure to open.
    box.Write("empty.bin", "");
    // Codes must be defined in the root table before any case calls it.
    ASSERT_TRUE(h.Run(kBlobCodes));
    // "@nomount" has no mount, so FileExists answers false and every read or write fails to open.
    zztest::RunCases(h, {
        {"FileWriteFromString(\"@box/a.txt\", \"a\\x00b\")", "null"},
        {"FileExists(\"@box/a.txt\")", "true"},
        {"Codes(FileReadAsBlob(\"@box/a.txt\"))", "97,0,98"},
        {"FileReadAsBlob(\"@box/empty.bin\").len()", "0"},
        {"FileExists(\"@box/none.txt\")", "false"},
        {"FileExists(\"@nomount/none.txt\")", "false"},
        {"FileReadAsBlob(\"@box/none.txt\")", "error: Failed to open file '@box/none.txt'."},
        // Through a blob, every byte.
        {"(function() { local b = blob(3); b[0] = 1; b[1] = 0; b[2] = 255; "
         "FileWriteFromBlob(\"@box/b.bin\", b); return Codes(FileReadAsBlob(\"@box/b.bin\")); })()",
         "1,0,255"},
        {"FileWriteFromBlob(\"@box/c.bin\", \"not a blob\")", "error: Invalid blob argument."},
        {"FileWriteFromBlob(\"@nomount/c.bin\", blob(1))", "error: Failed to open file '@nomount/c.bin'."},
        {"FileWriteFromString(\"@nomount/c.txt\", \"x\")", "error: Failed to open file '@nomount/c.txt'."},
        // The path fills the text, never formats it.
        {"FileReadAsBlob(\"@box/%s%n%d\")", "error: Failed to open file '@box/%s%n%d'."},
    });
    // The write refused for a non-blob argument left no c.bin behind.
    EXPECT_FALSE(box.Has("c.bin"));
    // The length argument is needed, because building the string from the literal alone would stop
    // at the NUL and compare only "a".
    EXPECT_EQ(box.Read("a.txt"), std::string("a\0b", 3));
}

// Writing empty data still creates or truncates the file, so it never keeps old content.
TEST(FileNatives, AnEmptyStringWritesAnEmptyFile)
{
    ScriptHarness h;
    Box box;
    box.Write("old.txt", "old content");
    EXPECT_EQ(h.Eval("FileWriteFromString(\"@box/old.txt\", \"\")"), "null");
    EXPECT_TRUE(box.Has("old.txt"));
    EXPECT_EQ(box.Read("old.txt"), "");
    EXPECT_EQ(h.Eval("FileWriteFromBlob(\"@box/zero.bin\", blob(0))"), "null");
    EXPECT_TRUE(box.Has("zero.bin"));
}

// Installed through SetSyncFunction so that each sync CFile makes reports failure, whatever
// argument it gets.
int FailingSync(int)
{
    return -1;
}

TEST(FileNatives, AWriteWhoseCloseFailsFailsAndKeepsTheOldFile)
{
    ScriptHarness h;
    Box box;
    box.Write("keep.txt", "old content");
    // The previous hook is kept and put back right after the two writes, before any check, so the
    // failing sync never reaches later tests.
    const Bv::IO::CFile::SyncFunction previous = Bv::IO::CFile::SetSyncFunction(FailingSync);
    const std::string text = h.Eval("FileWriteFromString(\"@box/keep.txt\", \"new\")");
    const std::string blob = h.Eval("FileWriteFromBlob(\"@box/keep.txt\", blob(4))");
    Bv::IO::CFile::SetSyncFunction(previous);
    EXPECT_EQ(text, "error: An error occurred while writing string to file '@box/keep.txt'.");
    EXPECT_EQ(blob, "error: An error occurred while writing blob to file '@box/keep.txt'.");
    // Both failed writes leave the file's old bytes in place, so a close that fails does not
    // replace the file with a partial one.
    EXPECT_EQ(box.Read("keep.txt"), "old content");
}

TEST(FileNatives, PathsClimbingOutOfTheMountAreRefused)
{
    ScriptHarness h;
    Box box;
    zztest::RunCases(h, {
        {"FileExists(\"@box/../outside.txt\")", "false"},
        {"FileReadAsBlob(\"@box/../outside.txt\")", "error: Failed to open file '@box/../outside.txt'."},
        {"FileWriteFromString(\"@box/../outside.txt\", \"x\")",
         "error: Failed to open file '@box/../outside.txt'."},
        {"Include(\"@box/../outside.txt\")", "error: Failed to include script '@box/../outside.txt'."},
    });
    // The file is read straight from disk, outside the mount. operator>> reads one word, which is
    // enough because "secret" has no spaces.
    std::ifstream outside(box.parent + "/outside.txt");
    std::string kept;
    outside >> kept;
    EXPECT_EQ(kept, "secret");
}

TEST(IncludeNatives, RunInTheRootTableEveryTime)
{
    ScriptHarness h;
    Box box;
    // Each run of lib.nut adds one to counter in the root table, so its final value counts how
    // many times the file ran.
    box.Write("lib.nut", "counter <- (\"counter\" in getroottable()) ? counter + 1 : 1;\nfunction Twice(x) { return 2 * x; }\n");
    box.Write("broken.nut", "function (\n");
    box.Write("empty.nut", "");
    // Include and then Import give counter 2, so Import runs a file again even after it was
    // included. The empty file counts as a failure. A syntax error makes Include return null and
    // only records a compile event.
    zztest::RunCases(h, {
        {"Include(\"@box/lib.nut\")", "null"},
        {"Twice(21)", "42"},
        {"Import(\"@box/lib.nut\")", "null"},
        {"counter", "2"},
        {"Include(\"@box/missing.nut\")", "error: Failed to include script '@box/missing.nut'."},
        {"Import(\"@box/empty.nut\")", "error: Failed to include script '@box/empty.nut'."},
        {"Include(\"@box/broken.nut\")", "null"},
    });
    EXPECT_TRUE(h.log.Has("[*] Failed to open '@box/missing.nut'."));
    ASSERT_FALSE(h.events.empty());
    // rfind with position 0 can only match at the start, so this is a starts-with test on the last
    // event.
    EXPECT_EQ(h.events.back().rfind("compile ", 0), 0u) << h.events.back();
    EXPECT_NE(h.events.back().find("@box/broken.nut"), std::string::npos);
}

TEST(IncludeNatives, AFileIncludingItselfEndsAsOneScriptError)
{
    ScriptHarness h;
    Box box;
    box.Write("self.nut", "depth <- (\"depth\" in getroottable()) ? depth + 1 : 1;\nInclude(\"@box/self.nut\");\n");
    // Events recorded before this run are skipped, so only exceptions from the self-inclusion are
    // counted.
    const size_t before = h.events.size();
    h.Run("Include(\"@box/self.nut\");");
    int exceptions = 0;
    for (size_t i = before; i < h.events.size(); ++i)
        exceptions += h.events[i].rfind("exception ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(exceptions, 1);
    // The nesting message may reach either the log or the last event, so either one passes.
    EXPECT_TRUE(h.log.Has("nested too deeply") || h.events.back().find("nested too deeply") != std::string::npos);
}

// The input system over fake sources, bound to a window that has the focus
// and handed to the platform, where the natives find it.
class InputNativesTest : public inputtest::InputSystemTest
{
protected:
    // The 800 by 600 window size sets the mouse scale: a cursor x of 400 reads as 0.5. The globals
    // kb, mouse and pad are fetched only after the system is handed to the platform, because the
    // natives look devices up there.
    InputNativesTest()
    {
        system.BindWindow(window);
        input.focusWindow = window;
        input.width = 800;
        input.height = 600;
        pads.joysticks = {inputtest::MakeJoystick("Wheel", 1, 10, true)};
        previous = Bv::Platform::Get()->GetInputSystem();
        Bv::Platform::Get()->SetInputSystem(&system);
        h.Run("kb <- GetKeyboardDevice(); mouse <- GetMouseDevice(); pad <- GetInputDevice(\"xinput0\");");
    }
    // Closing the VM first drops kb, mouse and pad while the system they came from is still
    // installed.
    ~InputNativesTest() override
    {
        h.vm->Close();
        Bv::Platform::Get()->SetInputSystem(previous);
    }

    ScriptHarness h;
    nInputSystem* previous = nullptr;
};

// Pressed means down in this poll and up in the last one. Holding space over two polls gives
// "true,false,true" and then "true,true,false"; releasing it gives "false,true,false".
TEST_F(InputNativesTest, KeysArePressedForOnePollOnly)
{
    const char* now = "DeviceIsKeyDown(kb, KeySpace) + \",\" + DeviceWasKeyDown(kb, KeySpace) + \",\" + "
                      "DeviceKeyPressed(kb, KeySpace)";
    system.Update();
    EXPECT_EQ(h.Eval(now), "false,false,false");
    input.heldScancodes = {SDL_SCANCODE_SPACE};
    system.Update();
    EXPECT_EQ(h.Eval(now), "true,false,true");
    // Within one poll every query sees the same state.
    EXPECT_EQ(h.Eval(now), "true,false,true");
    system.Update();
    EXPECT_EQ(h.Eval(now), "true,true,false");
    input.heldScancodes.clear();
    system.Update();
    EXPECT_EQ(h.Eval(now), "false,true,false");
    // The keyboard has no axis to set, so the call answers false. Codes 0 and 999 also answer
    // false rather than an error.
    EXPECT_EQ(h.Eval("DeviceInputSetValue(kb, DeviceAxisX, 0.5)"), "false");
    EXPECT_EQ(h.Eval("DeviceIsKeyDown(kb, 0)"), "false");
    EXPECT_EQ(h.Eval("DeviceIsKeyDown(kb, 999)"), "false");
}

// Cursor x goes from 400 to 200 over 800, so the value is 0.25 and the last value is 0.5; y is 150
// over 600, which is 0.25.
TEST_F(InputNativesTest, MouseValuesAndWarps)
{
    input.cursorX = 400;
    input.cursorY = 150;
    system.Update();
    input.cursorX = 200;
    input.buttons = SDL_BUTTON_LMASK;
    system.Update();
    zztest::RunCases(h, {
        {"DeviceInputValue(mouse, DeviceAxisX)", "0.25"},
        {"DeviceInputLastValue(mouse, DeviceAxisX)", "0.5"},
        {"DeviceInputValue(mouse, DeviceAxisY)", "0.25"},
        {"DeviceKeyPressed(mouse, KeyButton0)", "true"},
        {"DeviceInputValue(mouse, 99)", "0"},
        {"DeviceInputSetValue(mouse, DeviceAxisX, 0.75)", "true"},
        {"DeviceInputSetValue(mouse, DeviceAxisY, 1)", "true"},
    });
    // Setting x to 0.75 warps to 0.75 × 800 = 600 and keeps y at 150. Setting y to 1 then warps to
    // 600 × 1 = 600 and keeps the new x of 600.
    ASSERT_EQ(input.warps.size(), 2u);
    EXPECT_EQ(input.warps[0], std::make_pair(600, 150));
    EXPECT_EQ(input.warps[1], std::make_pair(600, 600));
}

TEST_F(InputNativesTest, DevicesListAndPadsAnswer)
{
    // The mouse and the keyboard come first, then the four xinput slots, which are listed even
    // with no pad present, then "Wheel".
    EXPECT_EQ(h.Eval("(function() { local s = \"\"; foreach (n in GetDeviceList()) s += n + \";\"; return s; })()"),
              "mouse;keyboard;xinput0;xinput1;xinput2;xinput3;Wheel;");
    pads.padPresent[0] = true;
    pads.pads[0].buttons = nXInputState::A;
    // A full thumb value of 32767 reads as axis 1, and a trigger of 255 reads as DeviceButton1 1.
    // The last value is 0 because the previous poll saw no pad.
    pads.pads[0].thumbLX = 32767;
    pads.pads[0].rightTrigger = 255;
    system.Update();
    zztest::RunCases(h, {
        {"DeviceIsKeyDown(pad, KeyButton0)", "true"},
        {"DeviceIsKeyDown(pad, KeyButton1)", "false"},
        {"DeviceInputValue(pad, DeviceAxisX)", "1"},
        {"DeviceInputValue(pad, DeviceButton1)", "1"},
        {"DeviceInputLastValue(pad, DeviceAxisX)", "0"},
        {"DeviceSetEffect(GetInputDevice(\"Wheel\"), 10000.0)", "null"},
        {"DeviceSetEffect(GetInputDevice(\"Wheel\"), 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'float'"},
        {"GetInputDevice(\"nothing\").isNull()", "true"},
        {"DeviceIsKeyDown(GetInputDevice(\"nothing\"), KeySpace)", "error: Object is null"},
        {"DeviceIsKeyDown(MetafileNew(), KeySpace)", "error: Native reference to 'InputDevice' expected, got 'Metafile'"},
    });
    // Only the Wheel call rumbles: 10000.0 gives the full 65535. The call with an integer is
    // refused before it reaches the device.
    ASSERT_EQ(pads.rumbles.size(), 1u);
    EXPECT_EQ(pads.rumbles[0], std::make_pair(10, uint16_t(65535)));
}

// SDL's virtual devices read by the real pad source, through an input system
// handed to the platform: scripts see what each poll read, between polls.
class VirtualJoystickNativesTest : public inputtest::VirtualJoystickTest
{
protected:
    void SetUp() override
    {
        VirtualJoystickTest::SetUp();
        // When the base set up no system, the platform is left untouched; TearDown makes the same
        // check before restoring.
        if (!system)
            return;
        previous = Bv::Platform::Get()->GetInputSystem();
        Bv::Platform::Get()->SetInputSystem(system.get());
    }
    // The script's references go before the devices.
    void TearDown() override
    {
        h.vm->Close();
        if (system)
            Bv::Platform::Get()->SetInputSystem(previous);
        VirtualJoystickTest::TearDown();
    }

    nInputSystem* previous = nullptr;
    ScriptHarness h;
};

TEST_F(VirtualJoystickNativesTest, PadsAndSticksAnswerBetweenPolls)
{
    inputtest::RumbleLog rumble;
    SDL_Joystick* first = joysticks.AttachPad("First Pad");
    SDL_Joystick* flight = joysticks.Attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Flight Stick", 8, 32, 1, &rumble);
    SDL_Joystick* second = joysticks.AttachPad("Second Pad");
    joysticks.Attach(SDL_JOYSTICK_TYPE_UNKNOWN, "Quiet Stick", 2, 2, 0);
    ASSERT_TRUE(first && flight && second);
    // Pads fill the slots in SDL's order and are not listed again; plain
    // sticks follow in the order attached.
    EXPECT_EQ(h.Eval("(function() { local s = \"\"; foreach (n in GetDeviceList()) s += n + \";\"; return s; })()"),
              "mouse;keyboard;xinput0;xinput1;xinput2;xinput3;Flight Stick;Quiet Stick;");
    ASSERT_TRUE(h.Run("pad0 <- GetInputDevice(\"xinput0\"); pad1 <- GetInputDevice(\"xinput1\");"
                      "stick <- GetInputDevice(\"Flight Stick\"); quiet <- GetInputDevice(\"Quiet Stick\");"));

    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, 1);
    // SDL takes a trigger's first reading for its rest: it is pulled later.
    SDL_JoystickSetVirtualAxis(second, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    SDL_JoystickSetVirtualButton(flight, 3, 1);
    SDL_JoystickSetVirtualAxis(flight, 0, -32768);
    SDL_JoystickSetVirtualHat(flight, 0, SDL_HAT_UP);
    // Set, not yet polled: scripts still see the previous poll.
    zztest::RunCases(h, {
        {"DeviceIsKeyDown(pad0, KeyButton0)", "false"},
        {"DeviceInputValue(pad0, DeviceAxisX)", "0"},
        {"DeviceIsKeyDown(stick, KeyButton3)", "false"},
    });
    // Values set on the virtual devices reach scripts only through this poll.
    system->Update();
    zztest::RunCases(h, {
        {"DeviceIsKeyDown(pad0, KeyButton0)", "true"},
        {"DeviceKeyPressed(pad0, KeyButton0)", "true"},
        {"DeviceIsKeyDown(pad0, KeyButton1)", "false"},
        {"DeviceInputValue(pad0, DeviceAxisX)", "1"},
        {"DeviceInputLastValue(pad0, DeviceAxisX)", "0"},
        {"DeviceInputValue(pad0, DeviceButton1)", "0"},
        {"DeviceIsKeyDown(pad1, KeyButton1)", "true"},
        {"DeviceIsKeyDown(pad1, KeyButton0)", "false"},
        {"DeviceInputValue(pad1, DeviceButton1)", "0"},
        {"DeviceInputValue(pad1, DeviceAxisX)", "0"},
        {"DeviceIsKeyDown(stick, KeyButton3)", "true"},
        {"DeviceIsKeyDown(stick, KeyButton2)", "false"},
        {"DeviceIsKeyDown(stick, KeyCrossUp)", "true"},
        {"DeviceInputValue(stick, DeviceAxisX)", "-1"},
    });
    // Moving the axis from 32767 to -32768 gives a value of -1 and a last value of 1 in the next
    // poll. Button A stays held, so it is down and was down, but not pressed.
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(second, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    system->Update();
    zztest::RunCases(h, {
        {"DeviceInputValue(pad1, DeviceButton1)", "1"},
        {"DeviceInputLastValue(pad1, DeviceButton1)", "0"},
        {"DeviceIsKeyDown(pad0, KeyButton0)", "true"},
        {"DeviceWasKeyDown(pad0, KeyButton0)", "true"},
        {"DeviceKeyPressed(pad0, KeyButton0)", "false"},
        {"DeviceInputValue(pad0, DeviceAxisX)", "-1"},
        {"DeviceInputLastValue(pad0, DeviceAxisX)", "1"},
    });
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, 0);
    system->Update();
    zztest::RunCases(h, {
        {"DeviceIsKeyDown(pad0, KeyButton0)", "false"},
        {"DeviceWasKeyDown(pad0, KeyButton0)", "true"},
        {"DeviceKeyPressed(pad0, KeyButton0)", "false"},
    });

    // The stick with a motor rumbles at the strength's share of full; the
    // one without and the pads take the call and do nothing.
    zztest::RunCases(h, {
        {"DeviceSetEffect(stick, 5000.0)", "null"},
        {"DeviceSetEffect(quiet, 5000.0)", "null"},
        {"DeviceSetEffect(pad0, 5000.0)", "null"},
    });
    ASSERT_EQ(rumble.calls.size(), 1u);
    // A strength of 5000.0 is half of the 10000.0 that gave 65535 on the Wheel, so both motors get
    // 32767. A strength of 0.0 then sends 0 to both motors.
    EXPECT_EQ(rumble.calls[0], std::make_pair(Uint16(32767), Uint16(32767)));
    EXPECT_EQ(h.Eval("DeviceSetEffect(stick, 0.0)"), "null");
    ASSERT_EQ(rumble.calls.size(), 2u);
    EXPECT_EQ(rumble.calls[1], std::make_pair(Uint16(0), Uint16(0)));
}

// With no input system, the mouse and the device list come back empty. The keyboard still returns
// a reference whose type is checked here.
TEST(InputNatives, WithoutAnInputSystemDevicesAreEmpty)
{
    ScriptHarness h;
    ASSERT_EQ(Bv::Platform::Get()->GetInputSystem(), nullptr);
    zztest::RunCases(h, {
        {"GetMouseDevice().isNull()", "true"},
        {"GetKeyboardDevice().type()", "46"},
        {"GetDeviceList().len()", "0"},
        {"DeviceIsKeyDown(GetMouseDevice(), KeyButton0)", "error: Object is null"},
    });
}

TEST(InputNatives, ConstantsAreTheInputSystemsCodes)
{
    ScriptHarness h;
    zztest::RunCases(h, {
        {"KeyEnter", "55"},          {"KeyReturn", "40"},      {"KeyZ", "81"},
        {"KeyButton30", "112"},      {"KeyCrossRight", "125"}, {"KeyF12", "35"},
        {"KeyNumpad9", "50"},        {"DeviceButton15", "28"}, {"DeviceAxisRotR", "12"},
        {"DeviceTypeGame", "3"},     {"KeySuppr", "14"},       {"KeyR3", "121"},
    });
    // A key added to or removed from the input system's table changes this count, and that shows
    // here together with the fixed codes above.
    EXPECT_EQ(nKey_Count, 126);
}

} // namespace
