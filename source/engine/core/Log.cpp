#include "core/Log.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/nString.h"

namespace Bv {

namespace {

void FlushConsoleAtExit()
{
    fflush(stdout);
}

Log::GlobalSlot* MakeGlobalSlot()
{
    // Immortal on purpose: globals destroyed after this one may still log.
    Log* defaultLog = new Log();
    std::atexit(FlushConsoleAtExit);
    return new Log::GlobalSlot{defaultLog, defaultLog};
}

} // namespace

Log::Log()
    : m_mutex(new (std::nothrow) Threading::Mutex())
    , m_current(m_bufferA)
    , m_spare(m_bufferB)
    , m_levelMask(-1)
{
    m_bufferA[0] = 0;
    m_bufferB[0] = 0;
}

Log::~Log()
{
    delete m_mutex;
    m_mutex = nullptr;
}

void Log::Output(const char* line, int8_t /*level*/)
{
    printf("%s", line);
    // Per line, so a crash or a pipe never swallows what was already logged.
    fflush(stdout);
}

int8_t Log::LevelOf(const char* line)
{
    if (!line || line[0] != '[' || line[1] == 0 || line[2] != ']')
        return LevelStandard;
    switch (line[1])
    {
    case '!': return LevelError;
    case '*': return LevelWarning;
    case 'H': return LevelHeadline;
    case 'S': return LevelScript;
    default: return LevelStandard;
    }
}

int32_t Log::MaskFromLetters(const char* letters)
{
    int32_t mask = 0;
    for (const char* c = letters; c && *c; ++c)
    {
        switch (*c)
        {
        case '!': mask |= 8; break;
        case '*': mask |= 4; break;
        case 'H': mask |= 2; break;
        case 'S': mask |= 16; break;
        case 's': mask |= 1; break;
        case 'a': mask = -1; break;
        case 'n': mask = 0; break;
        default: break;
        }
    }
    return mask;
}

void Log::EmitLine()
{
    const int8_t level = LevelOf(m_current);
    if ((int32_t(level) & m_levelMask) != 0)
        Output(m_current, level);
    m_bufferA[0] = 0;
    m_bufferB[0] = 0;
}

Log& Log::operator<<(const char* text)
{
    if (!text)
        return *this;
    Threading::ScopedLock lock(m_mutex);
    // Format into the spare buffer and swap: appending never allocates, and a
    // line longer than the buffer is cut.
    snprintf(m_spare, kBufferSize, "%s%s", m_current, text);
    std::swap(m_current, m_spare);
    // Each line feed in the appended text emits everything gathered so far.
    for (const char* feed = strchr(text, '\n'); feed; feed = strchr(feed + 1, '\n'))
        EmitLine();
    return *this;
}

Log& Log::operator<<(const nString& text)
{
    return *this << text.GetText();
}

void Log::AppendFormatted(const char* format, ...)
{
    // Wide enough for any float or double in "%.3f".
    char value[512];
    va_list args;
    va_start(args, format);
    vsnprintf(value, sizeof(value), format, args);
    va_end(args);

    Threading::ScopedLock lock(m_mutex);
    snprintf(m_spare, kBufferSize, "%s%s", m_current, value);
    std::swap(m_current, m_spare);
}

Log& Log::operator<<(char value) { AppendFormatted("%d", int(value)); return *this; }
Log& Log::operator<<(short value) { AppendFormatted("%d", int(value)); return *this; }
Log& Log::operator<<(int value) { AppendFormatted("%d", value); return *this; }
Log& Log::operator<<(long value) { AppendFormatted("%lld", (long long)value); return *this; }
Log& Log::operator<<(long long value) { AppendFormatted("%lld", value); return *this; }
Log& Log::operator<<(unsigned char value) { AppendFormatted("%d", int(value)); return *this; }
Log& Log::operator<<(unsigned short value) { AppendFormatted("%d", int(value)); return *this; }
Log& Log::operator<<(unsigned int value) { AppendFormatted("%d", int(value)); return *this; }
Log& Log::operator<<(unsigned long value) { AppendFormatted("%lld", (long long)value); return *this; }
Log& Log::operator<<(unsigned long long value) { AppendFormatted("%lld", (long long)value); return *this; }
Log& Log::operator<<(float value) { AppendFormatted("%.3f", double(value)); return *this; }
Log& Log::operator<<(double value) { AppendFormatted("%.3f", value); return *this; }
Log& Log::operator<<(bool value) { AppendFormatted("%s", value ? "True" : "False"); return *this; }

Log& Log::operator<<(const void* pointer)
{
    // "%p" already writes "0x" on this C library; spell the prefix ourselves.
    AppendFormatted("0x%" PRIxPTR, uintptr_t(pointer));
    return *this;
}

Log::GlobalSlot* Log::Global()
{
    static GlobalSlot* slot = MakeGlobalSlot();
    return slot;
}

void Log::SetCurrent(Log* log)
{
    GlobalSlot* slot = Global();
    slot->current = log ? log : slot->defaultLog;
}

Log* Log::GetCurrent()
{
    return Global()->current;
}

} // namespace Bv
