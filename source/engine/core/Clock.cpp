#include "core/Clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/TimeSource.h"

namespace Bv {

namespace {

int32_t Saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    return Saturate(int64_t(std::clamp(value, -2147483648.0, 2147483647.0)));
}

} // namespace

Clock::Clock()
    : m_paused(false)
    , m_fixedStep(-1)
    , m_lastTick(0)
    , m_hasLastTick(false)
    , m_total(0)
    , m_scale(1000)
    , m_delta(0)
    , m_carry(0)
    , m_window{}
{
}

void Clock::Start()
{
    m_lastTick = TimeSource::GetTicks();
    m_hasLastTick = true;
}

void Clock::Reset()
{
    Start();
    m_window.count = 0;
}

// Products in float, as content expects: 0.005 keeps 5 thousandths and
// 0.0001 s one tick of a 10 kHz clock, where doubles would round them down.
void Clock::SetScale(float factor)
{
    m_scale = TruncateToInt32(double(factor * 1000.0f));
}

void Clock::SetFixedStep(float seconds)
{
    if (seconds >= 0.0f)
        m_fixedStep = TruncateToInt32(double(float(TimeSource::GetTickFrequency()) * seconds));
    else
        m_fixedStep = -1;
}

float Clock::GetTotalSeconds() const
{
    return float(m_total) / float(TimeSource::GetTickFrequency());
}

float Clock::GetDeltaSeconds() const
{
    return float(m_delta) / float(TimeSource::GetTickFrequency());
}

void Clock::Update()
{
    if (m_paused)
    {
        m_hasLastTick = false;
        m_lastTick = 0;
        m_delta = 0;
        return;
    }

    // 64-bit throughout: a frame held for minutes times a scale of 1000 no
    // longer fits 32 bits; what is stored saturates.
    const int64_t now = TimeSource::GetTicks();
    int64_t rawStep = m_fixedStep;
    if (m_fixedStep <= 0 && __builtin_sub_overflow(now, m_lastTick, &rawStep))
        rawStep = now > m_lastTick ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    // A provider is free to report any tick count, so even the 64-bit
    // product saturates rather than overflows.
    int64_t product = 0;
    if (__builtin_mul_overflow(rawStep, int64_t(m_scale), &product))
        product = (rawStep < 0) != (m_scale < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    const int64_t scaledStep = product / 1000;

    if (m_hasLastTick)
    {
        m_total = Saturate(int64_t(m_total) + scaledStep);
        m_delta = Saturate(scaledStep);
    }
    else
    {
        m_delta = 0;
    }
    m_lastTick = now;
    m_hasLastTick = true;
    if (m_delta < 0)
        m_delta = 0;

    if (m_window.count < kWindowSize)
    {
        m_window.samples[m_window.count++] = m_delta;
    }
    else
    {
        std::copy(m_window.samples + 1, m_window.samples + kWindowSize, m_window.samples);
        m_window.samples[kWindowSize - 1] = m_delta;
    }

    int64_t smoothed = 0;
    if (m_window.count >= kWindowSize)
    {
        int32_t sorted[kWindowSize];
        std::copy(m_window.samples, m_window.samples + kWindowSize, sorted);
        std::sort(sorted, sorted + kWindowSize);
        // Trimmed mean: the two smallest and the two largest are dropped.
        int64_t sum = 0;
        for (int k = 2; k < kWindowSize - 2; ++k)
            sum += sorted[k];
        const int64_t mean = sum / 6;
        smoothed = m_window.mean + (mean - m_window.mean) / 2;
        m_window.mean = Saturate(mean);
    }
    else if (m_window.count > 0)
    {
        smoothed = m_window.samples[0];
        m_window.mean = m_window.samples[0];
    }

    // Feed a quarter of the difference between raw and smoothed time back each
    // frame, so the deltas add up to the real (scaled) time.
    const int64_t error = int64_t(m_carry) + m_delta - smoothed;
    const int64_t quarter = error >> 2;
    m_delta = Saturate(smoothed + quarter);
    m_carry = Saturate(error - quarter);
}

} // namespace Bv
