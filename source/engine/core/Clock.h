#pragma once

#include <cstdint>

#include "core/nSharedObject.h"

namespace Bv {

// The frame clock: advanced once per frame by its owner, it measures real
// time in platform ticks (1/10000 s), scaled, optionally on a fixed step,
// and smooths its delta over the last ten frames.
class Clock : public nSharedObject
{
public:
    static constexpr int kWindowSize = 10;

    Clock();

    void Update();
    // The next Update measures from now.
    void Start();
    // As Start, and the smoothing starts over.
    void Reset();

    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }
    // 1.0 is normal speed; kept in thousandths.
    void SetScale(float factor);
    float GetScale() const { return float(m_scale) * 0.001f; }
    // Seconds per frame; 0 or negative returns to real time.
    void SetFixedStep(float seconds);
    int32_t GetFixedStepTicks() const { return m_fixedStep; }

    float GetTotalSeconds() const;
    float GetDeltaSeconds() const;
    int32_t GetTotalTicks() const { return m_total; }
    int32_t GetDeltaTicks() const { return m_delta; }
    // Ticks the smoothing still owes: deltas so far plus this add up to the total.
    int32_t GetCarryTicks() const { return m_carry; }

private:
    bool m_paused;
    int32_t m_fixedStep;
    // Ticks are 64-bit: a 32-bit count wraps after about 60 hours of uptime.
    int64_t m_lastTick;
    bool m_hasLastTick;
    int32_t m_total;
    int32_t m_scale;
    int32_t m_delta;
    int32_t m_carry;
    struct
    {
        int32_t samples[kWindowSize];
        int32_t mean;
        int32_t count;
    } m_window;
};

} // namespace Bv
