#pragma once

#include <squirrel.h>

// The Mixer natives: sounds, streams and channels of the session's mixer
// ("g_mixer"), with the "Loop..." and "ChannelState..." constants; the
// registration's slot for the mixer.
void RegisterMixerBindings(HSQUIRRELVM vm);
