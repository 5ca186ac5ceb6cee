#pragma once

#include "core/Log.h"

// One log line per failure, as every picture operation reports.
inline void PictureLogError(const char* text)
{
    Bv::Log::Error() << text << "\n";
}

inline void PictureLogWarning(const char* text)
{
    Bv::Log::Warning() << text << "\n";
}

inline void PictureLogInfo(const char* text)
{
    Bv::Log::Out() << text << "\n";
}
