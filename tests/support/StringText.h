#pragma once
// An nString's text for comparisons, "<null>" when it holds none.

#include <string>

#include "core/nString.h"

inline std::string TextOf(const nString& s)
{
    return s.GetText() ? std::string(s.GetText()) : std::string("<null>");
}
