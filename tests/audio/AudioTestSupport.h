#pragma once
// Sound files for the audio tests: WAV chunks built byte by byte, tones from
// the tone generator, and a memory file system to read them from.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ToneGen.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"

namespace AudioTest {

inline void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// One chunk: id, declared size, body; `pad` adds RIFF's pad byte when the
// body is odd.
inline std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body, bool pad = true,
                                  int64_t declared = -1)
{
    std::vector<uint8_t> out(id, id + 4);
    PutU32(out, declared >= 0 ? uint32_t(declared) : uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (pad && (body.size() & 1))
        out.push_back(0);
    return out;
}

// A "fmt " body: tag, channels, rate, bits, then `extra` bytes (a cbSize and
// whatever follows).
inline std::vector<uint8_t> FormatBody(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits,
                                       const std::vector<uint8_t>& extra = {})
{
    std::vector<uint8_t> out;
    PutU16(out, tag);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * channels * bits / 8);
    PutU16(out, channels * bits / 8);
    PutU16(out, bits);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

inline std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    size_t size = 4;
    for (const auto& c : chunks)
        size += c.size();
    PutU32(out, uint32_t(size));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

inline std::vector<uint8_t> Bytes(size_t count, uint8_t first = 1)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(first + i * 7);
    return out;
}

// A file system with one memory driver under "@snd/".
struct SoundFiles
{
    SoundFiles() : memory(new Bv::IO::Memory()) { files.Mount(memory, "@snd/"); }

    void Put(const char* name, const std::vector<uint8_t>& bytes)
    {
        Bv::IO::Handle* file = memory->Open(name, Bv::IO::OpenWrite);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->Write(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
        delete file;
    }

    Bv::IO::FileSystem files;
    Bv::IO::Memory* memory; // owned by the mount
};

} // namespace AudioTest

#include <chrono>
#include <functional>
#include <thread>

#include "../support/CapturedLog.h"

namespace AudioTest {

// Waits for a condition the worker brings about in its own time; a generous
// bound turns a fault that never brings it into a failure, not a hang.
inline bool Eventually(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Spins until lines containing the text have been written `times` times
// (by the mixer thread, say).
inline void WaitFor(const CapturedLog& log, const std::string& text, int times = 1)
{
    while (log.Count(text) < times)
        std::this_thread::yield();
}

} // namespace AudioTest
