#pragma once
// A log that installs itself as the current one for its lifetime and keeps
// every line, for tests that check what the engine reported. Lines may arrive
// from other threads (workers, the network thread): the queries take the lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/Log.h"

class CapturedLog : public Bv::Log
{
public:
    CapturedLog() { Bv::Log::SetCurrent(this); }
    ~CapturedLog() override
    {
        // A test may have installed another log in the meantime; leave it.
        if (Bv::Log::GetCurrent() == this)
            Bv::Log::SetCurrent(nullptr);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    void Output(const char* line, int8_t level) override
    {
        std::lock_guard<std::mutex> guard(m_guard);
        lines.emplace_back(line);
        levels.push_back(level);
    }

    // Whether any line contains the text.
    bool Has(const std::string& text) const { return Count(text) > 0; }
    // How many lines contain the text.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> guard(m_guard);
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    // Whether a line is exactly this one (with its line feed).
    bool HasLine(const std::string& whole) const { return CountLines(whole) > 0; }
    int CountLines(const std::string& whole) const
    {
        std::lock_guard<std::mutex> guard(m_guard);
        int n = 0;
        for (const std::string& line : lines)
            n += line == whole ? 1 : 0;
        return n;
    }
    bool HasPrefix(const std::string& prefix) const
    {
        std::lock_guard<std::mutex> guard(m_guard);
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // Every line, in order, joined.
    std::string All() const
    {
        std::lock_guard<std::mutex> guard(m_guard);
        std::string all;
        for (const std::string& line : lines)
            all += line;
        return all;
    }

    // Read directly only once the threads that log have stopped.
    std::vector<std::string> lines;
    // The level each line was written with, by position.
    std::vector<int8_t> levels;

private:
    mutable std::mutex m_guard;
};
