#include "ui/nTextFont.h"

#include <algorithm>
#include <cstring>

#include "core/FileAccess.h"
#include "core/Log.h"

namespace {

void LogOpenFailure(const char* path)
{
    Bv::Log::Warning() << "Failed to open font file '" << path << "'.\n";
}

} // namespace

nTextFont* nTextFont::Open(nFreeTypeLibrary* library, const char* path)
{
    if (library == nullptr || path == nullptr)
        return nullptr;
    Bv::Log::Headline() << "Loading font '" << path << "'...\n";

    std::unique_ptr<char[]> bytes;
    int64_t size = 0;
    if (!Bv::FileAccess::LoadWholeFile(path, bytes, size, true))
        return nullptr;
    // FreeType takes the size as an FT_Long; fonts are far below 2 GiB.
    if (size <= 0 || size > (int64_t(1) << 30))
    {
        LogOpenFailure(path);
        return nullptr;
    }

    nTextFont* font = new nTextFont();
    font->path = path;
    font->library = library;
    font->data.reset(new uint8_t[size_t(size)]);
    std::memcpy(font->data.get(), bytes.get(), size_t(size));
    bytes.reset();

    // A face that opens but cannot be sized (a bitmap-only or broken file)
    // would fail every later glyph: refuse it here, with the same line.
    if (FT_New_Memory_Face(library->Get(), font->data.get(), FT_Long(size), 0, &font->face) != 0 ||
        font->face == nullptr || !font->SetPixelSize(16))
    {
        LogOpenFailure(path);
        delete font;
        return nullptr;
    }
    font->hasKerning = true;
    return font;
}

nTextFont::~nTextFont()
{
    if (face != nullptr)
    {
        Bv::Log::Out() << "[V] Destructing font '" << path << "'.\n";
        FT_Done_Face(face);
    }
}

bool nTextFont::SetPixelSize(int pixels)
{
    pixels = std::clamp(pixels, 1, 1024);
    if (face == nullptr)
        return false;
    if (pixels == pixelSize)
        return true;
    if (FT_Set_Pixel_Sizes(face, FT_UInt(pixels), FT_UInt(pixels)) != 0)
    {
        pixelSize = 0;
        return false;
    }
    pixelSize = pixels;
    return true;
}

bool nTextFont::FindAdvance(FT_UInt index, int64_t& advance) const
{
    const auto found = advances.find(uint64_t(uint32_t(pixelSize)) << 32 | index);
    if (found == advances.end())
        return false;
    advance = found->second;
    return true;
}

void nTextFont::StoreAdvance(FT_UInt index, int64_t advance)
{
    // Bounded: a text in every size of a large font must not grow it forever.
    if (advances.size() >= kMaxCachedAdvances)
        advances.clear();
    advances[uint64_t(uint32_t(pixelSize)) << 32 | index] = advance;
}
