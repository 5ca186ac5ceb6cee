/*
 * Builds the Linux input devices, polls them and hands them out by name. The constructor puts in
 * SDL-backed sources when none are given, then makes the mouse and keyboard over the input source.
 * BindWindow points the mouse at the window and subscribes once to the event pump, whose wheel
 * events OnEvent adds to the mouse between polls. Update polls the mouse and keyboard only while
 * the window has focus, and polls pads and controllers only once one is in use. Pad slots are made
 * on their first GetDevice lookup; other controllers come from GetDeviceList, which matches them
 * to known objects through EnumerateControllers.
 */
#include "platform/input/nInputSystemLinux.h"

#include <SDL.h>

#include <cstring>

#include "core/Log.h"
#include "platform/input/nDInputInput.h"
#include "platform/input/nKeyboardInputLinux.h"
#include "platform/input/nMouseInputLinux.h"
#include "platform/input/nSDLInputSource.h"
#include "platform/input/nSDLPadSource.h"
#include "platform/input/nXInputInput.h"

namespace {

// The names GetDevice matches to pad slots 0 to 3, and the names GetDeviceList lists for filter 0
// or 3.
const char* const kPadNames[4] = {"xinput0", "xinput1", "xinput2", "xinput3"};

// Linear search, used so a controller whose name repeats an entry already in the list is not added
// twice.
bool ListHolds(const nList<nString>& names, const nString& name)
{
    for (const nString& entry : names)
    {
        if (entry == name)
            return true;
    }
    return false;
}

} // namespace

// The pump is set in the initialiser list so the body can hand it to the default SDL source;
// m_source is set before the mouse and keyboard, which are given its raw pointer.
nInputSystemLinux::nInputSystemLinux(nInputSource* source, nPadSource* pads, Bv::EventPump* pump)
    : m_pump(pump ? pump : &Bv::EventPump::Get())
{
    m_source.reset(source ? source : new nSDLInputSource(m_pump));
    m_padSource.reset(pads ? pads : new nSDLPadSource());
    m_mouse = new nMouseInputLinux(m_source.get());
    m_keyboard = new nKeyboardInputLinux(m_source.get());
}

nInputSystemLinux::~nInputSystemLinux()
{
    // Unsubscribing first means the pump keeps no pointer to this once it is gone.
    if (m_subscribed)
        m_pump->Unsubscribe(this);
    // Scripts may still hold devices: cut them off from the sources that die here.
    for (nXInputInput* pad : m_pads)
    {
        if (pad)
            pad->Detach();
    }
    for (nDInputInput* controller : m_controllers)
        controller->Detach();
    m_keyboard->Detach();
    m_mouse->Detach();
}

void nInputSystemLinux::BindWindow(void* window)
{
    m_window = window;
    m_mouse->SetWindow(window);
    if (m_subscribed)
        return;
    Bv::Log::Headline() << "Input system is installing windows hook.\n";
    m_subscribed = m_pump->Subscribe(this);
    // On failure m_subscribed stays false, so the next BindWindow tries again and the destructor
    // does not unsubscribe.
    if (!m_subscribed)
        Bv::Log::Error() << "Input system hook installation failed.\n";
}

void nInputSystemLinux::OnEvent(const SDL_Event& event)
{
    if (event.type != SDL_MOUSEWHEEL)
        return;
    float vertical = event.wheel.preciseY;
    float horizontal = event.wheel.preciseX;
    // "Natural" scrolling reports flipped values; undo it so forward is positive.
    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
    {
        vertical = -vertical;
        horizontal = -horizontal;
    }
    m_mouse->AddWheel(vertical, horizontal);
}

void nInputSystemLinux::Update()
{
    // With no window or no focus no device is polled, so WasKeyDown and GetLastValue keep the poll
    // before focus went; wheel events still pile up in the mouse until the next focused poll.
    m_focus = m_window != nullptr && m_source->HasFocus(m_window);
    m_mouse->SetFocus(m_focus);
    if (!m_focus)
        return;
    m_mouse->Update();
    m_keyboard->Update();

    // Without a created pad slot or an opened controller the pad source is not refreshed at all.
    bool anyController = false;
    for (nXInputInput* pad : m_pads)
        anyController = anyController || pad != nullptr;
    for (nDInputInput* controller : m_controllers)
        anyController = anyController || controller->IsOpened();
    if (!anyController)
        return;
    m_padSource->Refresh();
    for (nXInputInput* pad : m_pads)
    {
        if (pad)
            pad->Update();
    }
    for (nDInputInput* controller : m_controllers)
    {
        if (controller->IsOpened())
            controller->Update();
    }
}

nInputDevice* nInputSystemLinux::GetDevice(const char* name)
{
    // A null name is compared as an empty string rather than passed to strcmp.
    const char* text = name ? name : "";
    for (int32_t index = 0; index < 4; ++index)
    {
        if (std::strcmp(text, kPadNames[index]) != 0)
            continue;
        if (!m_pads[index])
        {
            // An empty slot still gives a device: it reads as released.
            m_padSource->Start();
            m_pads[index] = new nXInputInput(index, m_padSource.get());
        }
        // The slot's object is made once and returned by every later lookup, so scripts asking
        // twice get the same device.
        return m_pads[index];
    }
    if (std::strcmp(text, "mouse") == 0)
        return m_mouse;
    if (std::strcmp(text, "keyboard") == 0)
        return m_keyboard;
    for (nDInputInput* controller : m_controllers)
    {
        if (std::strcmp(controller->GetName(), text) != 0)
            continue;
        // A controller is opened on its first lookup; Update polls only opened ones.
        if (!controller->IsOpened())
            controller->OpenDevice();
        return controller;
    }
    return nullptr;
}

void nInputSystemLinux::EnumerateControllers()
{
    std::vector<nPadSource::JoystickInfo> found;
    m_padSource->ListJoysticks(found);
    // Scripts enumerate every frame: a device already known keeps its
    // object, and one plugged in again (a new attachment with the same GUID)
    // takes over the object of the device that went away, so references
    // held by scripts follow it. Twin devices share a GUID but never an
    // attachment, so they keep one object each.
    std::vector<bool> claimed(m_controllers.size(), false);
    for (const nPadSource::JoystickInfo& info : found)
    {
        nDInputInput* match = nullptr;
        // First pass: the same attachment id, meaning the device stayed plugged in.
        for (size_t i = 0; i < m_controllers.size() && !match; ++i)
        {
            if (!claimed[i] && m_controllers[i]->GetId() == info.id)
            {
                claimed[i] = true;
                match = m_controllers[i];
            }
        }
        // Second pass, only when no id matched: the same GUID. Example: a pad seen as id 3 is
        // replugged as id 7; no object has id 7, and the id-3 object shares the GUID while 3 is
        // absent from found, so it is rebound to 7.
        for (size_t i = 0; i < m_controllers.size() && !match; ++i)
        {
            if (claimed[i] || std::memcmp(m_controllers[i]->GetGuid(), info.guid, sizeof(info.guid)) != 0)
                continue;
            // Only take over an object whose own device is not attached any more.
            bool stillAttached = false;
            for (const nPadSource::JoystickInfo& other : found)
                stillAttached = stillAttached || other.id == m_controllers[i]->GetId();
            if (stillAttached)
                continue;
            claimed[i] = true;
            match = m_controllers[i];
            match->Rebind(info.id);
        }
        // Nothing to reuse: a new object, marked claimed so a later entry in found cannot take it.
        // Objects of unplugged devices are never removed and stay unclaimed, ready for a
        // reconnect.
        if (!match)
        {
            m_controllers.emplace_back(new nDInputInput(info, m_padSource.get()));
            claimed.push_back(true);
        }
    }
}

bool nInputSystemLinux::GetDeviceList(nList<nString>& names, int32_t filter)
{
    // Filter 2 is the mouse, 1 the keyboard, 3 the pads; the four pad names are listed even when
    // their slots are empty.
    if (filter == 0 || filter == 2)
        names.InsertAfter(nString("mouse"), names.GetTail());
    if (filter == 0 || filter == 1)
        names.InsertAfter(nString("keyboard"), names.GetTail());
    if (filter == 0 || filter == 3)
    {
        for (const char* padName : kPadNames)
            names.InsertAfter(nString(padName), names.GetTail());
    }

    Bv::Log::Headline() << "Starting input device enumeration.\n";
    // Without the controller subsystem the fixed names alone still count as success.
    if (!m_padSource->Start())
        return true;
    EnumerateControllers();
    // Every known controller is listed whatever the filter, including those no longer attached,
    // since EnumerateControllers never removes objects.
    for (nDInputInput* controller : m_controllers)
    {
        const nString name(controller->GetName());
        if (!ListHolds(names, name))
            names.InsertAfter(name, names.GetTail());
        Bv::Log::Out() << "    Device '" << name << "': FF = "
                                    << ((controller->GetFlags() & nDInputInput::HasForceFeedback) ? "True" : "False")
                                    << ".\n";
    }
    return true;
}
