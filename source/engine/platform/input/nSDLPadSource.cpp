/*
 * Adapts SDL game controllers and joysticks to the pad-source interface. Start brings up SDL's
 * game-controller subsystem once, and a failure is never retried. Refresh, called each frame,
 * pumps controller state, drops pads that came unplugged, rebuilds the four slots from SDL's
 * device list and renews any rumble level. ReadPad opens a slot's controller on its first read and
 * turns its buttons, triggers and sticks into the pad record. Devices outside the slots are listed
 * by ListJoysticks and read raw once OpenJoystick has opened them. Slot ids and indices are only
 * as fresh as the last ResolveSlots, run by Refresh and ListJoysticks.
 */
#include "platform/input/nSDLPadSource.h"

#include <SDL.h>

#include <cstring>

#include "core/Log.h"

namespace {

// SDL keeps a rumble going at most this long; Refresh renews it, so a level
// set once lasts until changed.
constexpr Uint32 kRumbleMilliseconds = 0xFFFF;

// Needed after negating a stick axis: -(-32768) is 32768, which does not fit an int16, so it
// becomes 32767.
int16_t ClampToShort(int32_t value)
{
    if (value > 32767)
        return 32767;
    if (value < -32768)
        return -32768;
    return static_cast<int16_t>(value);
}

// Maps a trigger axis of 0..32767 to 0..255, rounded to nearest by adding about half the divisor
// first. For example, 32767 gives 255 and 16384 gives (4177920 + 16383) / 32767 = 128. Zero or
// negative values read as released.
uint8_t TriggerByte(Sint16 axis)
{
    if (axis <= 0)
        return 0;
    return static_cast<uint8_t>((static_cast<int32_t>(axis) * 255 + 16383) / 32767);
}

// Turns SDL's hat bits into hundredths of a degree, clockwise from up: right-up is 4500, left is
// 27000. Centred, or any bit mix not listed, reads as kHatCentred.
uint32_t HatAngle(Uint8 hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return nJoystickState::kHatCentred;
    }
}

} // namespace

// Deleters for the unique_ptrs in m_pads and m_sticks, so erasing or clearing an entry closes its
// device.
void nSDLPadSource::ControllerCloser::operator()(SDL_GameController* controller) const
{
    SDL_GameControllerClose(controller);
}

void nSDLPadSource::JoystickCloser::operator()(SDL_Joystick* joystick) const
{
    SDL_JoystickClose(joystick);
}

nSDLPadSource::~nSDLPadSource()
{
    // Pads, then sticks, closed while the subsystem is still up.
    m_pads.clear();
    m_sticks.clear();
    // Releases the subsystem only if Start's SDL_InitSubSystem succeeded, so the two calls pair
    // up.
    if (m_started)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool nSDLPadSource::Start()
{
    if (m_started)
        return true;
    // A failure is sticky: later calls return false at once, without another init attempt or log
    // line.
    if (m_failed)
        return false;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    {
        // Said once: scripts ask for devices every frame.
        Bv::Log::Error() << "Game controllers unavailable: " << SDL_GetError() << "\n";
        m_failed = true;
        return false;
    }
    m_started = true;
    return true;
}

// Device indices shift as devices come and go, while an instance id stays with its device. This
// finds the id's current index by a linear scan and gives -1 once the device is gone.
int32_t nSDLPadSource::DeviceIndexOf(int32_t id) const
{
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
    {
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return i;
    }
    return -1;
}

// All four slots are reset to -1 first, so slots left unfilled, or every slot when not started,
// read as empty. Example: devices [plain stick, pad A, pad B] give slot 0 = pad A (index 1), slot
// 1 = pad B (index 2), and slots 2 and 3 = -1.
void nSDLPadSource::ResolveSlots()
{
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        m_slotIds[slot] = -1;
        m_slotIndices[slot] = -1;
    }
    if (!m_started)
        return;
    const int count = SDL_NumJoysticks();
    int32_t slot = 0;
    // A fifth controller gets no slot, so IsInSlot is false for it and ListJoysticks offers it as
    // a raw joystick.
    for (int i = 0; i < count && slot < 4; ++i)
    {
        if (!SDL_IsGameController(i))
            continue;
        m_slotIds[slot] = SDL_JoystickGetDeviceInstanceID(i);
        m_slotIndices[slot] = i;
        ++slot;
    }
}

bool nSDLPadSource::IsInSlot(int32_t id) const
{
    for (int32_t slotId : m_slotIds)
    {
        // The sign check keeps a negative id from matching an empty slot's -1.
        if (slotId >= 0 && slotId == id)
            return true;
    }
    return false;
}

void nSDLPadSource::Refresh()
{
    if (!m_started)
        return;
    // Brings controller state up to date before the attached checks here and the reads in ReadPad.
    SDL_GameControllerUpdate();
    // Unplugged pads are closed so their slot can go to the next controller.
    for (size_t i = 0; i < m_pads.size();)
    {
        if (!SDL_GameControllerGetAttached(m_pads[i].controller.get()))
        {
            // Erasing destroys the unique_ptr and so closes the controller. i is not advanced,
            // because the next pad has moved into position i.
            m_pads.erase(m_pads.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
    // Slots are rebuilt after pruning, so a pad that left frees its slot for the next controller
    // in SDL's order.
    ResolveSlots();
    for (const OpenStick& stick : m_sticks)
    {
        // Sticks at level 0 are skipped: SetRumble already stopped them with a zero duration.
        if (stick.level != 0)
            SDL_JoystickRumble(stick.joystick.get(), stick.level, stick.level, kRumbleMilliseconds);
    }
}

bool nSDLPadSource::ReadPad(int32_t slot, nXInputState& state)
{
    // Reset first, so every false return leaves a released, centred record.
    state = nXInputState();
    if (!m_started || slot < 0 || slot >= 4 || m_slotIds[slot] < 0)
        return false;
    const int32_t id = m_slotIds[slot];
    SDL_GameController* controller = nullptr;
    for (const OpenPad& pad : m_pads)
    {
        if (pad.id == id)
            controller = pad.controller.get();
    }
    // A slot's first read opens its controller at the index from the last ResolveSlots. It stays
    // in m_pads and is reused until Refresh finds it detached.
    if (!controller)
    {
        controller = SDL_GameControllerOpen(m_slotIndices[slot]);
        if (!controller)
            return false;
        m_pads.push_back({id, std::unique_ptr<SDL_GameController, ControllerCloser>(controller)});
    }
    if (!SDL_GameControllerGetAttached(controller))
        return false;

    // Each SDL button maps to one bit of the pad record. The bits are ORed together, so the order
    // of entries does not matter.
    static constexpr struct
    {
        SDL_GameControllerButton button;
        uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, nXInputState::DPadUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, nXInputState::DPadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, nXInputState::DPadLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, nXInputState::DPadRight},
        {SDL_CONTROLLER_BUTTON_START, nXInputState::Start},
        {SDL_CONTROLLER_BUTTON_BACK, nXInputState::Back},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, nXInputState::LeftThumb},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, nXInputState::RightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, nXInputState::LeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, nXInputState::RightShoulder},
        {SDL_CONTROLLER_BUTTON_A, nXInputState::A},
        {SDL_CONTROLLER_BUTTON_B, nXInputState::B},
        {SDL_CONTROLLER_BUTTON_X, nXInputState::X},
        {SDL_CONTROLLER_BUTTON_Y, nXInputState::Y},
    };
    for (const auto& entry : kButtons)
    {
        if (SDL_GameControllerGetButton(controller, entry.button))
            state.buttons = static_cast<uint16_t>(state.buttons | entry.bit);
    }
    state.leftTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    state.rightTrigger = TriggerByte(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    // SDL's stick y grows downwards, the pad record's upwards.
    state.thumbLX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    // The int32 cast and ClampToShort keep the flip in range: full up at -32768 becomes 32767.
    state.thumbLY = ClampToShort(-static_cast<int32_t>(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)));
    state.thumbRX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
    state.thumbRY = ClampToShort(-static_cast<int32_t>(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY)));
    return true;
}

// Results are cached per instance id in m_probes, which only grows. A device that failed to open
// is cached as having no force feedback.
bool nSDLPadSource::ProbeForceFeedback(int32_t deviceIndex, int32_t id)
{
    for (const FeedbackProbe& probe : m_probes)
    {
        if (probe.id == id)
            return probe.forceFeedback;
    }
    // Asking needs an open device; the answer is kept, since scripts list
    // devices every frame.
    bool forceFeedback = false;
    // The device is opened only to ask about rumble and is closed again at once, so it does not
    // count as an open stick.
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (joystick)
    {
        forceFeedback = SDL_JoystickHasRumble(joystick) == SDL_TRUE;
        SDL_JoystickClose(joystick);
    }
    m_probes.push_back({id, forceFeedback});
    return forceFeedback;
}

void nSDLPadSource::ListJoysticks(std::vector<JoystickInfo>& out)
{
    if (!m_started)
        return;
    // Joystick state and slots are refreshed first, so the slot check below matches the current
    // device list. Entries are appended to out, which is not cleared.
    SDL_JoystickUpdate();
    ResolveSlots();
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
    {
        const int32_t id = SDL_JoystickGetDeviceInstanceID(i);
        // A negative id means the index is no longer valid. Slotted controllers are skipped, so
        // each device is offered either as a pad or as a raw joystick, never both.
        if (id < 0 || IsInSlot(id))
            continue;
        JoystickInfo info;
        const char* name = SDL_JoystickNameForIndex(i);
        // A null name from SDL is stored as an empty string.
        info.name = name ? name : "";
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        static_assert(sizeof(guid.data) == sizeof(info.guid), "GUIDs are 16 bytes");
        std::memcpy(info.guid, guid.data, sizeof(info.guid));
        info.id = id;
        info.forceFeedback = ProbeForceFeedback(i, id);
        out.push_back(info);
    }
}

// Opening an id that is already open returns true without a second handle. A new stick starts with
// rumble level 0.
bool nSDLPadSource::OpenJoystick(int32_t id)
{
    if (!m_started)
        return false;
    for (const OpenStick& stick : m_sticks)
    {
        if (stick.id == id)
            return true;
    }
    const int32_t index = DeviceIndexOf(id);
    if (index < 0)
        return false;
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick)
        return false;
    m_sticks.push_back({id, std::unique_ptr<SDL_Joystick, JoystickCloser>(joystick), 0});
    return true;
}

// Erasing closes the joystick through JoystickCloser. An id that is not open is ignored.
void nSDLPadSource::CloseJoystick(int32_t id)
{
    for (size_t i = 0; i < m_sticks.size(); ++i)
    {
        if (m_sticks[i].id == id)
        {
            m_sticks.erase(m_sticks.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Only sticks opened through OpenJoystick can be read. A stick that is unopened or detached
// returns false with a default record.
bool nSDLPadSource::ReadJoystick(int32_t id, nJoystickState& state)
{
    state = nJoystickState();
    SDL_Joystick* joystick = nullptr;
    for (const OpenStick& stick : m_sticks)
    {
        if (stick.id == id)
            joystick = stick.joystick.get();
    }
    if (!joystick || !SDL_JoystickGetAttached(joystick))
        return false;

    // SDL axes 0 to 7 map in order onto x, y, z, the three rotations and the two sliders. Further
    // axes are ignored, and axes the device lacks keep their default.
    int32_t* const axes[8] = {&state.x,    &state.y,    &state.z,          &state.rotX,
                              &state.rotY, &state.rotZ, &state.sliders[0], &state.sliders[1]};
    const int axisCount = SDL_JoystickNumAxes(joystick);
    for (int i = 0; i < axisCount && i < 8; ++i)
        *axes[i] = SDL_JoystickGetAxis(joystick, i);
    const int hatCount = SDL_JoystickNumHats(joystick);
    // At most four hats and 32 buttons fit the record. A pressed button reads 0x80, a released one
    // 0.
    for (int i = 0; i < hatCount && i < 4; ++i)
        state.hats[i] = HatAngle(SDL_JoystickGetHat(joystick, i));
    const int buttonCount = SDL_JoystickNumButtons(joystick);
    for (int i = 0; i < buttonCount && i < 32; ++i)
        state.buttons[i] = SDL_JoystickGetButton(joystick, i) ? 0x80 : 0;
    return true;
}

// The level is stored even if the SDL call fails, so Refresh keeps renewing it. Level 0 sends a
// zero duration, which stops the rumble. Ids that are not open return false.
bool nSDLPadSource::SetRumble(int32_t id, uint16_t level)
{
    for (OpenStick& stick : m_sticks)
    {
        if (stick.id == id)
        {
            stick.level = level;
            return SDL_JoystickRumble(stick.joystick.get(), level, level, level != 0 ? kRumbleMilliseconds : 0) == 0;
        }
    }
    return false;
}
