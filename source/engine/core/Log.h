#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/Mutex.h"

class nString;

namespace Bv {

// The engine's one report channel, written like a stream: a level prefix, the
// fragments, then "\n". Finished lines go to Output with the level read from the
// prefix; the level mask decides which lines are written.
// Each thread assembles its own line, so threads logging at once never splice
// their fragments; only the finished line is handed to Output, under the lock.
class Log
{
public:
    enum Level : int8_t
    {
        LevelStandard = 1,
        LevelHeadline = 3,
        LevelWarning = 5,
        LevelError = 9,
        LevelScript = 17,
    };

    static constexpr int kBufferSize = 8192;

    struct GlobalSlot
    {
        // Read by every logging thread while a test or the viewer switches it.
        // Borrowed: defaultLog or the log its installer keeps.
        std::atomic<Log*> current;
        Log* defaultLog; // made with the slot and, like it, never freed: logging works to the process's end
    };

    Log();
    virtual ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Writes one finished line (it carries its own line feed). Called under the
    // log's lock, one line at a time; it must not write to this same log.
    virtual void Output(const char* line, int8_t level);

    Log& operator<<(const char* text);
    Log& operator<<(const nString& text);
    Log& operator<<(char value);
    Log& operator<<(short value);
    Log& operator<<(int value);
    Log& operator<<(long value);
    Log& operator<<(long long value);
    // Unsigned values print as signed: callers log -1 sentinels held in
    // unsigned fields and expect to read "-1".
    Log& operator<<(unsigned char value);
    Log& operator<<(unsigned short value);
    Log& operator<<(unsigned int value);
    Log& operator<<(unsigned long value);
    Log& operator<<(unsigned long long value);
    Log& operator<<(float value);
    Log& operator<<(double value);
    Log& operator<<(bool value);
    Log& operator<<(const void* pointer);

    void SetLevelMask(int32_t mask) { m_levelMask.store(mask, std::memory_order_relaxed); }
    int32_t GetLevelMask() const { return m_levelMask.load(std::memory_order_relaxed); }

    // Level of a line from its first three characters ("[!]", "[*]", "[H]", "[S]").
    static int8_t LevelOf(const char* line);
    // The mask spelled with the "-log_level" letters: "!" 8, "*" 4, "H" 2,
    // "S" 16, "s" 1, OR-ed together; "a" all levels, "n" none.
    static int32_t MaskFromLetters(const char* letters);

    // The process-wide slot; the default console log is built on first use
    // and never destroyed, so globals torn down late can still log.
    static GlobalSlot* Global();
    // Makes log current; null makes the default log current again.
    static void SetCurrent(Log* log);
    static Log* GetCurrent();
    // The current log, as engine code writes to it: Log::Out() << "...\n" for a
    // standard line.
    static Log& Out() { return *GetCurrent(); }
    // A line of a level on the current log (or on to): the level's prefix is
    // written here, so no caller spells it, and the text follows as before.
    static Log& Error(Log& to = Out()) { return to << "[!] "; }
    static Log& Warning(Log& to = Out()) { return to << "[*] "; }
    static Log& Headline(Log& to = Out()) { return to << "[H] "; }
    static Log& Script(Log& to = Out()) { return to << "[S] "; }

protected:
    // The calling thread's line under assembly, for derived logs and tests.
    const char* GetPending() const;

private:
    void AppendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Append(const char* text, int feeds);

    std::unique_ptr<Threading::Mutex> m_mutex;
    // Names this log in the threads' line slots; never reused, so a slot left
    // behind by a destroyed log is never taken for a newer one at its address.
    const uint64_t m_serial;
    std::atomic<int32_t> m_levelMask;
};

} // namespace Bv
