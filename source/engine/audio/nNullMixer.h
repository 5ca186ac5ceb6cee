/*
 * Implements every nMixer method inline with no device and no state, so code holding an nMixer can
 * run with nothing behind it.
 */
#pragma once
// A mixer without output: every start answers "nothing played", every
// getter its default, and no sound ever has data.

#include "audio/nMixer.h"

class nNullMixer : public nMixer
{
public:
    nNullMixer() = default;
    ~nNullMixer() override = default;

    // Open and Close report success, so opening and closing through this mixer never fails.
    bool Open() override { return true; }
    bool Close() override { return true; }
    void Suspend() override {}
    void Resume() override {}
    void SetGain(float) override {}
    // SetGain stores nothing, so GetGain answers 1.0 after any set; the channel getters likewise
    // ignore their setters.
    float GetGain() override { return 1.0f; }
    bool StartSoundFast(int32_t, nMixerDataSlot*) override { return false; }
    int32_t StartSound(int32_t, nMixerDataSlot*) override { return 0; }
    bool StartStreamFast(int32_t, const char*) override { return false; }
    int32_t StartStream(int32_t, const char*) override { return 0; }
    void StopChannel(int32_t) override {}
    void PauseChannel(int32_t) override {}
    void ResumeChannel(int32_t) override {}
    // Locking answers channel 0 although no channel exists.
    int32_t LockChannel() override { return 0; }
    void UnlockChannel(int32_t) override {}
    void UnlockAllChannels() override {}
    float GetChannelPitch(int32_t) override { return 1.0f; }
    float GetChannelGain(int32_t) override { return 1.0f; }
    float GetChannelPanning(int32_t) override { return 0.0f; }
    bool GetChannelLoopMode(int32_t) override { return false; }
    int32_t GetChannelLoopPosition(int32_t) override { return 0; }
    void SetChannelPitch(int32_t, float) override {}
    void SetChannelGain(int32_t, float) override {}
    void SetChannelPanning(int32_t, float) override {}
    void SetChannelLoopMode(int32_t, nLoopMode) override {}
    void SetChannelLoopPosition(int32_t, int32_t) override {}
    // Invalid rather than stopped, since no channel exists.
    nChannelState GetChannelState(int32_t) override { return nChannelStateInvalid; }
    // A null slot: the cached factory still builds and caches a sound around it, and FreeSound has
    // nothing to free.
    nMixerDataSlot* LoadSound(const char*) override { return nullptr; }
    void FreeSound(nMixerDataSlot*) override {}
};
