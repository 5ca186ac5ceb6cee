#pragma once

// Fonts the UI tests lay text out with, and an independent FreeType
// measurement to check the layout against.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

inline constexpr const char* kSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kMonoPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Opens a face on its own library and sums advances and kernings the way a
// plain FreeType loop does.
class ReferenceFace
{
public:
    explicit ReferenceFace(const char* path)
    {
        FT_Init_FreeType(&m_library);
        FT_New_Face(m_library, path, 0, &m_face);
    }
    ~ReferenceFace()
    {
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    ReferenceFace(const ReferenceFace&) = delete;
    ReferenceFace& operator=(const ReferenceFace&) = delete;

    // 26.6 width of code points at a pixel size, kerning between neighbours.
    int64_t Width(const std::vector<uint32_t>& codePoints, int pixels)
    {
        FT_Set_Pixel_Sizes(m_face, pixels, pixels);
        int64_t width = 0;
        FT_UInt previous = 0;
        for (uint32_t codePoint : codePoints)
        {
            const FT_UInt index = FT_Get_Char_Index(m_face, codePoint);
            FT_Load_Glyph(m_face, index, FT_LOAD_DEFAULT);
            width += m_face->glyph->advance.x;
            FT_Vector kerning{0, 0};
            if (previous != 0 && FT_Get_Kerning(m_face, previous, index, FT_KERNING_DEFAULT, &kerning) == 0)
                width += kerning.x;
            previous = index;
        }
        return width;
    }
    int64_t Width(const char* ascii, int pixels)
    {
        std::vector<uint32_t> codePoints;
        for (const char* p = ascii; *p; ++p)
            codePoints.push_back(static_cast<unsigned char>(*p));
        return Width(codePoints, pixels);
    }
    int64_t LineHeight(int pixels)
    {
        FT_Set_Pixel_Sizes(m_face, pixels, pixels);
        return m_face->size->metrics.height;
    }
    bool HasGlyph(uint32_t codePoint) const { return FT_Get_Char_Index(m_face, codePoint) != 0; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};
