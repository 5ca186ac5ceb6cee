// Raster-font descriptions: what loads, what is refused with which line,
// and the fonts the build generates from DejaVu.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "video/testing/nRecordingGPURenderer.h"
#include "video/nRasterFont.h"
#include "video/nRenderResourceFactory.h"
#include "FactoryTestSupport.h"

namespace {

// The plain factory, except that the page "@fx/gap_01.tga" fails.
class PageFactory : public nRendererResourceFactory
{
public:
    using nRendererResourceFactory::nRendererResourceFactory;
    // Each request is recorded before the gap check, so `loaded` also lists pages whose load
    // failed, in the order the font asked for them; any path containing "gap_01" gets null and
    // every other path goes to the plain factory.
    nRenderTexture* LoadTexture(const char* path, bool bypassCache, nRenderTexture* target) override
    {
        loaded.push_back(path);
        if (std::string(path).find("gap_01") != std::string::npos)
            return nullptr;
        return nRendererResourceFactory::LoadTexture(path, bypassCache, target);
    }
    // Every path passed to LoadTexture since it was last cleared; it is never cleared
    // automatically, so a test that loads twice clears it between loads.
    std::vector<std::string> loaded;
};

// SetUp stores two page sets in the fixture's files: "page" with a 4x2 first page, and "gap" with
// three pages whose middle one is refused by PageFactory.
class RasterFontTest : public zzfactory::FactoryFixture
{
protected:
    void SetUp() override
    {
        FactoryFixture::SetUp();
        Put("@fx/page_00.tga", zzfactory::SolidTga(4, 2, 255, 255, 255));
        Put("@fx/page_01.tga", zzfactory::SmallTga(255, 255, 255));
        Put("@fx/gap_00.tga", zzfactory::SolidTga(4, 2, 255, 255, 255));
        Put("@fx/gap_01.tga", zzfactory::SolidTga(4, 2, 255, 255, 255));
        Put("@fx/gap_02.tga", zzfactory::SmallTga(255, 255, 255));
    }

    // Each call overwrites "@fx/font.nml", so a second Load replaces the first description; the
    // page prefix gets a two-digit suffix and ".tga", giving "@fx/page_00.tga", "@fx/page_01.tga".
    bool Load(const std::string& description, const char* pages = "@fx/page")
    {
        Put("@fx/font.nml", "<Version=1.0>\n" + description);
        return font.Load(&factory, "@fx/font.nml", pages);
    }

    // Warnings and errors, not the headlines of texture loads.
    int Problems() const { return log.Count("[!] ") + log.Count("[*] "); }

    // Declared before `factory` because the factory is built from `&renderer`, and members are
    // initialised in declaration order.
    nRecordingGPURenderer renderer;
    PageFactory factory{&renderer};
    nRasterFont font;
};

// Putting this space glyph in a description keeps the "No space character" warning out of the log,
// so Problems() can stay at zero.
const char* const kSpace = "<Char=<Id=32><Step=0.25>>";

TEST_F(RasterFontTest, GlyphRecordsAreReadByTheirStoredKind)
{
    ASSERT_TRUE(Load(std::string("<Font=<Common=<Height=2><BaseLine=0.5><PageCount=2>>") + kSpace +
                     "<Char=<Id=65><U=0.25><V=1><W=0.5><H=0.75><OffsetU=-0.125><OffsetV=0.0625><Step=3>"
                     "<Page=1>>>"));
    EXPECT_FLOAT_EQ(font.lineHeight, 2.0f); // an integer stays 2, not a denormal
    EXPECT_FLOAT_EQ(font.baseLine, 0.5f);
    const nRasterGlyph& a = font.GetGlyph('A');
    EXPECT_TRUE(a.defined);
    EXPECT_FLOAT_EQ(a.U, 0.25f);
    EXPECT_FLOAT_EQ(a.V, 1.0f);
    EXPECT_FLOAT_EQ(a.W, 0.5f);
    EXPECT_FLOAT_EQ(a.H, 0.75f);
    EXPECT_FLOAT_EQ(a.OffsetU, -0.125f);
    EXPECT_FLOAT_EQ(a.OffsetV, 0.0625f);
    EXPECT_FLOAT_EQ(a.Step, 3.0f);
    EXPECT_EQ(a.page, 1);
    EXPECT_FALSE(font.GetGlyph('B').defined);
    // Both pages are requested in index order, even though only glyph 'A' uses page 1.
    EXPECT_EQ(factory.loaded, (std::vector<std::string>{"@fx/page_00.tga", "@fx/page_01.tga"}));
    ASSERT_EQ(font.GetPageCount(), 2);
    // The font's page size comes from page 0 (4x2), not from the smaller page 1.
    EXPECT_EQ(font.GetPageWidth(), 4u);
    EXPECT_EQ(font.GetPageHeight(), 2u);
    EXPECT_STREQ(font.name.GetText(), "@fx/font.nml");
    EXPECT_EQ(Problems(), 0);
}

// One description fragment, the warning it should produce, and the state expected for one glyph
// code after loading.
struct GlyphCase
{
    const char* name;
    const char* chars;
    const char* line; // expected warning, empty for none
    int code;         // the record checked
    // Expected `defined` and `page` of that record; an undefined record is expected to keep page
    // 0.
    bool defined;
    int page;
};

class RasterFontGlyphs : public RasterFontTest, public ::testing::WithParamInterface<GlyphCase>
{
};

TEST_P(RasterFontGlyphs, Cases)
{
    const GlyphCase& c = GetParam();
    // The header declares two pages, so only pages 0 and 1 are valid; the case's records follow
    // the space glyph inside the same Font tag.
    ASSERT_TRUE(Load(std::string("<Font=<Common=<Height=1><BaseLine=1><PageCount=2>>") + kSpace + c.chars + ">"));
    // The code is narrowed to a byte, so 300 checks record 44 and -1 checks record 255.
    EXPECT_EQ(font.GetGlyph(uint8_t(c.code)).defined, c.defined);
    EXPECT_EQ(font.GetGlyph(uint8_t(c.code)).page, c.page);
    // A warning case must log its line exactly once; any other case must log no warning or error
    // at all.
    if (*c.line)
        EXPECT_EQ(log.Count(c.line), 1) << c.line;
    else
        EXPECT_EQ(Problems(), 0);
}

// A bad page still defines the glyph and falls back to page 0. An out-of-range ID, for example 300
// (record 44) or -1 (record 255), is dropped without any warning. A later record with the same ID
// replaces the earlier one whole, so Page=1 is lost. The test name comes from the case's `name`
// field.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, RasterFontGlyphs,
    ::testing::Values(
        GlyphCase{"PageTooHigh", "<Char=<Id=66><Page=2>>",
                  "[*] Invalid glyph page in font '@fx/font.nml' (Glyph #66), skipping.", 66, true, 0},
        GlyphCase{"NegativePage", "<Char=<Id=66><Page=-1>>",
                  "[*] Invalid glyph page in font '@fx/font.nml' (Glyph #66), skipping.", 66, true, 0},
        GlyphCase{"RealPage", "<Char=<Id=66><Page=1.0>>",
                  "[*] Invalid glyph page in font '@fx/font.nml' (Glyph #66), skipping.", 66, true, 0},
        GlyphCase{"LastPage", "<Char=<Id=66><Page=1>>", "", 66, true, 1},
        GlyphCase{"IdAbove", "<Char=<Id=300>>", "", 300 & 255, false, 0},
        GlyphCase{"IdBelow", "<Char=<Id=-1>>", "", 255, false, 0},
        GlyphCase{"NoId", "<Char=<U=1>>", "[*] Glyph with no or invalid ID in font '@fx/font.nml', skipping.", 0,
                  false, 0},
        GlyphCase{"RealId", "<Char=<Id=65.0>>", "[*] Glyph with no or invalid ID in font '@fx/font.nml', skipping.",
                  65, false, 0},
        GlyphCase{"LaterOverwrites", "<Char=<Id=67><Page=1>><Char=<Id=67><Step=1>>", "", 67, true, 0},
        GlyphCase{"OtherRootChildrenIgnored", "<Glyph=<Id=68>>", "", 68, false, 0}),
    [](const ::testing::TestParamInfo<GlyphCase>& info) { return std::string(info.param.name); });

TEST_F(RasterFontTest, HeaderProblems)
{
    EXPECT_FALSE(font.Load(&factory, "@fx/none.nml", "@fx/page"));
    EXPECT_EQ(log.Count("[!] Failed to load raster font description file '@fx/none.nml'."), 1);

    // Without a Common tag the load fails, and the earlier glyph table is not left behind.
    EXPECT_FALSE(Load("<Font=<Char=<Id=32>>>"));
    EXPECT_EQ(log.Count("[!] Missing base tag in font description ('@fx/font.nml')."), 1);
    EXPECT_FALSE(font.GetGlyph(' ').defined);

    // A header tag of another name warns; PageCount absent means one page;
    // no space glyph warns, yet the font loads.
    EXPECT_TRUE(Load("<Font=<Common=<Height=1.0><Width=3>><Char=<Id=65>>>"));
    EXPECT_EQ(log.Count("[*] Unexpected tag in font description header ('Width')."), 1);
    EXPECT_EQ(log.Count("[*] No space character in font '@fx/font.nml'."), 1);
    EXPECT_EQ(font.GetPageCount(), 1);
}

// "@fx/gap" makes index 1 fail; the page count stays 3, so later indices keep their positions.
TEST_F(RasterFontTest, AFailedPageKeepsItsSlot)
{
    ASSERT_TRUE(Load(std::string("<Font=<Common=<Height=1.0><PageCount=3>>") + kSpace + "<Char=<Id=65><Page=2>>>",
                     "@fx/gap"));
    ASSERT_EQ(font.GetPageCount(), 3);
    EXPECT_EQ(font.GetPage(1), nullptr);
    ASSERT_NE(font.GetPage(2), nullptr);
    // gap_02 is the small texture, two pixels wide, unlike the 4-pixel pages.
    EXPECT_EQ(font.GetPage(2)->GetWidth(), 2u);
    // The glyph of the third page still finds that page's texture there.
    EXPECT_EQ(font.GetGlyph('A').page, 2);
    // Indices outside 0..count-1 give null rather than reading past the table.
    EXPECT_EQ(font.GetPage(-1), nullptr);
    EXPECT_EQ(font.GetPage(3), nullptr);
    // Sizes come from the first page that loaded.
    EXPECT_EQ(font.GetPageWidth(), 4u);
}

// Page names have two digits, so loading stops after _00 to _99 (kMaxPages requests, all failing
// here) and a warning reports the cut.
TEST_F(RasterFontTest, PageCountIsBoundedByTwoDigitNames)
{
    ASSERT_TRUE(Load(std::string("<Font=<Common=<Height=1.0><PageCount=1000000000>>") + kSpace + ">", "@fx/none"));
    EXPECT_EQ(factory.loaded.size(), size_t(nRasterFont::kMaxPages));
    EXPECT_EQ(factory.loaded.back(), "@fx/none_99.tga");
    EXPECT_EQ(log.Count("[*] Font '@fx/font.nml' names 1000000000 pages; loading the first 100."), 1);

    factory.loaded.clear();
    // A negative count requests no page and leaves the count at 0, yet the font still loads.
    ASSERT_TRUE(Load(std::string("<Font=<Common=<Height=1.0><PageCount=-5>>") + kSpace + ">"));
    EXPECT_TRUE(factory.loaded.empty());
    EXPECT_EQ(font.GetPageCount(), 0);
}

// Reloading starts from an empty table: glyph 200 and the space glyph from the first description
// are gone after the second load. Clear also resets the line height.
TEST_F(RasterFontTest, ReloadAndClearForgetEverything)
{
    ASSERT_TRUE(Load(std::string("<Font=<Common=<Height=2.0>>") + kSpace + "<Char=<Id=200><Step=1.0>>>"));
    ASSERT_TRUE(font.GetGlyph(200).defined);
    ASSERT_TRUE(Load("<Font=<Common=<Height=1.0>><Char=<Id=65>>>"));
    EXPECT_FALSE(font.GetGlyph(200).defined);
    EXPECT_FALSE(font.GetGlyph(' ').defined);
    font.Clear();
    EXPECT_EQ(font.GetPageCount(), 0);
    EXPECT_FALSE(font.GetGlyph('A').defined);
    EXPECT_FLOAT_EQ(font.lineHeight, 0.0f);
}

// Width adds each byte's Step up to the first line feed; a byte with no glyph adds 0. "a a" gives
// 1 + 0.25 + 1 = 2.25. "\xe9a" gives 2 + 1 = 3, because the byte 233 is used directly as a code.
// Height is the line height in every case, even for "".
TEST_F(RasterFontTest, MeasureStopsAtTheFirstLineFeed)
{
    ASSERT_TRUE(Load("<Font=<Common=<Height=0.5>><Char=<Id=32><Step=0.25>><Char=<Id=97><Step=1.0>>"
                     "<Char=<Id=233><Step=2.0>>>"));
    struct
    {
        const char* text;
        float width;
    } cases[] = {{"aa\naa", 2.0f}, {"a a", 2.25f}, {"aXa", 2.0f}, {"\xe9" "a", 3.0f}, {"", 0.0f}, {"\na", 0.0f}};
    for (const auto& c : cases)
    {
        // Both start at -1, so a call that left either output unwritten would fail the check.
        float width = -1.0f;
        float height = -1.0f;
        MeasureRasterFontLine(c.text, font, width, height);
        EXPECT_FLOAT_EQ(width, c.width) << c.text;
        EXPECT_FLOAT_EQ(height, 0.5f);
    }
}

// The whole file is read as bytes from the build's core/fonts folder; a missing file yields an
// empty string, which the caller asserts against.
std::string ReadGenerated(const std::string& name)
{
    std::ifstream in(std::string(ZZ_BIN_DIR) + "/../core/fonts/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each generated font loads silently; its glyph boxes lie inside the page
// and never touch each other, so sampling one never bleeds into another.
TEST_F(RasterFontTest, GeneratedFontsLoadWithBoxesApart)
{
    for (const char* name : {"profiler_base", "profiler_bold", "fps"})
    {
        SCOPED_TRACE(name);
        const std::string nml = ReadGenerated(std::string(name) + ".nml");
        const std::string page = ReadGenerated(std::string(name) + "_00.tga");
        ASSERT_FALSE(nml.empty());
        ASSERT_FALSE(page.empty());
        // The generated files are stored under "@core/fonts", where the loader reads them through
        // the fixture.
        Put(std::string("@core/fonts/") + name + ".nml", nml);
        Put(std::string("@core/fonts/") + name + "_00.tga", page);
        // Only this font's messages are counted, not those of the fonts loaded earlier in the
        // loop.
        log.lines.clear();
        ASSERT_TRUE(font.Load(&factory, (std::string("@core/fonts/") + name + ".nml").c_str(),
                              (std::string("@core/fonts/") + name).c_str()));
        EXPECT_EQ(Problems(), 0);
        ASSERT_EQ(font.GetPageCount(), 1);
        ASSERT_NE(font.GetPage(0), nullptr);
        const float w = float(font.GetPageWidth());
        const float h = float(font.GetPageHeight());
        // x & (x - 1) is 0 for a power of two, for example 256 & 255 = 0.
        EXPECT_EQ(font.GetPageWidth() & (font.GetPageWidth() - 1), 0u);
        EXPECT_EQ(font.GetPageHeight() & (font.GetPageHeight() - 1), 0u);
        // The line height is a fraction of the page height; multiplied by it, this requires more
        // than 10 pixels.
        EXPECT_GT(font.lineHeight * h, 10.0f);
        std::vector<int> codes;
        for (int code = 0; code < 256; ++code)
        {
            // The generated fonts must define exactly the printable ASCII codes 32 to 126 and the
            // codes 160 to 255.
            const bool wanted = (code >= 32 && code <= 126) || code >= 160;
            EXPECT_EQ(font.GetGlyph(uint8_t(code)).defined, wanted) << code;
            if (wanted)
                codes.push_back(code);
        }
        EXPECT_GT(font.GetGlyph(' ').Step, 0.0f);
        EXPECT_GT(font.GetGlyph('W').W, 0.0f);
        for (size_t i = 0; i < codes.size(); ++i)
        {
            const nRasterGlyph& a = font.GetGlyph(uint8_t(codes[i]));
            // Glyph boxes are in page fractions, so multiplying by the page size gives pixels;
            // each box keeps a 2-pixel margin from the page edges, within 1e-3.
            EXPECT_GE(a.U * w, 2.0f - 1e-3f);
            EXPECT_GE(a.V * h, 2.0f - 1e-3f);
            EXPECT_LE((a.U + a.W) * w, w - 2.0f + 1e-3f);
            EXPECT_LE((a.V + a.H) * h, h - 2.0f + 1e-3f);
            for (size_t j = i + 1; j < codes.size(); ++j)
            {
                const nRasterGlyph& b = font.GetGlyph(uint8_t(codes[j]));
                // Zero-sized boxes sample nothing, so they are left out of the overlap check.
                if (a.W == 0.0f || b.W == 0.0f || a.H == 0.0f || b.H == 0.0f)
                    continue;
                // Apart by the padding on at least one axis.
                const bool apartU = (a.U + a.W) * w + 2.0f <= b.U * w + 1e-3f || (b.U + b.W) * w + 2.0f <= a.U * w + 1e-3f;
                // Boxes are apart on an axis when one box's far edge plus 2 pixels is at or before
                // the other box's near edge.
                const bool apartV = (a.V + a.H) * h + 2.0f <= b.V * h + 1e-3f || (b.V + b.H) * h + 2.0f <= a.V * h + 1e-3f;
                EXPECT_TRUE(apartU || apartV) << codes[i] << " and " << codes[j];
            }
        }
    }
}

} // namespace
