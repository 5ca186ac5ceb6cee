#pragma once
// A whole NML document: the ordered root tags and the path it was read from.

#include <cstdint>
#include <string>

#include "core/nMetaTag.h"
#include "core/nWatchedObject.h"

class nMetaFile : public nWatchedObject
{
public:
    // Binary encodings used when binary values are written.
    enum Encoding : int32_t
    {
        EncodingSixBit = 0,
        EncodingEscaped = 1,
    };

    // "#include" nesting deeper than this is refused like a missing file.
    static constexpr int kMaxIncludeDepth = 16;

    nMetaFile();
    ~nMetaFile();
    nMetaFile(const nMetaFile&) = delete;
    nMetaFile& operator=(const nMetaFile&) = delete;

    static void Delete(nMetaFile* file) { delete file; }

    void Clear();
    nMetaTag* AddRoot(nMetaTag* tag);
    nMetaTag* AddRoot(const char* name);
    nMetaTag* AddRoot(const char* name, bool value);
    nMetaTag* AddRoot(const char* name, int value);
    nMetaTag* AddRoot(const char* name, float value);
    nMetaTag* AddRoot(const char* name, const char* text);
    nMetaTag* AddRoot(const char* name, const void* data, int size);
    // Detaches a root without destroying it; false when it is not a root.
    bool RemoveRoot(nMetaTag* tag);
    void CopyRootsFrom(const nMetaFile& source);
    nMetaFile* Clone() const;

    nMetaTag* GetTag(const char* path, nTagReport report = nTagReport::Quiet) const;

    nList<nMetaTag*>& GetRoots() { return m_roots; }
    const nList<nMetaTag*>& GetRoots() const { return m_roots; }
    int32_t GetBinaryEncoding() const { return m_binaryEncoding; }
    void SetBinaryEncoding(int32_t encoding) { m_binaryEncoding = encoding; }
    const nString& GetPath() const { return m_path; }

    // Reading and writing NML (files go through Bv::FileAccess).
    static bool Load(const char* path, nMetaFile& file, bool reportMissing);
    static nMetaFile* CreateFromFile(const char* path);
    // Parses a text held in memory; needs no file unless it uses "#include".
    static bool Parse(const char* text, int length, nMetaFile& file);
    static bool IsNMLFile(const char* path);
    static bool Save(const char* path, const nMetaFile& file);
    // Appends the document's NML text to out.
    static bool Write(std::string& out, const nMetaFile& file);

    // "#include": loads path and moves its roots under tag. Refuses (with
    // the include-failure line) a file that is already being read on this
    // thread or nesting deeper than kMaxIncludeDepth.
    static bool IncludeInto(nMetaTag& tag, const char* path);

private:
    // Roots only: a failed load keeps the path of the last good one.
    void DeleteRoots();

    nList<nMetaTag*> m_roots;
    int32_t m_binaryEncoding;
    nString m_path;
};
