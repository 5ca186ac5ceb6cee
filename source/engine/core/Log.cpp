#include "core/Log.h"

#include <algorithm>
#include <cassert>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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

// One thread's line under assembly for one log.
struct PendingLine
{
    uint64_t owner;   // the log's serial; 0 while the slot is free
    uint64_t lastUse; // for reusing the slot left untouched longest
    int length;
    char text[Log::kBufferSize];
};

// A thread rarely has a line open in more than one log at a time; when every
// slot holds an unfinished line, the one untouched longest is dropped.
constexpr int kPendingSlots = 4;
thread_local PendingLine t_pending[kPendingSlots];
thread_local uint64_t t_uses;
// The log whose Output this thread is inside, to catch an Output that writes
// back into its own log (it would overwrite the line being written).
thread_local const Log* t_inOutput;

std::atomic<uint64_t> s_nextSerial{1};

PendingLine& SlotFor(uint64_t serial)
{
    PendingLine* chosen = nullptr;
    for (PendingLine& slot : t_pending)
    {
        if (slot.owner == serial)
        {
            chosen = &slot;
            break;
        }
        if (!chosen || (chosen->owner != 0 && (slot.owner == 0 || slot.lastUse < chosen->lastUse)))
            chosen = &slot;
    }
    if (chosen->owner != serial)
    {
        chosen->owner = serial;
        chosen->length = 0;
        chosen->text[0] = 0;
    }
    chosen->lastUse = ++t_uses;
    return *chosen;
}

} // namespace

Log::Log()
    : m_mutex(new (std::nothrow) Threading::Mutex())
    , m_serial(s_nextSerial.fetch_add(1, std::memory_order_relaxed))
    , m_levelMask(-1)
{
}

Log::~Log() = default;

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

const char* Log::GetPending() const
{
    for (const PendingLine& slot : t_pending)
        if (slot.owner == m_serial)
            return slot.text;
    return "";
}

void Log::Append(const char* text, int feeds)
{
    assert(t_inOutput != this && "a log's Output must not write to the same log");
    PendingLine& line = SlotFor(m_serial);
    // A line longer than the buffer is cut; appending never allocates.
    const size_t room = size_t(kBufferSize - 1 - line.length);
    const size_t size = std::min(strlen(text), room);
    memcpy(line.text + line.length, text, size);
    line.length += int(size);
    line.text[line.length] = 0;

    // Each line feed in the appended text emits everything gathered so far.
    for (; feeds > 0; --feeds)
    {
        const int8_t level = LevelOf(line.text);
        if ((int32_t(level) & GetLevelMask()) != 0)
        {
            Threading::ScopedLock lock(m_mutex.get());
            const Log* outer = t_inOutput;
            t_inOutput = this;
            Output(line.text, level);
            t_inOutput = outer;
        }
        line.length = 0;
        line.text[0] = 0;
    }
    if (line.length == 0)
        line.owner = 0;
}

Log& Log::operator<<(const char* text)
{
    if (!text)
        return *this;
    int feeds = 0;
    for (const char* feed = strchr(text, '\n'); feed; feed = strchr(feed + 1, '\n'))
        ++feeds;
    Append(text, feeds);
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
    Append(value, 0);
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
    slot->current.store(log ? log : slot->defaultLog, std::memory_order_release);
}

Log* Log::GetCurrent()
{
    return Global()->current.load(std::memory_order_acquire);
}

} // namespace Bv
