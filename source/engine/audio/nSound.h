#pragma once
// A sound as scripts and items hold it: its path, the mixer that loaded it
// and the mixer's slot for the sample.

#include "core/nAutoPtr.h"
#include "core/nSharedObject.h"
#include "core/nString.h"

class nMixer;
class nMixerDataSlot;

class nSound : public nSharedObject
{
public:
    // Takes ownership of slot (may be null).
    nSound(nMixer* mixer, const char* path, nMixerDataSlot* slot);
    // Asks the mixer to free the sample, then deletes the slot.
    ~nSound() override;
    nSound(const nSound&) = delete;
    nSound& operator=(const nSound&) = delete;

    nMixer* GetMixer() const { return mixer; }
    const nString& GetPath() const { return path; }
    nMixerDataSlot* GetSlot() const { return slot; }

    nMixer* mixer; // borrowed: the mixer that plays it, which outlives its sounds
    nString path;
    nAutoPtr<nMixerDataSlot> slot;
};
