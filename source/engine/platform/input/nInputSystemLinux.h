#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/nSharedPtr.h"
#include "platform/input/nInputSystem.h"
#include "platform/linux/EventPump.h"

class nInputSource;
class nPadSource;
class nMouseInputLinux;
class nKeyboardInputLinux;
class nXInputInput;
class nDInputInput;

// The input system on Linux: the mouse and the keyboard through an input
// source, four pad slots and any further game controllers through a pad
// source, the wheel from the event pump. Polls only while the bound window
// has the focus. Main thread only.
class nInputSystemLinux : public nInputSystem, public Bv::EventPump::Subscriber
{
public:
    // Null arguments take SDL's sources and the process's event pump; the
    // sources are owned.
    explicit nInputSystemLinux(nInputSource* source = nullptr, nPadSource* pads = nullptr,
                               Bv::EventPump* pump = nullptr);
    ~nInputSystemLinux() override;
    nInputSystemLinux(const nInputSystemLinux&) = delete;
    nInputSystemLinux& operator=(const nInputSystemLinux&) = delete;

    bool IsActive() override { return m_focus; }
    void Update() override;
    void* GetWindow() override { return m_window; }
    void BindWindow(void* window) override;
    bool GetDeviceList(nList<nString>& names, int32_t filter) override;
    nInputDevice* GetDevice(const char* name) override;
    virtual nMouseInputLinux* GetMouse() { return m_mouse; }
    virtual nKeyboardInputLinux* GetKeyboard() { return m_keyboard; }

    // Wheel movement arrives here between polls.
    void OnEvent(const SDL_Event& event) override;

    // The game controllers met so far, in the order they were first seen.
    const std::vector<nSharedPtr<nDInputInput>>& GetControllers() const { return m_controllers; }

private:
    void EnumerateControllers();

    void* m_window = nullptr; // borrowed: the renderer's output window, unbound before it closes
    bool m_subscribed = false;
    bool m_focus = false;
    // Shared with the scripts; detached from the sources when this goes, so
    // they may outlive the sources declared below.
    nSharedPtr<nMouseInputLinux> m_mouse;
    nSharedPtr<nKeyboardInputLinux> m_keyboard;
    nSharedPtr<nXInputInput> m_pads[4];
    std::vector<nSharedPtr<nDInputInput>> m_controllers;
    std::unique_ptr<nInputSource> m_source;
    std::unique_ptr<nPadSource> m_padSource;
    Bv::EventPump* m_pump; // borrowed: the given pump or the process's, which outlive this
};
