#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "core/nWeakPtr.h"
#include "ui/nFreeTypeLibrary.h"

// A TrueType file read whole into memory and the FreeType face over it.
class nTextFont : public nSharedObject
{
public:
    // Reads the file through the file system and opens face 0; null (with
    // one log line) when the file cannot be read, is not a font or cannot be
    // sized. The result has no reference taken.
    static nTextFont* Open(nFreeTypeLibrary* library, const char* path);
    ~nTextFont() override;

    const nString& GetPath() const { return path; }
    FT_Face GetFace() const { return face; }
    bool HasKerning() const { return hasKerning; }

    // Sets the face's pixel size (both axes) unless it already has it; the
    // size is clamped to [1, 1024]. False when FreeType refuses it.
    bool SetPixelSize(int pixels);
    int GetPixelSize() const { return pixelSize; }

    // Advances (26.6) of glyphs already loaded at the current pixel size:
    // layout needs only them, so it need not load a glyph twice.
    static constexpr size_t kMaxCachedAdvances = 65536;
    bool FindAdvance(FT_UInt index, int64_t& advance) const;
    void StoreAdvance(FT_UInt index, int64_t advance);

private:
    nTextFont() = default;

    nString path;
    std::unique_ptr<uint8_t[]> data;
    bool hasKerning = false;
    FT_Face face = nullptr;
    int pixelSize = 0;
    std::unordered_map<uint64_t, int64_t> advances; // (size << 32 | index) -> advance
    // Held so the face can be closed after the cache that opened it is gone.
    nSharedPtr<nFreeTypeLibrary> library;
};

// A font as used under one alias, with its own size scale, spacing offsets
// and fallback.
class nTextFontEx : public nSharedObject
{
public:
    explicit nTextFontEx(nTextFont* font) : font(font) {}

    nTextFont* GetFont() const { return font.Get(); }

    float sizeScale = 1.0f;
    float trackingOffset = 1.0f;
    float leadingOffset = 1.0f;
    // Weak: two fonts may name each other, and a font must not keep its
    // fallback's alias alive.
    nWeakPtr<nTextFontEx> fallback;

private:
    nSharedPtr<nTextFont> font;
};
