#pragma once

#include "core/Time.h"

// Accumulates elapsed time between Start/Stop marks; loaders time their work
// with one and log the total in milliseconds.
class nStopwatch
{
public:
    // Total back to zero; the start mark stays.
    void Reset() { m_total = Bv::Time(); }
    void Start();
    // Adds the time since the last mark to the total and marks again.
    void Stop();
    // Time since the last mark; nothing changes.
    float GetElapsedMilliseconds() const;
    float GetTotalMilliseconds() const { return m_total.ToMilliseconds(); }
    const Bv::Time& GetTotal() const { return m_total; }

private:
    Bv::Time m_start;
    Bv::Time m_total;
};
