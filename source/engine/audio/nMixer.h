/*
 * Declares the abstract mixer that engine code drives through a pointer. It covers device
 * lifetime, master gain, starting loaded sounds or streamed files on channels, per-channel control
 * and queries, and loading and freeing sample slots.
 */
#pragma once
// The one sound interface the rest of the engine sees. Channels are numbered
// playback slots; -1 asks for any free channel.

#include <cstdint>

class nMixerDataSlot;

// Zero is the invalid state; the null mixer reports it for every channel.
enum nChannelState : int32_t
{
    nChannelStateInvalid = 0,
    nChannelStateStopped = 1,
    nChannelStatePlaying = 2,
    nChannelStatePaused = 3,
};

// Set through SetChannelLoopMode as this enum, but GetChannelLoopMode answers a bool.
enum nLoopMode : int32_t
{
    nLoopNone = 0,
    nLoopRepeat = 1,
};

class nMixer
{
public:
    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void SetGain(float gain) = 0;
    virtual float GetGain() = 0;
    // "Fast" starts do not wait for the mixer's answer.
    virtual bool StartSoundFast(int32_t channel, nMixerDataSlot* sound) = 0;
    // The int-answering starts give the caller a result; the null mixer answers 0, meaning nothing
    // played.
    virtual int32_t StartSound(int32_t channel, nMixerDataSlot* sound) = 0;
    virtual bool StartStreamFast(int32_t channel, const char* path) = 0;
    virtual int32_t StartStream(int32_t channel, const char* path) = 0;
    virtual void StopChannel(int32_t channel) = 0;
    virtual void PauseChannel(int32_t channel) = 0;
    virtual void ResumeChannel(int32_t channel) = 0;
    virtual int32_t LockChannel() = 0;
    virtual void UnlockChannel(int32_t channel) = 0;
    virtual void UnlockAllChannels() = 0;
    virtual float GetChannelPitch(int32_t channel) = 0;
    virtual float GetChannelGain(int32_t channel) = 0;
    virtual float GetChannelPanning(int32_t channel) = 0;
    virtual bool GetChannelLoopMode(int32_t channel) = 0;
    virtual int32_t GetChannelLoopPosition(int32_t channel) = 0;
    virtual void SetChannelPitch(int32_t channel, float pitch) = 0;
    virtual void SetChannelGain(int32_t channel, float gain) = 0;
    virtual void SetChannelPanning(int32_t channel, float panning) = 0;
    virtual void SetChannelLoopMode(int32_t channel, nLoopMode mode) = 0;
    virtual void SetChannelLoopPosition(int32_t channel, int32_t position) = 0;
    virtual nChannelState GetChannelState(int32_t channel) = 0;
    // A slot the mixer fills later, or null.
    virtual nMixerDataSlot* LoadSound(const char* path) = 0;
    // Takes back a slot from LoadSound; the cached factory calls it when it cannot build a sound
    // around a fresh slot.
    virtual void FreeSound(nMixerDataSlot* sound) = 0;
    // Virtual, so deleting a mixer through this interface runs the derived destructor.
    virtual ~nMixer() = default;
};
