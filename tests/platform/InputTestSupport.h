#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Log.h"
#include "platform/input/nInputSource.h"
#include "platform/input/nInputSystemLinux.h"
#include "platform/input/nPadSource.h"
#include "platform/linux/EventPump.h"
#include "../support/CapturedLog.h"

namespace inputtest {

// Keyboard, mouse and focus as the test sets them; records cursor warps.
class FakeInputSource : public nInputSource
{
public:
    struct Shared
    {
        void* focusWindow = nullptr;
        std::set<int32_t> heldScancodes;
        uint32_t buttons = 0;
        int32_t cursorX = 0;
        int32_t cursorY = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::vector<std::pair<int32_t, int32_t>> warps;
    };

    // The input system owns its source: the test keeps the state it reads.
    explicit FakeInputSource(Shared* shared) : m_shared(shared) {}

    bool HasFocus(void* window) override { return window != nullptr && window == m_shared->focusWindow; }
    bool IsScancodeDown(int32_t scancode) override { return m_shared->heldScancodes.count(scancode) != 0; }
    uint32_t GetMouseButtons() override { return m_shared->buttons; }
    bool GetCursor(void*, int32_t& x, int32_t& y) override
    {
        x = m_shared->cursorX;
        y = m_shared->cursorY;
        return true;
    }
    bool GetClientSize(void*, int32_t& width, int32_t& height) override
    {
        width = m_shared->width;
        height = m_shared->height;
        return true;
    }
    bool WarpCursor(void*, int32_t x, int32_t y) override
    {
        m_shared->warps.emplace_back(x, y);
        m_shared->cursorX = x;
        m_shared->cursorY = y;
        return true;
    }

private:
    Shared* m_shared;
};

// Controllers as the test lists them; records every call that reaches a device.
class FakePadSource : public nPadSource
{
public:
    struct Shared
    {
        bool startFails = false;
        nXInputState pads[4];
        bool padPresent[4] = {false, false, false, false};
        std::vector<JoystickInfo> joysticks;
        std::vector<int32_t> unopenable;
        std::vector<std::string> calls;
        std::vector<std::pair<int32_t, uint16_t>> rumbles;
        nJoystickState stick;
    };

    explicit FakePadSource(Shared* shared) : m_shared(shared) {}

    bool Start() override { return !m_shared->startFails; }
    void Refresh() override { m_shared->calls.push_back("refresh"); }
    bool ReadPad(int32_t slot, nXInputState& state) override
    {
        m_shared->calls.push_back("pad" + std::to_string(slot));
        state = nXInputState();
        if (!m_shared->padPresent[slot])
            return false;
        state = m_shared->pads[slot];
        return true;
    }
    void ListJoysticks(std::vector<JoystickInfo>& out) override
    {
        out.insert(out.end(), m_shared->joysticks.begin(), m_shared->joysticks.end());
    }
    bool OpenJoystick(int32_t id) override
    {
        m_shared->calls.push_back("open" + std::to_string(id));
        for (int32_t bad : m_shared->unopenable)
        {
            if (bad == id)
                return false;
        }
        return true;
    }
    void CloseJoystick(int32_t id) override { m_shared->calls.push_back("close" + std::to_string(id)); }
    bool ReadJoystick(int32_t id, nJoystickState& state) override
    {
        m_shared->calls.push_back("read" + std::to_string(id));
        state = m_shared->stick;
        return true;
    }
    bool SetRumble(int32_t id, uint16_t level) override
    {
        m_shared->rumbles.emplace_back(id, level);
        return true;
    }

private:
    Shared* m_shared;
};

inline nPadSource::JoystickInfo MakeJoystick(const char* name, uint8_t guidByte, int32_t id, bool forceFeedback)
{
    nPadSource::JoystickInfo info;
    info.name = name;
    info.guid[0] = guidByte;
    info.id = id;
    info.forceFeedback = forceFeedback;
    return info;
}

// The input system over the fakes above, with its log kept; the window is
// not bound.
class InputSystemTest : public ::testing::Test
{
protected:
    InputSystemTest() : system(new FakeInputSource(&input), new FakePadSource(&pads), &pump) {}

    CapturedLog log;
    FakeInputSource::Shared input;
    FakePadSource::Shared pads;
    Bv::EventPump pump;
    void* window = reinterpret_cast<void*>(0x1234);
    nInputSystemLinux system;
};

// The rumble calls a virtual device received, as (low, high) motor levels.
struct RumbleLog
{
    std::vector<std::pair<Uint16, Uint16>> calls;
};

inline int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high)
{
    static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
    return 0;
}

// SDL's virtual joysticks for one test, read by the real SDL pad source:
// the controller subsystem runs while this lives, and every device attached
// through it is closed and detached at the end.
class VirtualJoysticks
{
public:
    VirtualJoysticks() = default;
    VirtualJoysticks(const VirtualJoysticks&) = delete;
    VirtualJoysticks& operator=(const VirtualJoysticks&) = delete;
    ~VirtualJoysticks()
    {
        for (SDL_Joystick* joystick : m_opened)
            SDL_JoystickClose(joystick);
        if (!m_started)
            return;
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    // Starts the subsystem; "" when the test can go on, otherwise why not
    // (real controllers attached would shift the virtual ones' slots). A
    // subsystem that cannot start fails the test.
    std::string Start()
    {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        {
            ADD_FAILURE() << "SDL cannot start its controllers: " << SDL_GetError();
            return "no controller subsystem";
        }
        m_started = true;
        if (SDL_NumJoysticks() != 0)
            return "real controllers are attached; their slots would shift the virtual ones";
        return "";
    }

    // Attaches a virtual device; the handle sets its inputs.
    SDL_Joystick* Attach(SDL_JoystickType type, const char* name, int axes, int buttons, int hats,
                         RumbleLog* rumble = nullptr)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = name;
        if (rumble)
        {
            desc.userdata = rumble;
            desc.Rumble = RecordRumble;
        }
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        if (joystick)
            m_opened.push_back(joystick);
        return joystick;
    }

    // A device SDL takes for a game controller (every axis and button).
    SDL_Joystick* AttachPad(const char* name = "Virtual Pad")
    {
        return Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, name, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    }

private:
    bool m_started = false;
    std::vector<SDL_Joystick*> m_opened;
};

// An input system whose controllers are SDL's virtual devices, read by the
// real SDL pad source; keyboard and mouse are fakes, the window has the focus.
// Skipped where real controllers are attached.
class VirtualJoystickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string whyNot = joysticks.Start();
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        input.focusWindow = window;
        system = std::make_unique<nInputSystemLinux>(new FakeInputSource(&input), nullptr, &pump);
        system->BindWindow(window);
    }
    // The system goes before the devices it reads.
    void TearDown() override { system.reset(); }

    VirtualJoysticks joysticks;
    FakeInputSource::Shared input;
    Bv::EventPump pump;
    void* window = reinterpret_cast<void*>(0x1234);
    // Null when the test is skipped.
    std::unique_ptr<nInputSystemLinux> system;
};

inline SDL_Event WheelEvent(float y, float x, bool flipped = false)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_MOUSEWHEEL;
    event.wheel.preciseY = y;
    event.wheel.preciseX = x;
    event.wheel.y = static_cast<Sint32>(y);
    event.wheel.x = static_cast<Sint32>(x);
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return event;
}

inline SDL_Event FocusEvent(Uint32 windowId, bool gained)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return event;
}

} // namespace inputtest
