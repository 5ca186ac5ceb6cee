#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/input/nPadSource.h"

struct _SDL_GameController;
struct _SDL_Joystick;

// Game controllers through SDL: the first four SDL game controllers fill the
// pad slots, every other joystick is read raw. Force feedback is SDL's
// rumble. Main thread only.
class nSDLPadSource : public nPadSource
{
public:
    nSDLPadSource() = default;
    ~nSDLPadSource() override;
    nSDLPadSource(const nSDLPadSource&) = delete;
    nSDLPadSource& operator=(const nSDLPadSource&) = delete;

    bool Start() override;
    void Refresh() override;
    bool ReadPad(int32_t slot, nXInputState& state) override;
    void ListJoysticks(std::vector<JoystickInfo>& out) override;
    bool OpenJoystick(int32_t id) override;
    void CloseJoystick(int32_t id) override;
    bool ReadJoystick(int32_t id, nJoystickState& state) override;
    bool SetRumble(int32_t id, uint16_t level) override;

private:
    struct ControllerCloser
    {
        void operator()(_SDL_GameController* controller) const;
    };
    struct JoystickCloser
    {
        void operator()(_SDL_Joystick* joystick) const;
    };
    struct OpenPad
    {
        int32_t id;
        std::unique_ptr<_SDL_GameController, ControllerCloser> controller;
    };
    struct OpenStick
    {
        int32_t id;
        std::unique_ptr<_SDL_Joystick, JoystickCloser> joystick;
        uint16_t level;
    };
    struct FeedbackProbe
    {
        int32_t id;
        bool forceFeedback;
    };

    // Fills the slots with the first four attached game controllers.
    void ResolveSlots();
    bool IsInSlot(int32_t id) const;
    int32_t DeviceIndexOf(int32_t id) const;
    bool ProbeForceFeedback(int32_t deviceIndex, int32_t id);

    bool m_started = false;
    bool m_failed = false;
    int32_t m_slotIds[4] = {-1, -1, -1, -1};
    int32_t m_slotIndices[4] = {-1, -1, -1, -1};
    std::vector<OpenPad> m_pads;
    std::vector<OpenStick> m_sticks;
    std::vector<FeedbackProbe> m_probes;
};
