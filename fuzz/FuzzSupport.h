// What the fuzz targets share: a log that swallows everything (the readers
// log every refusal, and printing them would slow the fuzzer to a crawl) and
// the walk over the root tags of an input parsed as an NML document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"

namespace Fuzz {

class QuietLog : public Bv::Log
{
public:
    void Output(const char*, int8_t) override {}
};

// Parses the input in memory and hands each root tag to `visit`. Inputs over
// 1 MiB are skipped: they only slow the fuzzer down.
template <typename Visit>
void ForEachRoot(const uint8_t* data, size_t size, Visit visit)
{
    if (size > (1u << 20))
        return;
    nMetaFile file;
    if (!nMetaFile::Parse(reinterpret_cast<const char*>(data), int(size), file))
        return;
    for (const nMetaTag* root : file.GetRoots())
        if (root)
            visit(*root);
}

} // namespace Fuzz
