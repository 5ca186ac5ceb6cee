#pragma once

#include "core/Log.h"
#include "core/nString.h"

namespace Bv {

// A log that appends every line to a file, opening and closing it per line so
// that the file is complete whenever the process dies.
class FileLog : public Log
{
public:
    // Creates (or empties) the file at path.
    explicit FileLog(const char* path);
    ~FileLog() override;

    void Output(const char* line, int8_t level) override;

    // When set, each line is preceded by "hh:mm:ss:mmm: " since process start.
    void SetTimestamps(bool enabled) { m_timestamps = enabled; }
    bool GetTimestamps() const { return m_timestamps; }
    const nString& GetPath() const { return m_path; }

private:
    nString m_path;
    bool m_timestamps;
    bool m_firstWrite;
};

} // namespace Bv
