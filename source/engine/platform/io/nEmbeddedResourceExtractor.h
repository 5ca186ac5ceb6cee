#pragma once

#include <cstdint>

#include "core/nString.h"
#include "platform/io/nIEmbeddedResourceHandler.h"

namespace Bv {
namespace IO {
class FileSystem;
class Memory;
}
}

// Writes each embedded resource as an NML file into a memory driver mounted
// at "@embedded/", where the resource factories load it like any other file.
// A resource is written once per session; the files of a session are
// dropped when its output closes (ClearExtractedResources) and, at the
// latest, when the next session's extractor is built, so a document changed
// between sessions is extracted afresh.
class nEmbeddedResourceExtractor : public nIEmbeddedResourceHandler
{
public:
    // Mounts a new memory driver at "@embedded/" on the file system, or
    // reuses (emptied) the one an earlier session mounted there.
    explicit nEmbeddedResourceExtractor(Bv::IO::FileSystem& fileSystem);
    ~nEmbeddedResourceExtractor() override = default;

    bool ExtractMaterial(nString& outPath, nMetaTag* tag, const char* context, int32_t index) override;
    bool ExtractShaderTree(nString& outPath, nMetaTag* tag, const char* context) override;

    // The path an embedded resource of the context gets with this suffix;
    // false (with a log line) when the context cannot be mapped.
    bool FormatExtractionPath(nString& outPath, const char* context, const char* suffix);
    // Writes the tag as an NML document at path unless that path already
    // opens; the tag stays in the caller's tree.
    bool SaveExtracted(const char* path, nMetaTag* tag);

    // Empties the memory driver mounted at "@embedded/" (when the output of
    // a session closes).
    static void ClearExtractedResources(Bv::IO::FileSystem& fileSystem);

    bool GetExtractToMemory() const { return m_extractToMemory; }

private:
    Bv::IO::FileSystem* m_fileSystem; // borrowed: the platform's
    bool m_extractToMemory = true;
};
