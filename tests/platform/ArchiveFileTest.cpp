/*
 * Tests ArchiveFile as both reader and writer. Hand-built byte layouts check where entry headers,
 * padding and data sit in unaligned ("CRAN") and aligned ("DRAN") archives. Damaged copies of one
 * fixture check that each cut or flipped byte ends the scan with the expected log line and that no
 * bad entry is served. Round trips write archives with ArchiveFile, then read them back entry by
 * entry and again through a mounted Archive driver, with and without a separate text index. The
 * index tests parse written indexes with nMetaFile and load hand-written ones to show which
 * entries LoadIndex keeps.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "core/nMetaFile.h"
#include "FileSystemTestSupport.h"
#include "platform/ArchiveFile.h"
#include "platform/io/Archive.h"
#include "platform/io/CFile.h"

using Bv::ArchiveEntry;
using Bv::ArchiveFile;
using zztest::ArchiveBytes;
using zztest::MemoryFiles;

namespace {

// Sizes the buffer from the entry's length. "<missing>" means FindEntry had no such name, and
// "<failed>" means LoadEntry refused the entry or could not decode it. An empty entry yields an
// empty string.
std::string LoadEntry(ArchiveFile& archive, const char* name)
{
    ArchiveEntry* entry = archive.FindEntry(name);
    if (!entry)
        return "<missing>";
    std::string out(size_t(entry->length), '\0');
    if (!archive.LoadEntry(name, out.data()))
        return "<failed>";
    return out;
}

// Lists names in the archive's own entry order. A null name text becomes an empty string, so order
// and duplicates can be compared as plain strings.
std::vector<std::string> EntryNames(const ArchiveFile& archive)
{
    std::vector<std::string> names;
    for (auto* node = archive.GetEntries().GetHead(); node; node = node->next)
        names.emplace_back(node->value->name.GetText() ? node->value->name.GetText() : "");
    return names;
}

} // namespace

// The layouts below are spelled out byte by byte from the format's tables.
TEST(ArchiveFormat, PlainRawEntryReadsAtOffset18)
{
    MemoryFiles files;
    // Offset 18 follows from the unaligned layout: 4 magic bytes, a 4-byte name length (5), the
    // 5-byte name, 1 flag byte and a 4-byte length, so 4 + 4 + 5 + 1 + 4 = 18.
    files.Put("a.bva", ArchiveBytes().Text("CRAN").U32(5).Text("a.txt").U8(0).U32(3).Text("abc").bytes);
    ArchiveFile archive(&files.fs);
    ASSERT_TRUE(archive.Open("@mem/a.bva"));
    // The "CRAN" magic carries no alignment or block size fields, so entry headers start right
    // after the magic.
    EXPECT_FALSE(archive.IsAligned());
    ArchiveEntry* entry = archive.FindEntry("a.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->offset, 18);
    EXPECT_EQ(entry->length, 3);
    EXPECT_EQ(entry->compressedLength, 3); // raw entries read back with both lengths equal
    EXPECT_EQ(entry->method, ArchiveEntry::MethodRaw);
    EXPECT_EQ(LoadEntry(archive, "a.txt"), "abc");
}

TEST(ArchiveFormat, AlignedOnFourPadsEveryField)
{
    // Name length at 12, name 16..20, flags at 24, length at 28, data at 32.
    ArchiveBytes bytes;
    // After the magic come the alignment (4) and the block size (0). Every later field starts on a
    // multiple of 4, so 3 zero bytes follow the 5-byte name and 3 more follow the flag byte.
    bytes.Text("DRAN").U32(4).U32(0).U32(5).Text("a.txt").Zeros(3).U8(0).Zeros(3).U32(3).Text("abc");
    ASSERT_EQ(bytes.bytes.substr(24, 1), std::string(1, '\0'));
    ASSERT_EQ(bytes.bytes.substr(32), "abc");
    MemoryFiles files;
    files.Put("a.bva", bytes.bytes);
    ArchiveFile archive(&files.fs);
    ASSERT_TRUE(archive.Open("@mem/a.bva"));
    EXPECT_TRUE(archive.IsAligned());
    EXPECT_EQ(archive.GetAlignment(), 4u);
    ArchiveEntry* entry = archive.FindEntry("a.txt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->offset, 32);
    EXPECT_EQ(LoadEntry(archive, "a.txt"), "abc");
}

TEST(ArchiveFormat, AlignedOnEightReadsBlockSizeAfterPadding)
{
    // The alignment sits at 4; the block size at the next multiple of 8.
    ArchiveBytes bytes;
    // Name length at 16, flags at 24, length at 32, compressed length at 40.
    std::string packed = ArchiveBytes::Compress("hello hello hello");
    // With alignment 8, the name length moves to 16. Flag byte 1 marks the entry as compressed, so
    // the length 17 at 32 is followed by a compressed-length field at 40 and the data at 44.
    bytes.Text("DRAN").U32(8).U32(64).Zeros(4).U32(1).Text("x").Zeros(3).U8(1).Zeros(7).U32(17).Zeros(4);
    bytes.U32(uint32_t(packed.size())).Text(packed);
    MemoryFiles files;
    files.Put("a.bva", bytes.bytes);
    ArchiveFile archive(&files.fs);
    ASSERT_TRUE(archive.Open("@mem/a.bva"));
    EXPECT_EQ(archive.GetAlignment(), 8u);
    EXPECT_EQ(archive.GetBlockSize(), 64u);
    ASSERT_NE(archive.FindEntry("x"), nullptr);
    EXPECT_EQ(archive.FindEntry("x")->offset, 44);
    EXPECT_EQ(LoadEntry(archive, "x"), "hello hello hello");
}

TEST(ArchiveFormat, NameLengthAbove511EndsTheScan)
{
    // Both 512 and the terminator value 0xFFFFFFFF end the scan silently after "first", so an
    // entry placed after either is never reached.
    for (uint32_t stop : {512u, 0xFFFFFFFFu})
    {
        MemoryFiles files;
        files.Put("a.bva", ArchiveBytes()
                               .Text("CRAN")
                               .RawEntry("first", "1")
                               .U32(stop)
                               .RawEntry("after", "2")
                               .bytes);
        ArchiveFile archive(&files.fs);
        ASSERT_TRUE(archive.Open("@mem/a.bva"));
        EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"first"}) << stop;
    }
    // 511 itself is a valid name length.
    std::string longName(511, 'n');
    MemoryFiles files;
    // A 511-byte name is the longest the scan accepts; its name length field reads 511 and the
    // entry loads normally.
    files.Put("a.bva", ArchiveBytes().Text("CRAN").RawEntry(longName, "z").bytes);
    ArchiveFile archive(&files.fs);
    ASSERT_TRUE(archive.Open("@mem/a.bva"));
    EXPECT_EQ(LoadEntry(archive, longName.c_str()), "z");
}

TEST(ArchiveFormat, FirstOfTwoSameNamedEntriesIsServed)
{
    MemoryFiles files;
    // Both entries are scanned and counted, but lookup by name returns the first one in archive
    // order, the raw "one".
    files.Put("a.bva", ArchiveBytes().Text("CRAN").RawEntry("same", "one").ZlibEntry("same", "two").bytes);
    ArchiveFile archive(&files.fs);
    ASSERT_TRUE(archive.Open("@mem/a.bva"));
    EXPECT_EQ(archive.GetEntryCount(), 2u);
    EXPECT_EQ(LoadEntry(archive, "same"), "one");
}

TEST(ArchiveFormat, UnknownFlagBitsAreIgnored)
{
    MemoryFiles files;
    // Flag 0xFE has its low bit clear, so the entry is still read as raw. The damage cases show
    // 0xFF selecting compressed data.
    files.Put("a.bva", ArchiveBytes().Text("CRAN").U32(1).Text("r").U8(0xFE).U32(2).Text("ok").bytes);
    ArchiveFile archive(&files.fs);
    ASSERT_TRUE(archive.Open("@mem/a.bva"));
    EXPECT_EQ(LoadEntry(archive, "r"), "ok");
}

TEST(ArchiveFormat, BadMagicAndMissingFilesAreRefused)
{
    CapturedLog log;
    MemoryFiles files;
    // A magic that differs only in its last byte is refused. The archive stays closed and holds no
    // entries.
    files.Put("cram.bva", ArchiveBytes().Text("CRAM").RawEntry("a", "b").bytes);
    ArchiveFile archive(&files.fs);
    EXPECT_FALSE(archive.Open("@mem/cram.bva"));
    EXPECT_TRUE(log.HasLine("[!] Invalid archive type '@mem/cram.bva'.\n"));
    EXPECT_EQ(archive.GetEntryCount(), 0u);
    EXPECT_FALSE(archive.IsOpen());

    // The same object can be opened again after a refusal. A missing file and a null path each
    // fail with their own log line.
    EXPECT_FALSE(archive.Open("@mem/none.bva"));
    EXPECT_TRUE(log.HasLine("[!] Failed to open archive '@mem/none.bva'.\n"));
    EXPECT_FALSE(archive.Open(nullptr));
    EXPECT_TRUE(log.HasLine("[!] No archive to open.\n"));
}

// One raw entry "one" and one compressed entry "two", then the terminator.
struct DamageCase
{
    const char* what;
    int64_t cut;        // keep this many bytes (-1: keep all)
    int64_t flipAt;     // xor this byte with 0xFF (-1: none; negative from -2 counts from the end)
    // Whether the driver reports IsConnected. In these cases only a bad magic leaves it
    // unconnected; archives with damaged entries still connect.
    bool opens;
    // How many entries survive the scan. Entries read before the damage are kept, while the
    // damaged entry and everything after it are dropped.
    size_t entries;
    const char* line;   // a log line expected, or null for none starting with "[!]"
    const char* loadTwo; // what loading "two" through the driver gives: "ok", "fail" or "absent"
};

class ArchiveDamage : public ::testing::TestWithParam<DamageCase>
{
};

namespace {
const std::string kTwo(300, 't');
std::string DamageFixture()
{
    // The final 0xFFFFFFFF is the terminator, a name length above 511. The "no terminator" case
    // cuts it off to show that the scan also ends cleanly at end of file.
    return ArchiveBytes().Text("CRAN").RawEntry("one", "hello").ZlibEntry("two", kTwo).U32(0xFFFFFFFFu).bytes;
}
// Offsets in the fixture: entry "two" starts at 21, its length at 29, its
// compressed length at 33 and its data at 37.
const int64_t kTwoData = 37;
} // namespace

// Applies the cut and the flip, then mounts the result through a driver, so both the scan and the
// loading path run on the damaged bytes. When no log line is expected, any line starting with
// "[!]" counts as a failure.
TEST_P(ArchiveDamage, FailsWithALogLineAndNeverServesBadBytes)
{
    const DamageCase& c = GetParam();
    std::string bytes = DamageFixture();
    const int64_t packed = int64_t(ArchiveBytes::Compress(kTwo).size());
    int64_t cut = c.cut;
    if (cut < -1)
        cut = kTwoData + packed + (cut + 2); // -2: right after the data of "two"
    if (cut >= 0)
        bytes.resize(size_t(cut));
    int64_t flip = c.flipAt;
    if (flip < -1)
        flip = kTwoData + packed / 2; // the middle of the compressed stream
    // Flip traces: byte 5 turns the name length 3 of "one" into 0xFF03, above 511, so the scan
    // stops silently with 0 entries. Byte 11 sets the flag of "one", so its compressed length is
    // read from "hell" and its data expected at 20. Byte 29 turns the length 300 (0x012C) of "two"
    // into 0x01D3 = 467, which passes the scan but fails when inflating.
    if (flip >= 0)
        bytes[size_t(flip)] = char(bytes[size_t(flip)] ^ 0xFF);

    CapturedLog log;
    MemoryFiles files;
    files.Put("d.bva", bytes);
    Bv::IO::Archive* driver = new Bv::IO::Archive("@mem/d.bva", &files.fs);
    ASSERT_TRUE(files.fs.Mount(driver, "@d/"));
    EXPECT_EQ(driver->IsConnected(), c.opens) << c.what;
    EXPECT_EQ(driver->GetArchiveFile().GetEntryCount(), c.entries) << c.what;

    // "one" is checked only when the scan kept at least one entry, since it always comes first.
    if (driver->GetArchiveFile().GetEntryCount() >= 1)
    {
        EXPECT_EQ(files.Get("@d/one"), "hello") << c.what;
    }
    std::string two = files.Get("@d/two");
    // Both "fail" and "absent" read back as "<missing>" through Get. The difference between them
    // shows in the entry count and the log line.
    if (std::string(c.loadTwo) == "ok")
    {
        EXPECT_EQ(two, kTwo) << c.what;
    }
    else
        EXPECT_EQ(two, "<missing>") << c.what;

    bool sawError = false;
    std::string all;
    for (const std::string& line : log.lines)
    {
        // rfind from position 0 tests whether the line starts with "[!]".
        sawError = sawError || line.rfind("[!]", 0) == 0;
        all += line;
    }
    if (c.line)
    {
        EXPECT_TRUE(log.HasLine(c.line)) << c.what << "\n" << all;
    }
    else
        EXPECT_FALSE(sawError) << c.what << "\n" << all;
}

// In the fixture, "one" has its name length at 4, name at 8, flag at 11, length at 12 and data at
// 16..21. A cut at 10 breaks the name at 8, a cut at 18 breaks the data at 16, a cut at 21 ends
// cleanly after "one", and a cut at 35 breaks the compressed length of "two" at 33. Flipping byte
// 12 turns length 5 into 250, and flipping byte 15, 36 or 31 makes a length huge. In each of these
// cases the entry no longer fits the file.
INSTANTIATE_TEST_SUITE_P(
    CutsAndFlips, ArchiveDamage,
    ::testing::Values(
        DamageCase{"intact", -1, -1, true, 2, nullptr, "ok"},
        DamageCase{"empty file", 0, -1, false, 0, "[!] Invalid archive type '@mem/d.bva'.\n", "absent"},
        DamageCase{"cut magic", 3, -1, false, 0, "[!] Invalid archive type '@mem/d.bva'.\n", "absent"},
        DamageCase{"magic only", 4, -1, true, 0, nullptr, "absent"},
        DamageCase{"cut in first name", 10, -1, true, 0,
                   "[!] Damaged archive '@mem/d.bva': cut entry header at offset 8, 0 entries kept.\n", "absent"},
        DamageCase{"cut in first data", 18, -1, true, 0,
                   "[!] Damaged archive '@mem/d.bva': entry 'one' does not fit the file at offset 16, 0 "
                   "entries kept.\n",
                   "absent"},
        DamageCase{"cut between entries", 21, -1, true, 1, nullptr, "absent"},
        DamageCase{"cut in second lengths", 35, -1, true, 1,
                   "[!] Damaged archive '@mem/d.bva': cut entry header at offset 33, 1 entries kept.\n", "absent"},
        DamageCase{"cut in second data", kTwoData + 1, -1, true, 1,
                   "[!] Damaged archive '@mem/d.bva': entry 'two' does not fit the file at offset 37, 1 "
                   "entries kept.\n",
                   "absent"},
        DamageCase{"no terminator", -2, -1, true, 2, nullptr, "ok"},
        DamageCase{"flipped magic", -1, 0, false, 0, "[!] Invalid archive type '@mem/d.bva'.\n", "absent"},
        DamageCase{"flipped name length", -1, 5, true, 0, nullptr, "absent"},
        DamageCase{"flipped length high byte", -1, 15, true, 0,
                   "[!] Damaged archive '@mem/d.bva': entry 'one' does not fit the file at offset 16, 0 "
                   "entries kept.\n",
                   "absent"},
        DamageCase{"flipped raw length low byte", -1, 12, true, 0,
                   "[!] Damaged archive '@mem/d.bva': entry 'one' does not fit the file at offset 16, 0 "
                   "entries kept.\n",
                   "absent"},
        DamageCase{"raw entry flagged as zlib", -1, 11, true, 0,
                   "[!] Damaged archive '@mem/d.bva': entry 'one' does not fit the file at offset 20, 0 "
                   "entries kept.\n",
                   "absent"},
        DamageCase{"flipped compressed length", -1, 36, true, 1,
                   "[!] Damaged archive '@mem/d.bva': entry 'two' does not fit the file at offset 37, 1 "
                   "entries kept.\n",
                   "absent"},
        DamageCase{"inflated length too large for the data", -1, 31, true, 1,
                   "[!] Damaged archive '@mem/d.bva': entry 'two' does not fit the file at offset 37, 1 "
                   "entries kept.\n",
                   "absent"},
        DamageCase{"inflated length off by bits", -1, 29, true, 2, "[!] Corrupt compressed data in 'two'.\n",
                   "fail"},
        DamageCase{"flipped compressed stream", -1, -2, true, 2, "[!] Corrupt compressed data in 'two'.\n",
                   "fail"}),
    [](const ::testing::TestParamInfo<DamageCase>& info) {
        // Turns each description into a valid test name by replacing every non-alphanumeric
        // character with '_', so "cut magic" becomes cut_magic.
        std::string name = info.param.what;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// Writer -> reader ---------------------------------------------------------

struct RoundTripCase
{
    // The alignment passed to SetAlignment. The writer accepts only 0, 1, 2 and 4, as
    // RefusesWhatCannotBeReadBack shows.
    uint32_t alignment;
    // The block size the archive length is padded to. 0 means no padding, and 7 shows that it need
    // not be a power of two.
    uint32_t blockSize;
    bool compress;
    // Whether WriteIndex also writes "@mem/out.idx" and the reader then takes its entries from
    // that index.
    bool index;
};

class ArchiveRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

namespace {

std::vector<std::pair<std::string, std::string>> RoundTripContent()
{
    // A fixed seed makes the noise identical on every run. Random bytes barely compress, and
    // together with the 511-byte name and the empty entry they exercise the size, name-length and
    // empty-entry limits.
    std::mt19937 random(7);
    std::string noise(3001, '\0');
    for (char& c : noise)
        c = char(random());
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i % 7) + "\n";
    // The order matters: the reader's entries are compared against this list position by position.
    return {{"empty.txt", ""},       {"a", "x"},
            {"script/nad.nut", text}, {"noise.bin", noise},
            {std::string(511, 'n'), "long name"}, {"odd/len.txt", "abcde"}};
}

} // namespace

TEST_P(ArchiveRoundTrip, EveryEntryReadsBackThroughTheDriver)
{
    const RoundTripCase& c = GetParam();
    const auto content = RoundTripContent();
    MemoryFiles files;
    {
        ArchiveFile writer(&files.fs);
        // Alignment and block size are set before Create, which writes them into the header.
        writer.SetAlignment(c.alignment, c.blockSize);
        ASSERT_TRUE(writer.Create("@mem/out.bva"));
        for (const auto& [name, data] : content)
            ASSERT_TRUE(writer.AddEntry(name.c_str(), data.data(), int32_t(data.size()), c.compress ? 9 : -1)) << name;
        if (c.index)
        {
            ASSERT_TRUE(writer.WriteIndex("@mem/out.idx"));
        }
        ASSERT_TRUE(writer.Close());
    }
    const std::string bytes = files.Get("@mem/out.bva");
    // Every written archive uses the aligned magic, even with alignment 0.
    ASSERT_EQ(bytes.substr(0, 4), "DRAN");
    if (c.blockSize)
    {
        EXPECT_EQ(bytes.size() % c.blockSize, 0u);
    }

    ArchiveFile reader(&files.fs);
    ASSERT_TRUE(reader.Open("@mem/out.bva"));
    EXPECT_EQ(reader.GetAlignment(), c.alignment);
    EXPECT_EQ(reader.GetBlockSize(), c.blockSize);
    if (c.index)
    {
        ASSERT_TRUE(reader.LoadIndex("@mem/out.idx"));
    }
    // The count must match with or without the index, so both the scan and the index yield exactly
    // the six entries.
    ASSERT_EQ(reader.GetEntryCount(), content.size());
    auto* node = reader.GetEntries().GetHead();
    for (const auto& [name, data] : content)
    {
        ASSERT_NE(node, nullptr);
        const ArchiveEntry& entry = *node->value;
        EXPECT_EQ(std::string(entry.name.GetText() ? entry.name.GetText() : ""), name);
        EXPECT_EQ(entry.length, int32_t(data.size()));
        // Empty entries are raw whatever the level.
        EXPECT_EQ(entry.method, c.compress && !data.empty() ? ArchiveEntry::MethodZlib : ArchiveEntry::MethodRaw)
            << name;
        if (c.alignment)
        {
            EXPECT_EQ(entry.offset % int32_t(c.alignment), 0) << name;
        }
        // Only raw entries can be compared with the file bytes directly; compressed ones are
        // checked through LoadEntry on the next line.
        if (entry.method == ArchiveEntry::MethodRaw)
        {
            EXPECT_EQ(bytes.substr(size_t(entry.offset), data.size()), data) << name;
        }
        EXPECT_EQ(LoadEntry(reader, name.c_str()), data) << name;
        node = node->next;
    }
    // The reader is closed before the same file is mounted through a driver, which opens it from
    // its own path.
    reader.Close();

    Bv::IO::Archive* driver = new Bv::IO::Archive("@mem/out.bva", &files.fs);
    ASSERT_TRUE(files.fs.Mount(driver, "@a/"));
    for (const auto& [name, data] : content)
        EXPECT_EQ(files.Get("@a/" + name), data) << name;
}

// The cases cover every accepted alignment, with and without a block size, compression and an
// index. Test names come out like A4_B2048_zlib_index.
INSTANTIATE_TEST_SUITE_P(EveryWritableAlignment, ArchiveRoundTrip,
                         ::testing::Values(RoundTripCase{0, 0, false, false}, RoundTripCase{0, 0, true, true},
                                           RoundTripCase{1, 0, false, true}, RoundTripCase{1, 16, true, false},
                                           RoundTripCase{2, 0, true, true}, RoundTripCase{2, 512, false, false},
                                           RoundTripCase{4, 0, false, false}, RoundTripCase{4, 0, true, true},
                                           RoundTripCase{4, 2048, true, false}, RoundTripCase{4, 7, false, true}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             const RoundTripCase& c = info.param;
                             return "A" + std::to_string(c.alignment) + "_B" + std::to_string(c.blockSize) +
                                    (c.compress ? "_zlib" : "_raw") + (c.index ? "_index" : "");
                         });

TEST(ArchiveWriter, LayoutIsByteExact)
{
    MemoryFiles files;
    ArchiveFile writer(&files.fs);
    // Trace: the 12-byte header and the fields laid out as in AlignedOnFourPadsEveryField put
    // "abc" at 32..35. One zero byte pads to 36 for the terminator, which ends at 40, and eight
    // 0xFF bytes then fill up to the 16-byte boundary at 48.
    writer.SetAlignment(4, 16);
    ASSERT_TRUE(writer.Create("@mem/w.bva"));
    ASSERT_TRUE(writer.AddEntry("a.txt", "abc", 3, -1));
    ASSERT_TRUE(writer.Close());
    // Same layout as the hand-built aligned archive, then the terminator
    // padded like a name length, then 0xFF up to the 16-byte block.
    std::string expected = ArchiveBytes()
                               .Text("DRAN")
                               .U32(4)
                               .U32(16)
                               .U32(5)
                               .Text("a.txt")
                               .Zeros(3)
                               .U8(0)
                               .Zeros(3)
                               .U32(3)
                               .Text("abc")
                               .Zeros(1)
                               .U32(0xFFFFFFFFu)
                               .Text(std::string(8, '\xFF'))
                               .bytes;
    EXPECT_EQ(files.Get("@mem/w.bva"), expected);

    // A position already on a block boundary still gets one whole block.
    ArchiveFile second(&files.fs);
    second.SetAlignment(0, 8);
    ASSERT_TRUE(second.Create("@mem/b.bva"));
    ASSERT_TRUE(second.AddEntry("ab", "1234", 4, -1));   // 12 + 4 + 2 + 1 + 4 + 4 = 27
    ASSERT_TRUE(second.AddEntry("c", "1234567", 7, -1)); // 27 + 4 + 1 + 1 + 4 + 7 = 44
    ASSERT_TRUE(second.Close());                         // terminator to 48, then a block to 56
    EXPECT_EQ(files.Get("@mem/b.bva").size(), 56u);
}

TEST(ArchiveWriter, RefusesWhatCannotBeReadBack)
{
    CapturedLog log;
    MemoryFiles files;
    ArchiveFile writer(&files.fs);

    // AddEntry before Create fails, since nothing is open for writing.
    EXPECT_FALSE(writer.AddEntry("early", "x", 1, -1));
    EXPECT_TRUE(log.HasLine("[!] Cannot write 'early' (r/w mode error).\n"));

    // Create refuses each of these alignments with a log line naming the value, and leaves the
    // writer not writable.
    for (uint32_t alignment : {3u, 8u, 16u, 4096u})
    {
        writer.SetAlignment(alignment, 0);
        EXPECT_FALSE(writer.Create("@mem/bad.bva")) << alignment;
        EXPECT_TRUE(log.HasLine("[!] Cannot create '@mem/bad.bva' aligned on " + std::to_string(alignment) +
                            " bytes: only 0, 1, 2 and 4 read back.\n"));
        EXPECT_FALSE(writer.IsWritable());
    }

    writer.SetAlignment(4, 0);
    ASSERT_TRUE(writer.Create("@mem/ok.bva"));
    EXPECT_TRUE(writer.AddEntry("dup", "1", 1, -1));
    // A second "dup" is refused whatever its compression level. The first one stays, as the reader
    // below shows.
    EXPECT_FALSE(writer.AddEntry("dup", "2", 1, 9));
    EXPECT_TRUE(log.HasLine("[!] An entry with alias 'dup' already exists.\n"));
    std::string tooLong(512, 'n');
    // A 512-byte name exceeds the 511 the reader accepts. A negative length and a null name are
    // refused as well, and none of the three adds an entry.
    EXPECT_FALSE(writer.AddEntry(tooLong.c_str(), "x", 1, -1));
    EXPECT_FALSE(writer.AddEntry("negative", "x", -1, -1));
    EXPECT_FALSE(writer.AddEntry(nullptr, "x", 1, -1));

    char destination[4];
    // LoadEntry needs an archive opened for reading; on a writer it fails with a mode error.
    EXPECT_FALSE(writer.LoadEntry("dup", destination));
    EXPECT_TRUE(log.HasLine("[!] Cannot load 'dup' (r/w mode error).\n"));
    ASSERT_TRUE(writer.Close());

    ArchiveFile reader(&files.fs);
    ASSERT_TRUE(reader.Open("@mem/ok.bva"));
    EXPECT_EQ(EntryNames(reader), std::vector<std::string>{"dup"});
    EXPECT_EQ(LoadEntry(reader, "dup"), "1");
    // An absent name makes LoadEntry fail and log the name it looked for.
    EXPECT_FALSE(reader.LoadEntry("nothing", destination));
    EXPECT_TRUE(log.HasLine("[!] Could not find 'nothing'.\n"));
}

TEST(ArchiveWriter, PacksLocalFilesThroughTheFileSystem)
{
    zztest::TempFolder folder;
    folder.Write("in/a.txt", "local content");
    folder.Write("in/empty", "");
    Bv::IO::FileSystem fs;
    // A real temporary folder is mounted through CFile, so AddFile reads local files through the
    // file system and the archive is written into the same folder.
    fs.Mount(new Bv::IO::CFile(folder.Path().c_str()), "@t/");
    ArchiveFile writer(&fs);
    ASSERT_TRUE(writer.Create("@t/out.bva"));
    EXPECT_TRUE(writer.AddFile("@t/in/a.txt", "a.txt", 6));
    // With a null alias, the entry is named by the full path given, as the reader's names show. A
    // missing file is refused and adds no entry.
    EXPECT_TRUE(writer.AddFile("@t/in/empty", nullptr, 6));
    EXPECT_FALSE(writer.AddFile("@t/in/missing", "m", 6));
    ASSERT_TRUE(writer.Close());

    ArchiveFile reader(&fs);
    ASSERT_TRUE(reader.Open("@t/out.bva"));
    EXPECT_EQ(EntryNames(reader), (std::vector<std::string>{"a.txt", "@t/in/empty"}));
    EXPECT_EQ(LoadEntry(reader, "a.txt"), "local content");
    EXPECT_EQ(LoadEntry(reader, "@t/in/empty"), "");
}

// Index ---------------------------------------------------------------------

TEST(ArchiveIndex, WrittenTreeListsEveryEntryInOrder)
{
    MemoryFiles files;
    ArchiveFile writer(&files.fs);
    ASSERT_TRUE(writer.Create("@mem/i.bva"));
    ASSERT_TRUE(writer.AddEntry("r", "raw", 3, -1));
    ASSERT_TRUE(writer.AddEntry("z", "zzzzzzzzzzzzzzzzzzzz", 20, 9));
    // WriteIndex is called while the writer is still open, after all entries have been added.
    ASSERT_TRUE(writer.WriteIndex("@mem/i.idx"));
    ASSERT_TRUE(writer.Close());

    nMetaFile document;
    std::string text = files.Get("@mem/i.idx");
    ASSERT_TRUE(nMetaFile::Parse(text.data(), int(text.size()), document)) << text;
    // The index is the first root tag; a null head means the parse produced no tags at all.
    nMetaTag* index = document.GetRoots().GetHead() ? document.GetRoots().GetHead()->value : nullptr;
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->GetName() == "Index");
    ASSERT_EQ(index->GetChildren().GetCount(), 2u);
    nMetaTag* raw = index->GetChildren().GetHead()->value;
    std::vector<std::string> order;
    for (auto* node = raw->GetChildren().GetHead(); node; node = node->next)
        order.emplace_back(node->value->GetName().GetText());
    // Each Entry tag lists its fields in this fixed order.
    EXPECT_EQ(order, (std::vector<std::string>{"ID", "CompLen", "Len", "Offset", "Method"}));
    EXPECT_STREQ(raw->FindChild(nString("Method"))->GetValue().GetText(), "Raw");
    EXPECT_STREQ(index->GetChildren().GetTail()->value->FindChild(nString("Method"))->GetValue().GetText(), "Zlib");
}

TEST(ArchiveIndex, IncompleteAndUnexpectedTagsAreSkipped)
{
    CapturedLog log;
    MemoryFiles files;
    files.Put("a.bva", ArchiveBytes().Text("CRAN").RawEntry("a.txt", "abc").RawEntry("b.txt", "defg").bytes);
    // Index entries replace the scanned ones, so "a.txt" is dropped even though the archive holds
    // it. "a.txt" takes 4 + 5 + 1 + 4 + 3 = 17 bytes and the header of "b.txt" takes 14, so its
    // data sits at 4 + 17 + 14 = 35 and the file ends at 39. "outside" would need 35 + 9 = 44.
    files.Put("a.idx", "<Version=1.0>\n<Index=\n"
                       "<Entry=<ID=\"b.txt\"><CompLen=4><Len=4><Offset=35><Method=\"Raw\">>\n"
                       "<Other>\n"
                       "<Entry=<ID=\"noMethod\"><CompLen=1><Len=1><Offset=18>>\n"
                       "<Entry=<ID=\"badMethod\"><CompLen=1><Len=1><Offset=18><Method=\"Lzma\">>\n"
                       "<Entry=<ID=\"floatLen\"><CompLen=1><Len=1.0><Offset=18><Method=\"Raw\">>\n"
                       "<Entry=<ID=\"outside\"><CompLen=9><Len=9><Offset=35><Method=\"Raw\">>\n"
                       ">\n");
    ArchiveFile archive(&files.fs);
    ASSERT_TRUE(archive.Open("@mem/a.bva"));
    ASSERT_TRUE(archive.LoadIndex("@mem/a.idx"));
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(LoadEntry(archive, "b.txt"), "defg");
    EXPECT_TRUE(log.HasLine("[*] Unexpected tag <Other> in <Index>.\n"));
    size_t incomplete = 0;
    for (const std::string& line : log.lines)
        incomplete += line == "[!] Incomplete index entry.\n";
    // noMethod, badMethod and floatLen are each incomplete: one lacks Method, one names an unknown
    // method, and one has a non-integer Len.
    EXPECT_EQ(incomplete, 3u);
    EXPECT_TRUE(log.HasLine("[!] Index entry 'outside' does not fit the archive.\n"));
    EXPECT_TRUE(log.HasLine("[V] Done, found 1 entries.\n"));

    files.Put("none.idx", "<Version=1.0>\n<Other>\n");
    // After a failed LoadIndex the entries loaded before are gone too, so the archive is left with
    // none.
    EXPECT_FALSE(archive.LoadIndex("@mem/none.idx"));
    EXPECT_TRUE(log.HasLine("[!] No archive index tag found in '@mem/none.idx'.\n"));
    EXPECT_EQ(archive.GetEntryCount(), 0u);
}

// Without an open archive the file size is unknown, but an entry must still
// end within the 32-bit offsets every seek takes.
TEST(ArchiveIndex, EntriesPastTwoGigabytesAreRefusedWithoutAnArchive)
{
    // 2147483637 + 10 = 2147483647, the largest int32_t, so "near" just fits and "past" overshoots
    // by one. For "zpast" the compressed length counts, and 2147483600 + 100 passes the limit. A
    // negative offset and a negative length are refused.
    struct Case
    {
        const char* entry;
        bool kept;
    } cases[] = {
        {"<ID=\"near\"><CompLen=0><Len=10><Offset=2147483637><Method=\"Raw\">", true},
        {"<ID=\"past\"><CompLen=0><Len=11><Offset=2147483637><Method=\"Raw\">", false},
        {"<ID=\"zpast\"><CompLen=100><Len=10><Offset=2147483600><Method=\"Zlib\">", false},
        {"<ID=\"negative\"><CompLen=0><Len=4><Offset=-8><Method=\"Raw\">", false},
        {"<ID=\"hugeLen\"><CompLen=0><Len=-2><Offset=0><Method=\"Raw\">", false},
    };
    for (const Case& c : cases)
    {
        CapturedLog log;
        MemoryFiles files;
        files.Put("x.idx", std::string("<Version=1.0>\n<Index=\n<Entry=") + c.entry + ">\n>\n");
        ArchiveFile archive(&files.fs);
        // LoadIndex works without an open archive; in that case only the 32-bit bounds can be
        // checked.
        ASSERT_TRUE(archive.LoadIndex("@mem/x.idx")) << c.entry;
        EXPECT_EQ(archive.GetEntryCount(), c.kept ? 1u : 0u) << c.entry;
        EXPECT_TRUE(log.HasLine(std::string("[V] Done, found ") + (c.kept ? "1" : "0") + " entries.\n")) << c.entry;
        if (c.kept)
        {
            // Nothing to read it from: the load fails cleanly.
            char buffer[16];
            EXPECT_FALSE(archive.LoadEntry("near", buffer));
        }
    }
}

TEST(ArchiveIndex, NamesAnNmlStringCannotHoldAreRefused)
{
    CapturedLog log;
    MemoryFiles files;
    ArchiveFile writer(&files.fs);
    ASSERT_TRUE(writer.Create("@mem/q.bva"));
    ASSERT_TRUE(writer.AddEntry("plain", "1", 1, -1));
    ASSERT_TRUE(writer.AddEntry("say \"hi\"", "2", 1, -1));
    EXPECT_FALSE(writer.WriteIndex("@mem/q.idx"));
    EXPECT_TRUE(log.HasLine("[!] Cannot index 'say \"hi\"': quotes and backslashes do not fit an NML string.\n"));
    // A refused index leaves no file behind, and the archive itself still closes.
    EXPECT_EQ(files.Get("@mem/q.idx"), "<missing>");
    ASSERT_TRUE(writer.Close());
}
