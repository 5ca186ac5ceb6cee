#pragma once

#include <cstdint>

class nMetaTag;
class nString;

// Turns a resource embedded in a document (a "Material" tag inside a
// geometry, a shader tree inside a material) into a file of its own and
// returns that file's path, so the reader can treat it like a named file.
// The base handler extracts nothing.
class nIEmbeddedResourceHandler
{
public:
    virtual bool ExtractMaterial(nString& outPath, nMetaTag* tag, const char* context, int32_t index);
    virtual bool ExtractShaderTree(nString& outPath, nMetaTag* tag, const char* context);
    virtual ~nIEmbeddedResourceHandler() = default;

    // The installed handler; a base handler is installed first when there is
    // none.
    static nIEmbeddedResourceHandler* GetInstance();
    // The installed handler without creating one; null when none.
    static nIEmbeddedResourceHandler* GetInstalled();
    static bool IsNoneInstalled() { return GetInstalled() == nullptr; }
    // Takes ownership; the previous handler is deleted (installing the same
    // object again changes nothing).
    static void Install(nIEmbeddedResourceHandler* handler);
    // Deletes the installed handler and clears the slot (at exit).
    static void DeleteInstance();
};
