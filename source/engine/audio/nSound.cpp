#include "audio/nSound.h"

#include "audio/nMixer.h"
#include "audio/nMixerDataSlot.h"

nSound::nSound(nMixer* mixer, const char* path, nMixerDataSlot* slot) : mixer(mixer), path(path), slot(slot) {}

nSound::~nSound()
{
    if (slot && mixer)
        mixer->FreeSound(slot);
    delete slot;
    slot = nullptr;
}
