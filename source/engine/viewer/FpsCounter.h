#pragma once

#include <cstdint>

#include "core/Time.h"

namespace Bv {

// Frame rate averaged over at least one second, so the shown value changes
// about once a second.
class FpsCounter
{
public:
    FpsCounter();
    // Counts one frame at the platform's current time.
    void Update();
    // Counts one frame at the given time (tests feed their own clock).
    void Update(const Time& now);
    // 1000 / average frame time, 0 until the first average.
    float GetFramesPerSecond() const { return averageMs > 0.0f ? 1000.0f / averageMs : 0.0f; }

    uint32_t frames = 0;
    Time last;
    Time accumulated;
    float averageMs = 0.0f;
};

} // namespace Bv
