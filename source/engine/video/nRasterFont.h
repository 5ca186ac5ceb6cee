#pragma once
// A bitmap font: glyph boxes on one or more texture pages, described by an
// NML file. Every glyph value, the line height and the base line are
// fractions of the page (horizontal ones of its width, vertical ones of its
// height); a font's pages share the first loaded page's size.

#include <cstdint>
#include <vector>

#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "core/nWatchedObject.h"

class nMetaFile;
class nRenderResourceFactory;
class nRenderTexture;

struct nRasterGlyph
{
    bool defined = false;
    float U = 0.0f;
    float V = 0.0f;
    float W = 0.0f;
    float H = 0.0f;
    float OffsetU = 0.0f; // from the pen (line top, left) to the box, right and down
    float OffsetV = 0.0f;
    float Step = 0.0f;    // the advance
    int32_t page = 0;
};

class nRasterFont : public nWatchedObject
{
public:
    // The page count comes from the file and drives one slot and one
    // texture load per page: a broken or hostile count of a billion would
    // allocate gigabytes and try a billion loads. Loading stops where the
    // two-digit page names end.
    static constexpr int32_t kMaxPages = 100;

    nRasterFont();
    ~nRasterFont();
    nRasterFont(const nRasterFont&) = delete;
    nRasterFont& operator=(const nRasterFont&) = delete;

    // Fails only when the description cannot be read or lacks Font:Common.
    bool Load(nRenderResourceFactory* factory, const char* descriptionPath, const char* pageBase);
    // The same from a description already read; path names it in the log.
    bool Load(nRenderResourceFactory* factory, const nMetaFile& description, const char* path, const char* pageBase);
    void Clear();

    const nRasterGlyph& GetGlyph(unsigned char code) const { return glyphs[code]; }
    // The page texture, null for a page that failed to load or an index
    // outside the page list.
    nRenderTexture* GetPage(int32_t index) const;
    int32_t GetPageCount() const { return int32_t(pages.size()); }
    // The size of the first page that loaded; 0 x 0 without one.
    uint32_t GetPageWidth() const;
    uint32_t GetPageHeight() const;

    // One slot per page index; a page that failed to load keeps its slot
    // empty. Glyphs name their page by index: were the later pages moved
    // down, their glyphs would be drawn from the wrong texture, and those of
    // the last page from none.
    std::vector<nSharedPtr<nRenderTexture>> pages;
    nRasterGlyph glyphs[256];
    float baseLine = 0.0f;
    float lineHeight = 0.0f;
    nString name;
};

// Width: the steps of the defined glyphs up to the end or the first line
// feed; height: the line height.
void MeasureRasterFontLine(const char* text, const nRasterFont& font, float& width, float& height);
