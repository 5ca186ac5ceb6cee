#include "audio/nSound.h"

#include "audio/nMixer.h"
#include "audio/nMixerDataSlot.h"

nSound::nSound(nMixer* mixer, const char* path, nMixerDataSlot* slot) : mixer(mixer), path(path), slot(slot) {}

nSound::~nSound()
{
    // The slot itself goes with the member, after the mixer has let go.
    if (slot && mixer)
        mixer->FreeSound(slot);
}
