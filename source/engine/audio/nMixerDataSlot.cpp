#include "audio/nMixerDataSlot.h"

nMixerDataSlot::~nMixerDataSlot()
{
    nSharedObject::Release(data);
    data = nullptr;
}

void nMixerDataSlot::Fill(nMixerData* value)
{
    if (value)
        value->AddRef();
    nSharedObject::Release(data);
    data = value;
    ready.store(1, std::memory_order_release);
}
