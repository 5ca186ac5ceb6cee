#pragma once
// A log that installs itself as the current one for its lifetime and keeps
// every line, for tests that check what the engine reported.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Log.h"

class CapturedLog : public Bv::Log
{
public:
    CapturedLog() { Bv::Log::SetCurrent(this); }
    ~CapturedLog() override { Bv::Log::SetCurrent(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    void Output(const char* line, int8_t) override { lines.emplace_back(line); }
    // Whether any line contains the text.
    bool Has(const std::string& text) const
    {
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line;
        return all;
    }

    std::vector<std::string> lines;
};
