#pragma once
// A file's whole content through the engine's file system, or "<missing>".

#include <string>

#include "core/nArray.h"
#include "platform/io/FileSystem.h"

inline std::string Load(Bv::IO::FileSystem& fs, const char* path)
{
    nArray<char> data;
    if (!fs.LoadFile(data, path, false))
        return "<missing>";
    return std::string(data.GetData() ? data.GetData() : "", data.GetCount());
}
