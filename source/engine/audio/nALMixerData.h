#pragma once
// A sample uploaded into one OpenAL buffer. Created, used and deleted
// (the buffer) only on the OpenAL worker thread.

#include <cstdint>

#include "audio/nMixerDataSlot.h"

class nALMixerData : public nMixerData
{
public:
    uint32_t buffer = 0; // 0 when nothing could be uploaded
    int32_t size = 0;    // bytes uploaded
};
