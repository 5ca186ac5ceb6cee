/*
 * Adds each Start-to-Stop interval into m_total; every Stop restarts the interval, and
 * GetElapsedMilliseconds reads only the open interval.
 */
#include "core/nStopwatch.h"

#include "core/TimeSource.h"

void nStopwatch::Start()
{
    Bv::TimeSource::GetTime(m_start);
}

void nStopwatch::Stop()
{
    Bv::Time now;
    Bv::TimeSource::GetTime(now);
    m_total += now - m_start;
    m_start = now;
}

float nStopwatch::GetElapsedMilliseconds() const
{
    Bv::Time now;
    Bv::TimeSource::GetTime(now);
    return (now - m_start).ToMilliseconds();
}
