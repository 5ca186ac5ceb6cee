/*
 * Turns a resource embedded in a document into a file, normally inside the memory driver mounted
 * at "@embedded/". Each Extract call builds a path from the document's path and a suffix, then
 * SaveExtracted writes the tag as NML unless that path already exists. The caller gets the path
 * only when both steps succeed. One process-wide slot holds the installed handler; the base
 * handler extracts nothing.
 */
#include "platform/io/nEmbeddedResourceExtractor.h"

#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"

namespace {

const char kEmbeddedPrefix[] = "@embedded/";

nIEmbeddedResourceHandler* g_handler = nullptr;

} // namespace

bool nIEmbeddedResourceHandler::ExtractMaterial(nString&, nMetaTag*, const char*, int32_t)
{
    return false;
}

bool nIEmbeddedResourceHandler::ExtractShaderTree(nString&, nMetaTag*, const char*)
{
    return false;
}

nIEmbeddedResourceHandler* nIEmbeddedResourceHandler::GetInstance()
{
    // Created lazily, so a caller always gets some handler.
    if (!g_handler)
        g_handler = new nIEmbeddedResourceHandler();
    return g_handler;
}

nIEmbeddedResourceHandler* nIEmbeddedResourceHandler::GetInstalled()
{
    return g_handler;
}

void nIEmbeddedResourceHandler::Install(nIEmbeddedResourceHandler* handler)
{
    if (handler == g_handler)
        return;
    nIEmbeddedResourceHandler* previous = g_handler;
    // The slot is updated before the old handler is deleted, so while it is destroyed the slot
    // already names its successor. A null handler just deletes the old one.
    g_handler = handler;
    delete previous;
}

void nIEmbeddedResourceHandler::DeleteInstance()
{
    nIEmbeddedResourceHandler* previous = g_handler;
    g_handler = nullptr;
    delete previous;
}

nEmbeddedResourceExtractor::nEmbeddedResourceExtractor(Bv::IO::FileSystem& fileSystem) : m_fileSystem(&fileSystem)
{
    nSharedPtr<Bv::IO::Memory> memory(new Bv::IO::Memory());
    if (!fileSystem.Mount(memory, kEmbeddedPrefix))
    {
        // An earlier session's driver stays mounted; what it extracted then
        // may be stale now.
        ClearExtractedResources(fileSystem);
    }
}

void nEmbeddedResourceExtractor::ClearExtractedResources(Bv::IO::FileSystem& fileSystem)
{
    if (auto* memory = dynamic_cast<Bv::IO::Memory*>(fileSystem.FindMountPoint(kEmbeddedPrefix)))
        memory->Clear();
}

bool nEmbeddedResourceExtractor::FormatExtractionPath(nString& outPath, const char* context, const char* suffix)
{
    Bv::Log& log = Bv::Log::Out();
    log << "[V] Formatting extraction path for a resource embedded in '" << (context ? context : "") << "'.\n";
    if (!context || !*context)
    {
        Bv::Log::Warning(log) << "Cannot extract embedded resource, context is empty.\n";
        return false;
    }
    // The extension is dropped. When extracting to memory, context "ship.nmg" with suffix
    // "-material-2.nmm" becomes "@embedded/ship-material-2.nmm", provided FromNativePath leaves
    // "ship" as it is.
    nString stripped = nString(context).GetWithoutExtension();
    nString path;
    if (m_extractToMemory)
    {
        m_fileSystem->FromNativePath(path, stripped.GetText());
        const char* text = path.GetText() ? path.GetText() : "";
        // A second character ':' marks a drive-letter path such as "C:/x", which cannot be placed
        // under the mount point.
        if (std::strlen(text) > 2 && text[1] == ':')
        {
            Bv::Log::Warning(log) << "Extraction context represents an absolute path, cannot extract to ramdisk.\n";
            return false;
        }
        // A context that is itself an extracted file, such as a material under "@embedded/"
        // holding a shader tree, keeps its prefix instead of getting a second one.
        if (std::strncmp(text, "@embedded", 9) != 0)
            path = nString(kEmbeddedPrefix) + text;
    }
    else
    {
        // Outside memory, the resource lands next to the document, under its native path without
        // extension.
        path = stripped;
    }
    path += suffix;
    outPath = path;
    return true;
}

bool nEmbeddedResourceExtractor::SaveExtracted(const char* path, nMetaTag* tag)
{
    if (!tag)
        return false;
    if (m_fileSystem->Exists(path))
        return true; // extracted before in this session
    Bv::Log::Headline() << "Saving extracted resource to '" << path << "'.\n";
    nMetaFile document;
    document.SetBinaryEncoding(nMetaFile::EncodingEscaped);
    if (!document.AddRoot(tag))
        return false;
    std::string text;
    bool ok = nMetaFile::Write(text, document);
    // The tag belongs to the caller's tree: take it back before the temporary
    // document is destroyed.
    document.RemoveRoot(tag);
    if (!ok)
        return false;
    nArray<char> bytes(uint32_t(text.size()));
    // An empty text saves an empty file. Otherwise, a null data pointer for a non-zero count is
    // taken as a failed allocation.
    if (!text.empty())
    {
        if (!bytes.GetData())
            return false;
        std::memcpy(bytes.GetData(), text.data(), text.size());
    }
    return m_fileSystem->SaveFile(bytes, path);
}

bool nEmbeddedResourceExtractor::ExtractMaterial(nString& outPath, nMetaTag* tag, const char* context, int32_t index)
{
    // The index keeps the materials of one document apart: indices 0 and 1 of "ship" give
    // "ship-material-0.nmm" and "ship-material-1.nmm".
    nString suffix = nString::Format("-material-%d.nmm", int(index));
    nString path;
    if (!FormatExtractionPath(path, context, suffix.GetText()))
        return false;
    if (!SaveExtracted(path.GetText(), tag))
        return false;
    // The out path is written only on success, so a failure leaves the caller's value untouched.
    outPath = path;
    return true;
}

bool nEmbeddedResourceExtractor::ExtractShaderTree(nString& outPath, nMetaTag* tag, const char* context)
{
    nString path;
    if (!FormatExtractionPath(path, context, "-shader-tree.nsa"))
        return false;
    if (!SaveExtracted(path.GetText(), tag))
        return false;
    outPath = path;
    return true;
}
