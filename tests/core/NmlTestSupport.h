/*
 * Test helpers for the tag-tree format. MemoryFiles becomes the current file access while it lives
 * and keeps each file as a whole string in its public map, so saves and loads touch no disk and
 * tests can read or seed file contents directly. DumpTag and Dump flatten a tree into one string,
 * so two trees are equal when their names, value kinds, values and child order match. ParseText
 * passes a std::string's bytes and length to nMetaFile::Parse.
 */
#pragma once
// Helpers shared by the tag-tree tests: a log that keeps its lines, an
// in-memory file access, and a canonical dump of a tree.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/nMetaFile.h"

#include "../support/CapturedLog.h"

// Files held in a map, installed as the current file access.
class MemoryFiles : public Bv::FileAccess
{
    // This member is initialised before the constructor body runs, so it captures whatever access
    // was current before this object installs itself.
    Bv::FileAccess* m_previous = Bv::FileAccess::GetCurrent();

public:
    MemoryFiles() { Bv::FileAccess::SetCurrent(this); }
    // The access found comes back, for the tests after this one.
    ~MemoryFiles() override { Bv::FileAccess::SetCurrent(m_previous); }

    struct OpenFile
    {
        std::string path;
        bool writing;
        size_t position;
    };

    Handle Open(const char* path, Mode mode) override
    {
        if (!path)
            return nullptr;
        // Opening for writing creates or empties the entry, so each save replaces the whole file.
        // Reading a path that is not in the map fails with nullptr, as a missing file would.
        if (mode == ModeWrite)
            files[path].clear();
        else if (!files.count(path))
            return nullptr;
        // Only successful opens are counted.
        ++opens;
        // Each handle is a heap OpenFile that Close deletes, and reading starts at position 0.
        return new OpenFile{path, mode == ModeWrite, 0};
    }
    int64_t Read(Handle file, void* buffer, int64_t size) override
    {
        auto* open = static_cast<OpenFile*>(file);
        const std::string& data = files[open->path];
        // A read is clamped to the bytes that remain: with 10 bytes held and position 7, a request
        // for 5 returns 3.
        const int64_t n = std::min<int64_t>(size, int64_t(data.size() - open->position));
        std::copy(data.begin() + long(open->position), data.begin() + long(open->position + size_t(n)), static_cast<char*>(buffer));
        open->position += size_t(n);
        return n;
    }
    int64_t Write(Handle file, const void* data, int64_t size) override
    {
        auto* open = static_cast<OpenFile*>(file);
        // A write always appends, whatever the handle's position, and reports the whole size as
        // written.
        files[open->path].append(static_cast<const char*>(data), size_t(size));
        return size;
    }
    int64_t GetSize(Handle file) override { return int64_t(files[static_cast<OpenFile*>(file)->path].size()); }
    void Close(Handle file) override { delete static_cast<OpenFile*>(file); }

    std::map<std::string, std::string> files;
    int opens = 0;
};

// "name:kind=value{children}" for every tag, in order: enough to compare
// whole trees in one string.
inline void DumpTag(const nMetaTag& tag, std::string& out)
{
    // A tag with no name text adds an empty name, so an unnamed value tag dumps as "=i7".
    out += tag.GetName().GetText() ? tag.GetName().GetText() : "";
    const nVariant& v = tag.GetValue();
    char buffer[64];
    switch (v.GetType())
    {
    case nVariant::TypeFloat:
    {
        float f = 0;
        v.GetFloat(f);
        // %.6g keeps six significant digits, so 1.0f dumps as "=f1" and 123.456f as "=f123.456".
        snprintf(buffer, sizeof buffer, "=f%.6g", double(f));
        out += buffer;
        break;
    }
    case nVariant::TypeBool:
    {
        bool b = false;
        v.GetBool(b);
        out += b ? "=bT" : "=bF";
        break;
    }
    case nVariant::TypeInt:
    {
        int i = 0;
        v.GetInt(i);
        out += "=i" + std::to_string(i);
        break;
    }
    case nVariant::TypeString:
        out += std::string("=s\"") + v.GetText() + "\"";
        break;
    case nVariant::TypeBinary:
    {
        uint32_t size = 0;
        uint8_t* data = nullptr;
        // The bytes come back in a buffer that this function frees with delete[] after
        // hex-printing it; bytes 00 01 02 give "=x000102".
        v.GetBinary(size, data);
        out += "=x";
        for (uint32_t i = 0; i < size; ++i)
        {
            snprintf(buffer, sizeof buffer, "%02x", data[i]);
            out += buffer;
        }
        delete[] data;
        break;
    }
    // Tags without a value add nothing after their name.
    default:
        break;
    }
    // Children go in braces, separated by commas and dumped recursively, as in "A{B=i2,C}".
    if (tag.HasChildren())
    {
        out += "{";
        bool first = true;
        for (auto* node = tag.GetChildren().GetHead(); node; node = node->next)
        {
            if (!first)
                out += ",";
            first = false;
            DumpTag(*node->value, out);
        }
        out += "}";
    }
}

inline std::string Dump(const nMetaFile& file)
{
    std::string out;
    bool first = true;
    // Root tags are separated by ";", as in "Scene{...};Last=i1".
    for (auto* node = file.GetRoots().GetHead(); node; node = node->next)
    {
        if (!first)
            out += ";";
        first = false;
        DumpTag(*node->value, out);
    }
    return out;
}

inline bool ParseText(const std::string& text, nMetaFile& file)
{
    return nMetaFile::Parse(text.data(), int(text.size()), file);
}
