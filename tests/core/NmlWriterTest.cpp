/*
 * Tests nMetaFile::Write and Save against exact text, and tests the binary codecs from NmlText on
 * their own. Most tests build a tree in memory and write it through WriteText. They then either
 * compare the text byte for byte, or parse it back and compare Dump strings, so a round trip
 * passes when names, kinds, values and order survive. Codec tests first call each encoder with a
 * null buffer to learn the full length, then again with buffers of that size and smaller. Save
 * tests install MemoryFiles, so they can check that a failed save leaves a file's earlier content
 * in place.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NmlTestSupport.h"
#include "core/NmlText.h"
#include "core/nMetaFile.h"

namespace {

// EXPECT_TRUE rather than ASSERT lets this helper return a value: a failed write is recorded, and
// whatever text was produced is still returned.
std::string WriteText(const nMetaFile& file)
{
    std::string out;
    EXPECT_TRUE(nMetaFile::Write(out, file));
    return out;
}

TEST(NmlWriter, LayoutOfEveryValueKind)
{
    nMetaFile file;
    nMetaTag* node = file.AddRoot("Node");
    node->AddChild("F", 1.0f);
    node->AddChild("B", true);
    node->AddChild("I", -3);
    node->AddChild("S", "a\nb");
    node->AddChild("Empty");
    node->AddChild(new nMetaTag(""));     // unnamed pure tag: not written
    node->AddChild(new nMetaTag("", 7));  // unnamed value tag: kept
    // Binary text carries two counts after "==": the first is the encoded length, the second the
    // byte count. Here the three bytes become three characters.
    file.AddRoot("Data", "\x00\x01\x02", 3);
    file.AddRoot("NoBytes", "", 0);
    EXPECT_EQ(WriteText(file),
              "<Version=1.0>\n"
              "<Node=\n"
              "\t<F=1.000000>\n"
              "\t<B=True>\n"
              "\t<I=-3>\n"
              "\t<S=\"a\nb\">\n"
              "\t<Empty>\n"
              "\t<=7>\n"
              ">\n"
              "<Data==3:3@\n*+,>\n"
              "<NoBytes>\n");
}

TEST(NmlWriter, BinarySizesOfBothEncodings)
{
    uint8_t bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = uint8_t(100 + i % 50); // +42 never lands on 0, 10, 13 or 61
    // This checks the claim above for every byte, so none of the 100 bytes needs an escape, and
    // the escaped sizes below depend only on the encoding's layout.
    for (int i = 0; i < 100; ++i)
        ASSERT_FALSE(uint8_t(bytes[i] + 42) == 0 || uint8_t(bytes[i] + 42) == 10 || uint8_t(bytes[i] + 42) == 13 || uint8_t(bytes[i] + 42) == 61) << i;
    nMetaFile file;
    file.AddRoot("D", bytes, 100);
    std::string escaped = WriteText(file);
    // This is the default encoding, which is escaped; the six-bit form is switched on explicitly
    // below.
    EXPECT_NE(escaped.find("<D==101:100@\n"), std::string::npos) << escaped;
    file.SetBinaryEncoding(nMetaFile::EncodingSixBit);
    std::string sixBit = WriteText(file);
    // The 142 is the three lines described below together: 62 + 62 + 18.
    EXPECT_NE(sixBit.find("<D==142:100\n"), std::string::npos);
    // Lines of 1 + 60 + 1, 1 + 60 + 1 and 1 + 16 + 1 characters.
    const size_t at = sixBit.find("\n", sixBit.find("<D==")) + 1;
    // 'M' is the count character of a full line: 32 + 45, where 45 bytes are the 60 characters at
    // three bytes per four characters.
    EXPECT_EQ(sixBit[at], 'M');
    EXPECT_EQ(sixBit[at + 61], '\n');
    // The second full line ends 62 characters after the first.
    EXPECT_EQ(sixBit[at + 62 + 61], '\n');
    // After two full lines, 10 bytes remain. Rounded up to four three-byte groups they make 12, so
    // the count character is 32 + 12 and the line holds 16 characters.
    EXPECT_EQ(sixBit[at + 124], char(32 + 3 * 4));
    // Both encodings must parse back to the same tree as the one written.
    for (const std::string& text : {escaped, sixBit})
    {
        nMetaFile back;
        ASSERT_TRUE(ParseText(text, back));
        EXPECT_EQ(Dump(back), Dump(file));
    }
}

TEST(NmlWriter, CodecsRoundTripRandomBytes)
{
    // The fixed seed makes every failing round reproducible.
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round)
    {
        // Sizes from 0 to 299, so empty input is covered too.
        std::vector<uint8_t> raw(random() % 300);
        for (uint8_t& b : raw)
            b = uint8_t(random());
        for (int encoding = 0; encoding < 2; ++encoding)
        {
            // A null buffer with zero capacity asks only for the encoded length. Encoding 0 is
            // six-bit and encoding 1 is escaped.
            const uint64_t size = encoding ? EncodeEscaped(raw.data(), raw.size(), nullptr, 0) : EncodeSixBit(raw.data(), raw.size(), nullptr, 0);
            std::string text(size, '?');
            const uint64_t written = encoding ? EncodeEscaped(raw.data(), raw.size(), text.data(), size) : EncodeSixBit(raw.data(), raw.size(), text.data(), size);
            ASSERT_EQ(written, size);
            EXPECT_GE(size, raw.size()); // neither encoding shrinks data
            // Eight spare bytes preset to 0xEE expose any write past raw.size().
            std::vector<uint8_t> back(raw.size() + 8, 0xEE);
            const uint64_t decoded = encoding ? DecodeEscaped(text.data(), size, back.data(), raw.size()) : DecodeSixBit(text.data(), size, back.data(), raw.size());
            EXPECT_EQ(decoded, raw.size());
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), back.begin())) << "encoding " << encoding;
            EXPECT_EQ(back[raw.size()], 0xEE); // nothing written past the capacity
            // The escaped text must never contain NUL or CR; LF may appear, since that encoder
            // breaks its output into lines.
            if (encoding == 1)
            {
                for (char c : text)
                    EXPECT_TRUE(c != 0 && c != '\r') << "unescaped control byte";
            }
        }
    }
}

// A short output buffer takes exactly the start of the full text and
// nothing beyond it, whatever its size: the escaped encoder writes whole
// lines unchecked while they surely fit and checks each byte near the end.
TEST(NmlWriter, CodecsFillShortBuffersWithTheStartOfTheText)
{
    std::mt19937 random(99);
    for (int round = 0; round < 12; ++round)
    {
        // Escape-heavy rounds (bytes that shift onto 0, LF, CR or "=") too.
        std::vector<uint8_t> raw(1 + random() % 400);
        for (uint8_t& b : raw)
            b = round % 3 == 0 ? uint8_t(uint8_t(0 - 42) + uint8_t(10 * (random() % 2))) : uint8_t(random());
        for (int encoding = 0; encoding < 2; ++encoding)
        {
            auto encode = [&](char* out, uint64_t capacity) {
                return encoding ? EncodeEscaped(raw.data(), raw.size(), out, capacity)
                                : EncodeSixBit(raw.data(), raw.size(), out, capacity);
            };
            // Encoding 0 is six-bit and 1 is escaped, as in the test above.
            const uint64_t size = encode(nullptr, 0);
            std::string full(size, '?');
            ASSERT_EQ(encode(full.data(), size), size);
            // Capacities run from 0 to two past the full length, and each call must write exactly
            // min(capacity, size) characters.
            for (uint64_t capacity = 0; capacity <= size + 2; ++capacity)
            {
                // Eight '#' characters beyond the full length show any character written past the
                // capacity.
                std::string room(size + 8, '#');
                const uint64_t written = encode(room.data(), capacity);
                ASSERT_EQ(written, std::min(capacity, size)) << "encoding " << encoding << " capacity " << capacity;
                EXPECT_EQ(room.compare(0, written, full, 0, written), 0) << "capacity " << capacity;
                EXPECT_EQ(room.find_first_not_of('#', written), std::string::npos) << "written past " << capacity;
            }
            // Decoding: into every smaller room, and from every cut of the
            // text (as a damaged block would be), the start of the bytes,
            // as many as counting alone finds, nothing written past them.
            auto decode = [&](uint64_t textLength, uint8_t* out, uint64_t capacity) {
                return encoding ? DecodeEscaped(full.data(), textLength, out, capacity)
                                : DecodeSixBit(full.data(), textLength, out, capacity);
            };
            for (uint64_t capacity = 0; capacity <= raw.size(); ++capacity)
            {
                std::vector<uint8_t> back(raw.size() + 4, 0xEE);
                // Decoding the whole text into a smaller room must fill exactly that room.
                ASSERT_EQ(decode(size, back.data(), capacity), capacity);
                EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + long(capacity), back.begin()));
                EXPECT_EQ(back[capacity], 0xEE);
            }
            for (uint64_t cut = 0; cut <= size; ++cut)
            {
                std::vector<uint8_t> back(raw.size() + 4, 0xEE);
                CapturedLog log; // a cut inside a group is reported
                const uint64_t decoded = decode(cut, back.data(), raw.size());
                // A null buffer makes decode count the bytes a cut text holds. The real decode
                // must return that count, capped at raw.size().
                ASSERT_EQ(decoded, std::min<uint64_t>(decode(cut, nullptr, 0), raw.size())) << "cut " << cut;
                EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + long(decoded), back.begin())) << "cut " << cut;
                EXPECT_EQ(back[decoded], 0xEE);
            }
        }
    }
}

// Random trees within the writable alphabet: names of name characters,
// strings without quotes or backslashes, finite floats with six decimals.
nMetaTag* RandomTag(std::mt19937& random, int depth)
{
    // The names include one with a leading digit and one made of bytes above 0x7F, both inside the
    // writable alphabet.
    static const char* kNames[] = {"A", "Item", "x_1", "Geometry", "9lives", "\xC3\xA9t\xC3\xA9"};
    nMetaTag* tag = new nMetaTag(kNames[random() % 6]);
    // Kind 6, which adds children, can be chosen only below depth 4: from there the modulus is 6,
    // the default branch is never reached, and the tree stops growing.
    const int kind = int(random() % (depth < 4 ? 7 : 6));
    switch (kind)
    {
    case 0: break;
    // Whole numbers from -1000000 to 1000000 divided by 1000 give values with at most three
    // decimals, which the writer's six decimals carry back.
    case 1: tag->GetValue().SetFloat(float(int(random() % 2000001) - 1000000) / 1000.0f); break;
    case 2: tag->GetValue().SetBool(random() % 2); break;
    case 3: tag->GetValue().SetInt(int(random())); break;
    // Up to four repeated letters, then a fixed tail of space, newline and markup characters that
    // must survive inside quotes.
    case 4: tag->GetValue().SetString(std::string(random() % 5, char('a' + random() % 26)).append(" \n<>=:;/*").c_str()); break;
    case 5:
    {
        std::vector<uint8_t> bytes(1 + random() % 200);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        tag->GetValue().SetBinary(uint32_t(bytes.size()), bytes.data());
        break;
    }
    default:
        // n counts down to 0 inclusive, giving one to four children.
        for (int n = int(random() % 4); n >= 0; --n)
            tag->AddChild(RandomTag(random, depth + 1));
    }
    return tag;
}

TEST(NmlWriter, RandomTreesSurviveSaveAndLoad)
{
    MemoryFiles files;
    std::mt19937 random(99);
    for (int round = 0; round < 100; ++round)
    {
        nMetaFile file;
        // The binary encoding alternates between rounds.
        file.SetBinaryEncoding(round % 2);
        for (int n = int(random() % 5); n >= 0; --n)
            file.AddRoot(RandomTag(random, 0));
        ASSERT_TRUE(nMetaFile::Save("out.nml", file));
        nMetaFile back;
        // On failure the saved text is printed next to the assertion.
        ASSERT_TRUE(nMetaFile::Load("out.nml", back, true)) << files.files["out.nml"];
        EXPECT_EQ(Dump(back), Dump(file)) << files.files["out.nml"];
    }
}

TEST(NmlWriter, TagHoldingChildrenAndValueKeepsBoth)
{
    for (int kind = 0; kind < 4; ++kind)
    {
        nMetaFile file;
        nMetaTag* tag = file.AddRoot("A");
        tag->AddChild("B", 2);
        tag->AddChild("C");
        // Each round pairs the two children with a value of a different kind.
        if (kind == 0)
            tag->SetFloat(1.5f);
        else if (kind == 1)
            tag->GetValue().SetString("s");
        else if (kind == 2)
            tag->GetValue().SetBool(true);
        else
            tag->GetValue().SetBinary(3, "abc");
        nMetaFile back;
        const std::string text = WriteText(file);
        ASSERT_TRUE(ParseText(text, back)) << text;
        EXPECT_EQ(Dump(back), Dump(file)) << text;
    }
}

TEST(NmlWriter, SaveToAPathThatCannotBeOpenedFails)
{
    // Only writes are refused, so a save fails when it opens its output while reads still work.
    struct RefusingFiles : MemoryFiles
    {
        Handle Open(const char* path, Mode mode) override
        {
            return mode == ModeWrite ? nullptr : MemoryFiles::Open(path, mode);
        }
    } files;
    CapturedLog log;
    nMetaFile file;
    file.AddRoot("A", 1);
    EXPECT_FALSE(nMetaFile::Save("locked/out.nml", file));
    // A null path also fails, but it adds no log line, because the log must hold exactly one line.
    EXPECT_FALSE(nMetaFile::Save(nullptr, file));
    ASSERT_EQ(log.lines.size(), 1u) << log.All();
    EXPECT_EQ(log.lines[0], "[!] Failed to open nml output 'locked/out.nml'.\n");
    // The refused path never enters the map.
    EXPECT_EQ(files.files.count("locked/out.nml"), 0u);
}

TEST(NmlWriter, UnreadableStringsAndNamesFailSaveAndLeaveTheFile)
{
    MemoryFiles files;
    files.files["keep.nml"] = "old";
    // These are an unescaped quote, a single trailing backslash, and a string ending in three
    // backslashes.
    const char* strings[] = {"say \"hi\"", "ends in \\", "odd \\\\\\"};
    for (const char* text : strings)
    {
        CapturedLog log;
        nMetaFile file;
        file.AddRoot("S", text);
        EXPECT_FALSE(nMetaFile::Save("keep.nml", file)) << text;
        EXPECT_TRUE(log.Has("[!] String of tag 'S'")) << log.All();
        // The old content survives, so the string check must happen before the output is opened:
        // MemoryFiles empties a file on opening it for writing.
        EXPECT_EQ(files.files["keep.nml"], "old");
    }
    {
        CapturedLog log;
        nMetaFile file;
        // '-' ends a name when read, so this name is refused.
        file.AddRoot("my-tag", 1);
        EXPECT_FALSE(nMetaFile::Save("keep.nml", file));
        EXPECT_TRUE(log.Has("[!] Tag name 'my-tag'")) << log.All();
    }
    // Escaped quotes and paired backslashes do read back: allowed.
    for (const char* text : {"q\\\"x", "c:\\\\"})
    {
        nMetaFile file;
        file.AddRoot("S", text);
        nMetaFile back;
        ASSERT_TRUE(ParseText(WriteText(file), back));
        EXPECT_EQ(Dump(back), Dump(file));
    }
}

// A name is written only when the reader would take all of it as a name:
// every character that ends a name, at every place in names of every
// length (the writer looks at short names several bytes at a time), and
// names of bytes just beside those characters, which are fine.
TEST(NmlWriter, NamesAreWrittenOnlyWhenTheyReadBack)
{
    // Each of these characters stops a name when read.
    const std::string stops = " \t\r\n/*+=;:,<>()\"-";
    const std::string fine = "?@_9!#.\x7f\x80\xbe\xbf\xc3\xff"; // around the stops' byte values
    for (size_t length = 1; length <= 20; ++length)
    {
        for (size_t at = 0; at < length; ++at)
        {
            for (const std::string* set : {&stops, &fine})
            {
                for (char c : *set)
                {
                    std::string name(length, 'a');
                    name[at] = c;
                    CapturedLog log;
                    nMetaFile file;
                    file.AddRoot(name.c_str(), 1);
                    std::string text;
                    // The verdict comes from the reader's own scanner: a name is writable exactly
                    // when scanning stops at its end.
                    const bool expected = ScanIdentifier(name.data(), false, name.data() + name.size()) == name.data() + name.size();
                    ASSERT_EQ(nMetaFile::Write(text, file), expected) << "length " << length << " at " << at << " char " << int(c);
                    // The scanner must also agree with the two sets, refusing every stop character
                    // and accepting every nearby byte.
                    ASSERT_EQ(expected, set == &fine);
                }
            }
        }
    }
}

TEST(NmlWriter, NonFiniteFloatsAreWrittenAsReadableNumbers)
{
    struct
    {
        float value;
        float readBack;
    } cases[] = {{NAN, 0.0f}, {INFINITY, 1e38f}, {-INFINITY, -1e38f}};
    for (const auto& c : cases)
    {
        CapturedLog log;
        nMetaFile file;
        file.AddRoot("F", c.value);
        nMetaFile back;
        ASSERT_TRUE(ParseText(WriteText(file), back));
        float read = 0;
        ASSERT_TRUE(back.GetRoots().GetHead()->value->GetValue().GetFloat(read));
        EXPECT_EQ(read, c.readBack);
        // Each case must also log a "[*]" notice naming the tag.
        EXPECT_TRUE(log.Has("[*] Non-finite float in tag 'F'")) << log.All();
    }
}

TEST(NmlWriter, NumbersIgnoreTheProcessLocale)
{
    // Each candidate locale writes a decimal comma; the test skips when none is installed.
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "ru_RU.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : candidates)
        if (std::setlocale(LC_ALL, name))
        {
            chosen = name;
            break;
        }
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma installed";
    char probe[16];
    // The probe is printed while the locale is active and checked only after the locale is
    // restored.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    nMetaFile file;
    file.AddRoot("F", 1234.5f);
    const std::string text = WriteText(file);
    nMetaFile back;
    const bool parsed = ParseText("<Version=1.0><G=2.25>", back);
    // "C" is restored before any ASSERT can return early, so a failure cannot leave later tests in
    // a comma locale.
    std::setlocale(LC_ALL, "C");
    ASSERT_STREQ(probe, "1,5") << chosen << " does not use a decimal comma";
    EXPECT_NE(text.find("<F=1234.500000>"), std::string::npos) << text;
    ASSERT_TRUE(parsed);
    EXPECT_EQ(Dump(back), "G=f2.25");
}

TEST(NmlWriter, RichTreeIsWrittenByteForByte)
{
    // Every value kind at several depths, floats whose digits are easy to get
    // wrong (a rounding tie, negative zero, values past 2^32, a denormal),
    // extreme integers, escaped binary bytes and a tag with both children and
    // a value.
    for (int encoding : {nMetaFile::EncodingEscaped, nMetaFile::EncodingSixBit})
    {
        // Failure messages name the encoding in use.
        SCOPED_TRACE(encoding);
        nMetaFile file;
        file.SetBinaryEncoding(encoding);
        nMetaTag* scene = file.AddRoot("Scene");
        scene->AddChild("Name", "level one\\two");
        nMetaTag* numbers = scene->AddChild("Numbers");
        // 0.0078125 is 2^-7 exactly, so six decimals meet a tie, and the expected text rounds it
        // to 0.007812.
        numbers->AddChild("Tie", 0.0078125f);
        numbers->AddChild("NegZero", -0.0f);
        numbers->AddChild("Tiny", -1e-7f);
        numbers->AddChild("Tenth", 0.1f);
        // The float nearest 123.456 lies slightly above it, which is why six decimals show
        // 123.456001.
        numbers->AddChild("Odd", 123.456f);
        numbers->AddChild("Big", 3.0e9f);
        numbers->AddChild("Bigger", -1.0e10f);
        numbers->AddChild("Denormal", 1e-40f);
        // int(0x80000000u) is the lowest 32-bit int.
        numbers->AddChild("Min", int(0x80000000u));
        numbers->AddChild("Max", 0x7fffffff);
        numbers->AddChild("Off", false);
        nMetaTag* mixed = scene->AddChild("Mixed");
        nMetaTag* deep = mixed->AddChild("Deep");
        deep->AddChild("Deeper", "x");
        // Deep holds a child and a value, and the expected text writes the value after the
        // children, just before the closing '>'.
        deep->SetFloat(2.5f);
        mixed->GetValue().SetInt(5);
        const uint8_t escapes[] = {0xd6, 0xe0, 0xe3, 0x13, 0x00, 0xff};
        const uint8_t plain[] = {0x00, 0x01, 0x02};
        const bool escaped = encoding == nMetaFile::EncodingEscaped;
        scene->AddChild(new nMetaTag("Blob", escaped ? escapes : plain, escaped ? 6 : 3));
        file.AddRoot("Last", 1);

        // In the escaped form, the six bytes take ten characters, which the first count shows.
        const std::string blob = escaped ? "\t<Blob==10:6@\n=@=J=M=}*)>\n" : "\t<Blob==6:3\n#  $\"\n>\n";
        EXPECT_EQ(WriteText(file), "<Version=1.0>\n"
                                   "<Scene=\n"
                                   "\t<Name=\"level one\\two\">\n"
                                   "\t<Numbers=\n"
                                   "\t\t<Tie=0.007812>\n"
                                   "\t\t<NegZero=-0.000000>\n"
                                   "\t\t<Tiny=-0.000000>\n"
                                   "\t\t<Tenth=0.100000>\n"
                                   "\t\t<Odd=123.456001>\n"
                                   "\t\t<Big=3000000000.000000>\n"
                                   "\t\t<Bigger=-10000000000.000000>\n"
                                   "\t\t<Denormal=0.000000>\n"
                                   "\t\t<Min=-2147483648>\n"
                                   "\t\t<Max=2147483647>\n"
                                   "\t\t<Off=False>\n"
                                   "\t>\n"
                                   "\t<Mixed=\n"
                                   "\t\t<Deep=\n"
                                   "\t\t\t<Deeper=\"x\">\n"
                                   "\t\t2.500000>\n"
                                   "\t5>\n" +
                                       blob +
                                       ">\n"
                                       "<Last=1>\n");
    }
}

TEST(NmlWriter, FloatsAreWrittenAsPrintfWritesThem)
{
    // "%f" in the "C" locale is the reference: random bit patterns over the
    // whole finite range, and halves of powers of two (exact rounding ties).
    std::mt19937 random(5);
    // Signed zeros, values beside 2^32, the largest and smallest positive floats, and near-ties at
    // the sixth decimal.
    std::vector<float> values = {0.0f, -0.0f, 0.5e-6f, 1.5e-6f, 4294967296.0f, 4294967040.0f, -4294967296.0f,
                                 3.4028235e38f, -3.4028235e38f, 1.4e-45f, 0.0000005f, 0.0000015f};
    // Powers of two from 2^-30 to 2^40, times mantissas that include halves and a value just above
    // 1.
    for (int e = -30; e <= 40; ++e)
        for (float m : {1.0f, 1.5f, 1.25f, 1.75f, 1.0000001f})
            values.push_back(std::ldexp(m, e));
    // Random bit patterns fill the list up to 200000, and only finite ones are kept.
    while (values.size() < 200000)
    {
        const uint32_t bits = uint32_t(random());
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f))
            values.push_back(f);
    }
    for (int i = 0; i < 100000; ++i)
        values.push_back(float(int(random() % 2000001) - 1000000) / 1000.0f);
    for (float f : values)
    {
        char ours[400], reference[400];
        // FormatNmlFloat returns the length it wrote, so its output is compared with no
        // terminator.
        const int length = FormatNmlFloat(ours, int(sizeof ours), f);
        std::snprintf(reference, sizeof reference, "%f", double(f));
        // On failure, the value is printed in hexfloat to show its exact bits.
        ASSERT_EQ(std::string(ours, size_t(length)), reference) << std::hexfloat << f;
    }
}

} // namespace
