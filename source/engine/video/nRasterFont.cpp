/*
 * Loads a bitmap font from a meta file. The Font:Common tag gives the line height, baseline and
 * page count, and each Char tag under Font fills the glyph slot of its Id. Each page texture is
 * then loaded by a name built from pageBase and its index. Every load starts from Clear, so a
 * failed load leaves an empty font.
 */
#include "video/nRasterFont.h"

#include "core/Log.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "video/nRenderData.h"
#include "video/nRenderResourceFactory.h"

namespace {

// A real by its stored kind: an integer "2" is 2.0, not the float whose bits
// happen to be 2.
float ReadReal(const nMetaTag& tag)
{
    const nVariant& value = tag.GetValue();
    float real = 0.0f;
    int whole = 0;
    // A float tag is kept as it is and an integer one is converted; any other kind, or a failed
    // read, gives 0.
    if (value.GetType() == nVariant::TypeFloat && value.GetFloat(real))
        return real;
    if (value.GetType() == nVariant::TypeInt && value.GetInt(whole))
        return float(whole);
    return 0.0f;
}

bool ReadInt(const nMetaTag& tag, int& out)
{
    // Only integer tags are read: for any other kind out keeps its value, so callers' defaults,
    // such as a page count of 1, stand.
    return tag.GetType() == nVariant::TypeInt && tag.GetValue().GetInt(out);
}

} // namespace

nRasterFont::nRasterFont() = default;

nRasterFont::~nRasterFont() = default;

void nRasterFont::Clear()
{
    // The glyph table keeps its size; each slot goes back to an undefined glyph.
    pages.clear();
    for (nRasterGlyph& glyph : glyphs)
        glyph = nRasterGlyph();
    baseLine = 0.0f;
    lineHeight = 0.0f;
    name = nString();
}

nRenderTexture* nRasterFont::GetPage(int32_t index) const
{
    if (index < 0 || index >= int32_t(pages.size()))
        return nullptr;
    return pages[size_t(index)].Get();
}

uint32_t nRasterFont::GetPageWidth() const
{
    // The first page that loaded gives the size; the result is 0 when none did.
    for (const nSharedPtr<nRenderTexture>& page : pages)
        if (page.IsValid())
            return page->GetWidth();
    return 0;
}

uint32_t nRasterFont::GetPageHeight() const
{
    for (const nSharedPtr<nRenderTexture>& page : pages)
        if (page.IsValid())
            return page->GetHeight();
    return 0;
}

bool nRasterFont::Load(nRenderResourceFactory* factory, const char* descriptionPath, const char* pageBase)
{
    Clear();
    // A null path becomes an empty one, both for loading and for the messages.
    const char* path = descriptionPath ? descriptionPath : "";
    nMetaFile file;
    if (!nMetaFile::Load(path, file, false))
    {
        Bv::Log::Error() << "Failed to load raster font description file '" << path << "'.\n";
        Clear();
        return false;
    }
    return Load(factory, file, path, pageBase);
}

bool nRasterFont::Load(nRenderResourceFactory* factory, const nMetaFile& file, const char* path,
                       const char* pageBase)
{
    // Cleared again because this overload can be called directly with a file that is already
    // parsed.
    Clear();
    path = path ? path : "";
    const nMetaTag* common = nMetaTag::LookupPath(file.GetRoots(), "Font:Common;", nTagReport::Quiet);
    const nMetaTag* root = nMetaTag::LookupPath(file.GetRoots(), "Font;", nTagReport::Quiet);
    if (!common || !root)
    {
        Bv::Log::Error() << "Missing base tag in font description ('" << path << "').\n";
        Clear();
        return false;
    }

    // One page unless the header names an integer PageCount; a negative count below means no
    // pages.
    int pageCount = 1;
    for (const nList<nMetaTag*>::Node* node = common->GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag* tag = node->value;
        if (!tag)
            continue;
        if (tag->GetName() == "Height")
            lineHeight = ReadReal(*tag);
        else if (tag->GetName() == "BaseLine")
            baseLine = ReadReal(*tag);
        else if (tag->GetName() == "PageCount")
            ReadInt(*tag, pageCount);
        else
            Bv::Log::Warning() << "Unexpected tag in font description header ('" << tag->GetName() << "').\n";
    }
    if (pageCount < 0)
        pageCount = 0;
    // Bounded: the count is the file's claim (see kMaxPages).
    if (pageCount > kMaxPages)
    {
        Bv::Log::Warning() << "Font '" << path << "' names " << pageCount << " pages; loading the first " << kMaxPages
                           << ".\n";
        pageCount = kMaxPages;
    }

    for (const nList<nMetaTag*>::Node* node = root->GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag* tag = node->value;
        if (!tag || !(tag->GetName() == "Char"))
            continue;
        const nMetaTag* idTag = tag->GetTag("Id;");
        int id = 0;
        if (!idTag || !ReadInt(*idTag, id))
        {
            Bv::Log::Warning() << "Glyph with no or invalid ID in font '" << path << "', skipping.\n";
            continue;
        }
        // Ids outside 0 to 255 are dropped without a warning, since the table is indexed by a byte
        // value.
        if (id < 0 || id > 255)
            continue;
        nRasterGlyph& glyph = glyphs[id];
        // A repeated Id replaces the earlier glyph entirely rather than merging their fields.
        glyph = nRasterGlyph();
        glyph.defined = true;
        for (const nList<nMetaTag*>::Node* field = tag->GetChildren().GetHead(); field; field = field->next)
        {
            const nMetaTag* value = field->value;
            if (!value)
                continue;
            const nString& fieldName = value->GetName();
            if (fieldName == "U")
                glyph.U = ReadReal(*value);
            else if (fieldName == "V")
                glyph.V = ReadReal(*value);
            else if (fieldName == "W")
                glyph.W = ReadReal(*value);
            else if (fieldName == "H")
                glyph.H = ReadReal(*value);
            else if (fieldName == "OffsetU")
                glyph.OffsetU = ReadReal(*value);
            else if (fieldName == "OffsetV")
                glyph.OffsetV = ReadReal(*value);
            else if (fieldName == "Step")
                glyph.Step = ReadReal(*value);
            else if (fieldName == "Page")
            {
                int page = -1;
                // A non-integer page, or one outside 0 to pageCount - 1, keeps the fresh glyph's
                // page. For example, page 2 with a PageCount of 2 is rejected.
                if (ReadInt(*value, page) && page >= 0 && page < pageCount)
                    glyph.page = page;
                else
                    Bv::Log::Warning() << "Invalid glyph page in font '" << path << "' (Glyph #" << id
                                       << "), skipping.\n";
            }
        }
    }
    // A missing space glyph is only warned about; the font still loads.
    if (!glyphs[32].defined)
        Bv::Log::Warning() << "No space character in font '" << path << "'.\n";

    // Every page keeps its index, loaded or not (see pages).
    pages.resize(size_t(pageCount));
    // Without a factory the pages stay empty but keep their count, and the load still succeeds.
    for (int i = 0; i < pageCount && factory; ++i)
    {
        // Page names are pageBase, an underscore, the index in two digits and .tga. For example,
        // base fonts/small and page 3 give fonts/small_03.tga.
        const nString pagePath = nString::Format("%s_%02d.tga", pageBase ? pageBase : "", i);
        pages[size_t(i)] = factory->LoadTexture(pagePath.GetText(), false, nullptr);
    }
    name = nString(path);
    return true;
}

void MeasureRasterFontLine(const char* text, const nRasterFont& font, float& width, float& height)
{
    width = 0.0f;
    height = font.lineHeight;
    // Width sums the Step of each defined glyph up to the first newline; undefined characters add
    // nothing and a null text gives 0. For example, steps 5 and 7 for the line "ab" give a width
    // of 12.
    for (const char* c = text; c && *c && *c != '\n'; ++c)
    {
        const nRasterGlyph& glyph = font.GetGlyph(static_cast<unsigned char>(*c));
        if (glyph.defined)
            width += glyph.Step;
    }
}
