/*
 * Helpers shared by the picture tests. FillPicture allocates a picture and copies given bytes into
 * it. PictureBytes and PixelAt read bytes back for comparison. PictureMemoryFiles gives a file
 * system backed by one in-memory driver, so writers and readers run without disk. Names passed to
 * Put and Get are relative to the driver, while paths given to fileSystem carry the "@mem/"
 * prefix.
 */
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/Log.h"
#include "resources/nPicture.h"

// A picture holding exactly these bytes.
inline void FillPicture(nPicture& picture, uint32_t width, uint32_t height, const nPictureFormat& format,
                        const std::vector<uint8_t>& bytes)
{
    // Freed first, so refilling a picture already in use starts from nothing.
    picture.Free();
    ASSERT_TRUE(picture.Alloc(width, height, format));
    // The byte count must equal the allocated size, and the check runs before the copy. A mismatch
    // therefore stops the test instead of copying the wrong length.
    ASSERT_EQ(uint64_t(bytes.size()), picture.GetByteSize());
    std::memcpy(picture.GetBuffer(), bytes.data(), bytes.size());
}

inline std::vector<uint8_t> PictureBytes(const nPicture& picture)
{
    // A picture without a buffer compares as an empty vector.
    if (!picture.GetBuffer())
        return {};
    return std::vector<uint8_t>(picture.GetBuffer(), picture.GetBuffer() + picture.GetByteSize());
}

// The four bytes of pixel (x, y) of a 32-bit picture.
inline std::vector<uint8_t> PixelAt(const nPicture& picture, uint32_t x, uint32_t y)
{
    // The offset is (y * width + x) * 4. For a 3-wide picture, pixel (1, 2) starts at byte 28. The
    // size_t cast keeps the product wide.
    const uint8_t* p = picture.GetBuffer() + (size_t(y) * picture.GetWidth() + x) * 4;
    return std::vector<uint8_t>(p, p + 4);
}

#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"
#include "../support/CapturedLog.h"

// A file system with one memory driver mounted under "@mem/".
struct PictureMemoryFiles
{
    PictureMemoryFiles() : PictureMemoryFiles(new Bv::IO::Memory()) {}
    explicit PictureMemoryFiles(Bv::IO::Memory* driver) : memory(driver) { fileSystem.Mount(memory, "@mem/"); }

    void Put(const char* name, const std::vector<uint8_t>& bytes)
    {
        // Writes straight through the driver, not through fileSystem, so the file exists before
        // any "@mem/" path is opened.
        Bv::IO::Handle* file = memory->Open(name, Bv::IO::OpenWrite);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->Write(bytes.data(), int32_t(bytes.size())), int32_t(bytes.size()));
        delete file;
    }

    std::vector<uint8_t> Get(const char* name)
    {
        // Reads the stored bytes back from the driver. A name with no file gives an empty vector.
        Bv::IO::MemoryFile* file = memory->FindFile(name);
        if (!file)
            return {};
        const uint8_t* data = reinterpret_cast<const uint8_t*>(file->GetData());
        return std::vector<uint8_t>(data, data + file->GetSize());
    }

    Bv::IO::FileSystem fileSystem;
    Bv::IO::Memory* memory;
};
