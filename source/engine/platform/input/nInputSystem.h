#pragma once

#include <cstdint>

#include "core/nList.h"
#include "core/nString.h"

class nInputDevice;

// The engine's polled input devices, found by name. The platform owns one;
// the viewer binds it to its output window and calls Update at the start of
// every step.
class nInputSystem
{
public:
    virtual ~nInputSystem() = default;

    virtual bool IsActive() { return true; }
    virtual void Update() = 0;
    // The native window (an SDL_Window* here) the devices read against.
    virtual void* GetWindow() { return nullptr; }
    virtual void BindWindow(void*) {}
    // Appends device names; filter 0 lists every type, else only devices of
    // that type, plus the game controllers found on the system.
    virtual bool GetDeviceList(nList<nString>&, int32_t) { return true; }
    // Null when no device has that name.
    virtual nInputDevice* GetDevice(const char* name) = 0;
};
