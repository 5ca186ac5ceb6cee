#pragma once

#include "core/nString.h"

#include <cstdint>

namespace Bv {
// One entry of an archive, in file order.
struct ArchiveEntry
{
    enum Method : uint8_t
    {
        MethodRaw = 0,
        MethodZlib = 1,
    };

    nString name;
    uint8_t method = MethodRaw;
    int32_t offset = 0;           // where the stored bytes start
    int32_t length = 0;           // size of the content
    int32_t compressedLength = 0; // stored size of a zlib entry (the writer leaves 0 for raw ones)

    // Bytes the entry occupies in the archive file.
    int32_t GetStoredLength() const { return method == MethodZlib ? compressedLength : length; }
};
} // namespace Bv
