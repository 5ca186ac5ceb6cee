#include "core/FileLog.h"

#include <cstdio>

#include "core/Time.h"
#include "core/TimeSource.h"

namespace Bv {

FileLog::FileLog(const char* path)
    : m_path(path)
    , m_timestamps(false)
    , m_firstWrite(true)
{
    // Create or empty the file now, so it exists even before the first line.
    if (m_path.HasText())
    {
        if (FILE* file = fopen(m_path.GetText(), "w"))
            fclose(file);
    }
}

FileLog::~FileLog() = default;

void FileLog::Output(const char* line, int8_t /*level*/)
{
    // Open and close per line: the file stays complete if the process dies.
    if (!m_path.HasText())
        return;
    FILE* file = fopen(m_path.GetText(), m_firstWrite ? "w" : "a");
    if (!file)
        return;
    m_firstWrite = false;
    if (m_timestamps)
    {
        Time now;
        TimeSource::GetTime(now);
        char stamp[64];
        now.FormatTo(stamp, sizeof(stamp));
        fputs(stamp, file);
        fputs(": ", file);
    }
    fputs(line, file);
    fclose(file);
}

} // namespace Bv
