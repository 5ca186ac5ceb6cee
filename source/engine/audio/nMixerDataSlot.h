#pragma once
// A loaded sample as the mixer hands it out: the data arrives later from
// the mixer thread, which sets the ready word once it is in place.

#include <atomic>
#include <cstdint>

#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"

// Sample data of one mixer; the OpenAL mixer derives its buffer from it.
class nMixerData : public nSharedObject
{
public:
    ~nMixerData() override = default;
};

class nMixerDataSlot
{
public:
    nMixerDataSlot() = default;
    // Releases the data.
    ~nMixerDataSlot();
    nMixerDataSlot(const nMixerDataSlot&) = delete;
    nMixerDataSlot& operator=(const nMixerDataSlot&) = delete;

    // Called once by the filling thread: stores data (one reference, may be
    // null when loading failed) and then marks the slot ready.
    void Fill(nMixerData* value);
    bool IsReady() const { return ready.load(std::memory_order_acquire) != 0; }
    // Valid once IsReady holds.
    nMixerData* GetData() const { return data; }

private:
    nSharedPtr<nMixerData> data;
    std::atomic<int32_t> ready{0};
};
