#pragma once
// Clears the process-wide due quit when a test ends, failed or not, so a
// test that sets it leaves no quit behind for the next.

#include "core/QuitDue.h"

struct QuitDueReset
{
    QuitDueReset() = default;
    QuitDueReset(const QuitDueReset&) = delete;
    QuitDueReset& operator=(const QuitDueReset&) = delete;
    ~QuitDueReset() { Bv::QuitDue::Set(false); }
};
