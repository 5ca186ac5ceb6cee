/*
 * Stores the data, then publishes it by setting ready with release.
 */
#include "audio/nMixerDataSlot.h"

nMixerDataSlot::~nMixerDataSlot() = default;

void nMixerDataSlot::Fill(nMixerData* value)
{
    data = value;
    ready.store(1, std::memory_order_release);
}
