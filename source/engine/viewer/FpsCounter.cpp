/*
 * Counts frames and, once more than a second has gathered, stores the mean frame time in
 * milliseconds and starts a new second.
 */
#include "viewer/FpsCounter.h"

#include "platform/Platform.h"

namespace Bv {

FpsCounter::FpsCounter()
{
    Platform::Get()->GetTime(last);
}

void FpsCounter::Update()
{
    Time now;
    Platform::Get()->GetTime(now);
    Update(now);
}

void FpsCounter::Update(const Time& now)
{
    ++frames;
    Time delta(now.seconds - last.seconds, now.nanoseconds - last.nanoseconds);
    accumulated += delta;
    accumulated.Normalize();
    last = now;
    // Example: 1 s plus 250000000 ns gives 250 + 1000 = 1250 ms.
    float ms = float(accumulated.nanoseconds) * 0.000001f + float(accumulated.seconds) * 1000.0f;
    if (ms > 1000.0f)
    {
        averageMs = ms / float(frames);
        frames = 0;
        accumulated = Time();
    }
}

} // namespace Bv
