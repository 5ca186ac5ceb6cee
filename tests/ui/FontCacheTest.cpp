/*
 * Tests the font cache: loading a font file under an alias it picks itself or one it is given,
 * sharing one opened file between aliases, replacing and deleting aliases, refusing files that are
 * not fonts or do not exist, and loading from a mounted archive. Each test builds its own cache in
 * a shared pointer and, where messages matter, captures the log to match the exact lines loading
 * writes. Two tests check reference counting: a font kept in a shared pointer still lays out text
 * after its cache is destroyed, and copies of text parameters each hold a reference to their font.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../support/CapturedLog.h"
#include "../support/InstalledFileAccess.h"
#include "UITestFonts.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "ui/nTextLayout.h"
#include "ui/nUIFontCache.h"

namespace {

TEST(FontCache, AliasesNameFontsAndShareFiles)
{
    zztest::InstalledFileAccess hostFiles{nullptr}; // fonts by host path, past any mounts
    CapturedLog log;
    nSharedPtr<nUIFontCache> cache(new nUIFontCache());
    // With a null alias the cache names the font itself, here DejaVuSans as the log line shows;
    // the lookups below show that the name is matched case for case.
    nTextFontEx* byName = cache->LoadFont(kSansPath, nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(log.HasLine(std::string("[H] Loading font '") + kSansPath + "'...\n"));
    EXPECT_TRUE(log.HasLine(std::string("Created a new font alias from '") + kSansPath + "' to 'DejaVuSans'.\n"));
    EXPECT_EQ(cache->FindFont("DejaVuSans"), byName);
    EXPECT_EQ(cache->FindFont("dejavusans"), nullptr);
    // A font loaded with no adjustments has its size, tracking and leading factors all at one.
    EXPECT_EQ(byName->sizeScale, 1.0f);
    EXPECT_EQ(byName->trackingOffset, 1.0f);
    EXPECT_EQ(byName->leadingOffset, 1.0f);

    // A second alias on the same file opens nothing new.
    log.lines.clear();
    nTextFontEx* second = cache->LoadFont(kSansPath, "ui");
    ASSERT_NE(second, nullptr);
    // Each alias gets its own font record, but both wrap the same opened font, so no second
    // loading line is written.
    EXPECT_NE(second, byName);
    EXPECT_EQ(second->GetFont(), byName->GetFont());
    EXPECT_FALSE(log.Has("Loading font"));

    // Loading under a taken name replaces it.
    nTextFontEx* replaced = cache->LoadFont(kMonoPath, "ui");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(cache->FindFont("ui"), replaced);
    // Two aliases remain: the one named after the file and "ui", which now points at the mono
    // font.
    EXPECT_EQ(cache->GetAliasCount(), 2);

    cache->DeleteAlias("ui");
    EXPECT_EQ(cache->FindFont("ui"), nullptr);
    EXPECT_EQ(cache->GetAliasCount(), 1);
    // Deleting the only alias on the mono file destroys that font, as the verbose log line shows.
    EXPECT_TRUE(log.HasLine(std::string("[V] Destructing font '") + kMonoPath + "'.\n"));
}

TEST(FontCache, FilesThatAreNotFontsMakeNoAlias)
{
    zztest::InstalledFileAccess hostFiles{nullptr}; // fonts by host path, past any mounts
    CapturedLog log;
    // Writes plain text under a font extension, so the file opens and the failure comes from
    // parsing it as a font.
    const std::string path = ::testing::TempDir() + "not-a-font.ttf";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is plain text, not TrueType", file);
    std::fclose(file);

    nSharedPtr<nUIFontCache> cache(new nUIFontCache());
    EXPECT_EQ(cache->LoadFont(path.c_str(), nullptr), nullptr);
    EXPECT_TRUE(log.HasLine("[*] Failed to open font file '" + path + "'.\n"));
    EXPECT_EQ(cache->FindFont("not-a-font"), nullptr);

    const std::string missing = ::testing::TempDir() + "missing-font.ttf";
    // A path that does not exist also gives null, even with an alias given, and adds no alias.
    EXPECT_EQ(cache->LoadFont(missing.c_str(), "x"), nullptr);
    EXPECT_EQ(cache->GetAliasCount(), 0);
    std::remove(path.c_str());
}

// The build packs DejaVu Sans into the core archive as the default font,
// beside its licence.
TEST(FontCache, CoreArchiveHoldsTheDefaultFont)
{
    Bv::IO::FileSystem fs;
    // The build's binary directory is mounted as @root/, then the core archive inside it as
    // @core/.
    fs.Mount(new Bv::IO::CFile(ZZ_BIN_DIR), "@root/");
    auto* core = new Bv::IO::Archive("@root/native/000.bva", &fs);
    ASSERT_TRUE(fs.Mount(core, "@core/"));
    ASSERT_TRUE(core->IsConnected()) << "build the zz_core_archive target first";
    EXPECT_TRUE(fs.Exists("@core/fonts/LICENSE-DejaVu.txt"));
    nSharedPtr<nUIFontCache> cache(new nUIFontCache());
    nTextFontEx* font = nullptr;
    {
        // The file access is bound to this file system only for the load; the font stays usable
        // after the scope ends.
        zztest::InstalledFileAccess fileAccess(&fs);
        font = cache->LoadFont("@core/default.ttf", nullptr);
    }
    ASSERT_NE(font, nullptr);
    // The alias comes from the file name in the path, here "default".
    EXPECT_EQ(cache->FindFont("default"), font);
    EXPECT_STREQ(font->GetFont()->GetFace()->family_name, "DejaVu Sans");
}

TEST(FontCache, FontsOutliveTheirCache)
{
    zztest::InstalledFileAccess hostFiles{nullptr}; // fonts by host path, past any mounts
    nSharedPtr<nTextFontEx> kept;
    {
        nSharedPtr<nUIFontCache> cache(new nUIFontCache());
        // The shared pointer takes its own reference, so the font survives the cache being
        // destroyed at the end of this scope.
        kept = cache->LoadFont(kSansPath, nullptr);
        ASSERT_TRUE(kept.IsValid());
    }
    // The face still works: its library went away with its last holder only.
    nTextParameters params;
    params.font = kept;
    const nRect extent = LayoutText(params, "Still here", nRect(0, 0, 300, 50));
    ReferenceFace reference(kSansPath);
    // The expected right edge is the reference width at size 16 plus 10 * 64, divided by 64 to
    // whole units.
    EXPECT_EQ(extent.ex, int32_t((reference.Width("Still here", 16) + 10 * 64) / 64));
}

TEST(TextParameters, CopiesHoldTheirOwnFontReference)
{
    zztest::InstalledFileAccess hostFiles{nullptr}; // fonts by host path, past any mounts
    nSharedPtr<nUIFontCache> cache(new nUIFontCache());
    nTextFontEx* font = cache->LoadFont(kSansPath, nullptr);
    ASSERT_NE(font, nullptr);
    // Counts are taken relative to the count before, since the cache holds its own reference.
    const int32_t before = font->GetRefCount();
    nTextParameters a;
    a.font = font;
    {
        nTextParameters b = a;
        // Two more than before: one held by a, one by its copy b.
        EXPECT_EQ(font->GetRefCount(), before + 2);
        EXPECT_TRUE(a == b);
        b.red = 1;
        EXPECT_FALSE(a == b);
    }
    // Destroying b gives its reference back, leaving only a's.
    EXPECT_EQ(font->GetRefCount(), before + 1);
    const nTextParameters fresh;
    EXPECT_EQ(fresh.size, 16);
    EXPECT_EQ(fresh.alpha, 255);
    EXPECT_EQ(fresh.columnWidth, 80);
    EXPECT_FALSE(fresh.font.IsValid());
}

} // namespace
