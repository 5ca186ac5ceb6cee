/*
 * Test helpers for archive and file-system tests. ArchiveBytes appends fields to its public bytes
 * string through chained calls. MemoryFiles is a FileSystem with one Memory driver mounted at
 * "@mem/", so tests can Put files and then Get them back through LoadFile.
 */
#pragma once

#include <cstdint>
#include <string>

#include <zlib.h>

#include "platform/io/FileSystem.h"
#include "platform/io/Handle.h"
#include "platform/io/Memory.h"

namespace zztest {

// Builds archive bytes field by field, little-endian as stored.
class ArchiveBytes
{
public:
    ArchiveBytes& Text(const std::string& text)
    {
        bytes += text;
        return *this;
    }
    ArchiveBytes& U32(uint32_t value)
    {
        // Least significant byte first: 0x01020304 appends 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
        return *this;
    }
    ArchiveBytes& U8(uint8_t value)
    {
        bytes += char(value);
        return *this;
    }
    ArchiveBytes& Zeros(size_t count)
    {
        bytes.append(count, '\0');
        return *this;
    }
    // One plain (unaligned) entry.
    ArchiveBytes& RawEntry(const std::string& name, const std::string& content)
    {
        // Layout: name length, name, a 0 byte, content length, content.
        return U32(uint32_t(name.size())).Text(name).U8(0).U32(uint32_t(content.size())).Text(content);
    }
    ArchiveBytes& ZlibEntry(const std::string& name, const std::string& content)
    {
        // Same layout with a 1 byte, then the unpacked size and the packed size ahead of the
        // packed bytes.
        std::string packed = Compress(content);
        return U32(uint32_t(name.size()))
            .Text(name)
            .U8(1)
            .U32(uint32_t(content.size()))
            .U32(uint32_t(packed.size()))
            .Text(packed);
    }

    static std::string Compress(const std::string& content)
    {
        // compressBound leaves room for the worst case; the resize then trims to the size
        // compress2 writes back, at level 9.
        uLongf size = compressBound(uLong(content.size()));
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.data()),
                  uLong(content.size()), 9);
        out.resize(size);
        return out;
    }

    std::string bytes;
};

// A file system holding one memory driver under "@mem/".
struct MemoryFiles
{
    MemoryFiles()
    {
        memory = new Bv::IO::Memory();
        fs.Mount(memory, "@mem/");
    }

    void Put(const std::string& name, const std::string& content)
    {
        Bv::IO::Handle* handle = fs.Open(("@mem/" + name).c_str(), Bv::IO::OpenWrite);
        // Empty content skips the write, but the write-mode open and the delete still run.
        if (handle && !content.empty())
            handle->Write(content.data(), int32_t(content.size()));
        delete handle;
    }
    std::string Get(const std::string& path)
    {
        nArray<char> data;
        if (!fs.LoadFile(data, path.c_str(), false))
            return "<missing>";
        // An empty array may hold no data pointer, so an empty string stands in; a failed load
        // reads as "<missing>".
        return std::string(data.GetData() ? data.GetData() : "", data.GetCount());
    }

    Bv::IO::FileSystem fs;
    Bv::IO::Memory* memory;
};

} // namespace zztest
