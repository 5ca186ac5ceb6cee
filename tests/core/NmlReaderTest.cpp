/*
 * Tests the NML text reader end to end. Hand-written documents are parsed and their trees compared
 * through Dump's compact form. Malformed documents must fail with a given log line. The tests also
 * cover header version warnings, nesting and include limits, short binary blocks, loading and
 * IsNMLFile probing, and a sweep over every truncation of one document. MemoryFiles serves file
 * contents from memory to Load, IsNMLFile and #include while it lives, and CapturedLog gathers the
 * lines logged meanwhile, so each case creates them before it parses.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "NmlTestSupport.h"
#include "core/NmlText.h"
#include "core/nMetaFile.h"

namespace {

// In tree, roots are joined by ';' and children sit in braces joined by ','. A value follows '='
// with a type letter: i for int, f for float, b for bool, s for a quoted string, x for hex bytes.
// An empty name prints as nothing, as in ";=i3".
struct GoodCase
{
    const char* text;
    const char* tree;
};

// Documents written by hand from the grammar, with the tree they must give.
const GoodCase kGood[] = {
    {"<Version=1.0>", ""},
    {"<Version=1.0>\n", ""},
    {"<Version=1.0> // nothing\n/* at all */  ", ""},
    {"<NML=1><A>", "A"},
    {"  // lead\n<Version=1.0><A=1>", "A=i1"},
    {"<Version=1.0><A=<B><C=1>>", "A{B,C=i1}"},
    {"<Version=1.0><A=<B>5>", "A=i5{B}"},
    {"<Version=1.0><A=-7><B=2f><C=-><D=.5><E=1.5>", "A=i-7;B=f2;C=i0;D=f0.5;E=f1.5"},
    {"<Version=1.0><A=1.0e05><B=1.0e5><C=1.0e-5><D=1e+5><E=2.5E2>", "A=f100000;B=f100000;C=f1e-05;D=f100000;E=f250"},
    {"<Version=1.0><A=4294967295><B=12abc>", "A=i-1;B=i12"},
    {"<Version=1.0><A=True><B=False ><C=True /* c */ >", "A=bT;B=bF;C=bT"},
    {"<Version=1.0><A=\"a\\nb\"><B=\"q\\\"x\" ><C=\"c:\\\\d\">", "A=s\"a\nb\";B=s\"q\\\"x\";C=s\"c:\\\\d\""},
    {"<Version=1.0><A= // note\n<B>>", "A{B}"},
    {"<Version=1.0><A=\"\"><B=\"a text long enough to need more than a short block\">",
     "A=s\"\";B=s\"a text long enough to need more than a short block\""},
    {"<Version=1.0><><=3>", ";=i3"},
    {"<Version=1.0>\r\n<A = <B=1>\r\n<B=2>\r\n>", "A{B=i1,B=i2}"},
    // Escape encoding: bytes 0..2 are (b + 42) = "*+,".
    {"<Version=1.0><Data==3:3@\n*+,>", "Data=x000102"},
    // Escape pair: 0xD6 + 42 = 0 -> "=" then 0 + 64 = "@".
    {"<Version=1.0><Data==2:1@\n=@>", "Data=xd6"},
    // Six-bit: one group 0x010203 -> v = 66051 -> " 0(#" after the length char "#".
    {"<Version=1.0><Data==6:3\n# 0(#\n>", "Data=x010203"},
    {"<Version=1.0><A=<B>#include(\"@root/inc.nml\")>", "A{B,I=i1,J{K}}"},
};

TEST(NmlReader, GoldenDocumentsGiveTheirTrees)
{
    MemoryFiles files;
    files.files["@root/inc.nml"] = "<Version=1.0>\n<I=1>\n<J=<K>>\n";
    for (const GoodCase& c : kGood)
    {
        // A fresh log per case keeps each failure message down to that case's own lines.
        CapturedLog log;
        nMetaFile file;
        EXPECT_TRUE(ParseText(c.text, file)) << c.text << "\n" << log.All();
        EXPECT_EQ(Dump(file), c.tree) << c.text;
    }
}

// The golden file goes through the default file access: the include path
// is resolved as given, so the test runs from the folder that holds it.
TEST(NmlReader, GoldenFileOnDiskGivesItsTree)
{
    // Switches the working directory for the test and restores it in the destructor, so an ASSERT
    // that returns early still leaves the folder as it was.
    struct WorkingFolder
    {
        explicit WorkingFolder(const std::string& folder) : previous(std::filesystem::current_path())
        {
            std::filesystem::current_path(folder);
        }
        ~WorkingFolder() { std::filesystem::current_path(previous); }
        std::filesystem::path previous;
    } folder(std::string(ZZ_TEST_DATA_DIR) + "/nml");

    CapturedLog log;
    nMetaFile file;
    ASSERT_TRUE(nMetaFile::Load("golden.nml", file, true)) << log.All();
    const std::string tree = "Scene{Name=s\"main \\\"hall\\\"\nsecond line\",Count=i42,Negative=i-17,Wrapped=i-1,"
                             "Scale=f1.5,Small=f0.0025,Large=f100000,Suffixed=f2,Half=f0.5,On=bT,Off=bF,Empty,=i7,"
                             "SixBit=x010203,Escaped=x00d602,Included{Deep{Deeper=s\"yes\"}}};Tail";
    EXPECT_EQ(Dump(file), tree);
    // GetPath gives back the path exactly as it was passed to Load.
    EXPECT_EQ(file.GetPath(), "golden.nml");
    EXPECT_TRUE(log.lines.empty()) << log.All(); // the unused first include path is never opened
    EXPECT_FALSE(nMetaFile::IsNMLFile("golden.nml")); // a comment comes before the header
    EXPECT_TRUE(nMetaFile::IsNMLFile("part.nml"));

    // Round trip: Write must emit text that parses back to the same tree, covering every value
    // kind in the golden file, including escaped strings and both binary encodings.
    std::string text;
    ASSERT_TRUE(nMetaFile::Write(text, file));
    nMetaFile back;
    ASSERT_TRUE(ParseText(text, back)) << text;
    EXPECT_EQ(Dump(back), tree);
}

// line must equal one whole captured log line. In "my-tag" the logged name is 'my', because the
// name ends at '-'. "x" is reported as '120', its byte value.
struct BadCase
{
    const char* text;
    const char* line; // expected log text
};

const BadCase kBad[] = {
    {"", "[!] Invalid metafile.\n"},
    {"<Header=1>", "[!] Unknown metafile variant.\n"},
    {"<Version=1.0><my-tag>", "[!] Unexpected trailing expression after metatag 'my' name declaration.\n"},
    {"<Version=1.0><A:B>", "[!] Unexpected trailing expression after metatag 'A' name declaration.\n"},
    {"<Version=1.0><A", "[!] Mangled definition, metatag 'A'.\n"},
    {"<Version=1.0><A=1", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
    {"<Version=1.0><A=1 >", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
    {"<Version=1.0><A=Truex>", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
    {"<Version=1.0><A=1.0e--5>", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
    {"<Version=1.0><A=5<B>>", "[!] Incoherent type in tag 'A' declaration.\n"},
    {"<Version=1.0><A=5 6>", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
    {"<Version=1.0><A=\"x\"5>", "[!] Unexpected trailing expression following string object, metatag 'A'.\n"},
    {"<Version=1.0><A=\"abc", "[!] Mangled string declaration, metatag 'A'.\n"},
    {"<Version=1.0><A=\"abc\"  ", "[!] Unexpected EOF after string declaration, metatag 'A'.\n"},
    {"<Version=1.0><A=x>", "[!] Unexpected '120' in assignation, metatag 'A'.\n"},
    {"<Version=1.0><A=#append>", "[!] Preprocessor directive #append deprecated.\n"},
    {"<Version=1.0><A=#define>", "[!] Unknown preprocessor directive, metatag 'A'.\n"},
    {"<Version=1.0><A=#include \"x\">", "[!] Mangled #include directive.\n"},
    {"<Version=1.0><A=#include(x)>", "[!] Unexpected character in #include directive.\n"},
    {"<Version=1.0><A=#include(\"x\"", "[!] Mangled #include directive.\n"},
    {"<Version=1.0><D==x>", "[!] Expected encoded size in binary tag 'D' declaration.\n"},
    {"<Version=1.0><D==3>", "[!] Expected size delimiter in binary tag 'D' declaration.\n"},
    {"<Version=1.0><D==3:>", "[!] Expected binary size in binary tag 'D' declaration.\n"},
    {"<Version=1.0><D==3:3@\r\n*+,>", "[!] Expected Unix EOL following binary size in binary tag 'D' declaration.\n"},
    {"<Version=1.0><D==0:0\n>", "[!] Failed to allocate binary buffer in binary tag 'D'.\n"},
    {"<Version=1.0><D==3:3@\n*+,x>", "[!] Expected closing tag in tag 'D'.\n"},
    // Sizes that lie: past the text, a raw size the block cannot hold, overflow.
    {"<Version=1.0><D==9000:3@\n*+,>", "[!] Binary block runs past the end of the text in binary tag 'D'.\n"},
    {"<Version=1.0><D==3:2000000000@\n*+,>", "[!] Binary size exceeds encoded size in binary tag 'D' declaration.\n"},
    {"<Version=1.0><D==99999999999999999999999:3@\n*+,>", "[!] Binary size out of range in binary tag 'D' declaration.\n"},
    {"<Version=1.0><A=<B=<C=x>>>", "[!] Unexpected '120' in assignation, metatag 'C'.\n"},
};

// Every case must both fail and log its own line; a failure with a different message does not
// pass.
TEST(NmlReader, MalformedDocumentsFailWithTheirLine)
{
    for (const BadCase& c : kBad)
    {
        CapturedLog log;
        nMetaFile file;
        EXPECT_FALSE(ParseText(c.text, file)) << c.text;
        EXPECT_TRUE(log.Has(c.line)) << c.text << "\nlogged: " << log.All();
    }
}

// A child's single value is read right after its head; what may stand
// around that value, and what must fail after it, is the same as anywhere.
TEST(NmlReader, ChildValuesAcceptAndRefuseWhatRootValuesDo)
{
    // Whitespace and comments may come before a child's value, and after True/False or a string.
    // After a number, though, only '>' may follow, the same as at root level.
    const std::pair<const char*, const char*> good[] = {
        {"<R=<A= 5>>", "R{A=i5}"},
        {"<R=<A=/*c*/-2.5>>", "R{A=f-2.5}"},
        {"<R=<A=\"s\" /*c*/ >>", "R{A=s\"s\"}"},
        {"<R=<A=True // c\n>>", "R{A=bT}"},
        {"<R=<A=>>", "R{A}"},
        {"<R=<A=\n\t<B=1>\n>>", "R{A{B=i1}}"},
    };
    for (const auto& [text, tree] : good)
    {
        nMetaFile file;
        ASSERT_TRUE(ParseText(std::string("<Version=1.0>") + text, file)) << text;
        EXPECT_EQ(Dump(file), tree) << text;
    }
    // "<R=<A=1>" closes A but never R, so the error names R. The binary child case likewise leaves
    // R unclosed.
    const BadCase bad[] = {
        {"<R=<A=5<B>>>", "[!] Incoherent type in tag 'A' declaration.\n"},
        {"<R=<A=5 6>>", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
        {"<R=<A=5 /*c*/>>", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
        {"<R=<A=\"x\" y>>", "[!] Unexpected trailing expression following string object, metatag 'A'.\n"},
        {"<R=<A=True #append>>", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
        {"<R=<A=x>>", "[!] Unexpected '120' in assignation, metatag 'A'.\n"},
        {"<R=<A=1", "[!] Unexpected trailing expression following value, metatag 'A'.\n"},
        {"<R=<A=1>", "[!] Mangled definition, metatag 'R'.\n"},
        {"<R=<D==3:3@\n*+,><E=1>", "[!] Mangled definition, metatag 'R'.\n"},
    };
    for (const BadCase& c : bad)
    {
        CapturedLog log;
        nMetaFile file;
        EXPECT_FALSE(ParseText(std::string("<Version=1.0>") + c.text, file)) << c.text;
        EXPECT_TRUE(log.Has(c.line)) << c.text << "\nlogged: " << log.All();
    }
}

// The sizeof minus one length keeps the embedded zero byte; building the string from the literal
// alone would stop at it.
TEST(NmlReader, ZeroByteInANameIsRefused)
{
    // The text is bounded by its length, so a zero byte can sit inside a
    // name; such a name could never be looked up again.
    const std::string texts[] = {
        std::string("<Version=1.0><A\0B>", sizeof("<Version=1.0><A\0B>") - 1),
        std::string("<Version=1.0><P=<\0=1>>", sizeof("<Version=1.0><P=<\0=1>>") - 1),
    };
    for (const std::string& text : texts)
    {
        CapturedLog log;
        nMetaFile file;
        // Both a zero byte after "A" and a name that is only a zero byte fail, with the
        // path-character message.
        EXPECT_FALSE(ParseText(text, file));
        EXPECT_TRUE(log.Has("[!] ':' is a path character and cannot be used in tag name.\n")) << log.All();
    }
}

TEST(NmlReader, FailingChildLogsOneCompleteLine)
{
    CapturedLog log;
    nMetaFile file;
    // C fails inside B inside A. The enclosing tags must pass the failure up without logging
    // anything of their own.
    EXPECT_FALSE(ParseText("<Version=1.0><A=<B=<C=x>>>", file));
    // Only the child's own complete line: no bare "[!] " from the enclosing tags.
    ASSERT_EQ(log.lines.size(), 1u) << log.All();
    EXPECT_EQ(log.lines[0], "[!] Unexpected '120' in assignation, metatag 'C'.\n");
}

// Header problems only warn: each parse still succeeds. A fractional version prints with three
// decimals ("1.500"), and a quoted or missing version gives the unknown-method warning.
TEST(NmlReader, HeaderVersionWarnings)
{
    struct
    {
        const char* text;
        const char* line;
    } cases[] = {
        {"<Version=2>", "[*] Newer version NML header found (2>1).\n"},
        {"<Version=1.5>", "[*] Newer version NML header found (1.500>1).\n"},
        {"<Version=\"1\">", "[*] Unknown NML header version identification method.\n"},
        {"<Version>", "[*] Unknown NML header version identification method.\n"},
    };
    for (const auto& c : cases)
    {
        CapturedLog log;
        nMetaFile file;
        EXPECT_TRUE(ParseText(c.text, file)) << c.text;
        EXPECT_TRUE(log.Has(c.line)) << c.text << "\n" << log.All();
    }
}

TEST(NmlReader, NestingIsCappedWithALine)
{
    CapturedLog log;
    std::string deep = "<Version=1.0>";
    // These tags are opened and never closed; the depth check must stop the parse before the
    // missing closings are ever reached.
    for (int i = 0; i < nMetaTag::kMaxParseDepth + 10; ++i)
        deep += "<A=";
    nMetaFile file;
    EXPECT_FALSE(ParseText(deep, file));
    EXPECT_TRUE(log.Has("nested deeper than 512 levels")) << log.All();

    // Exactly at the limit still parses.
    std::string ok = "<Version=1.0>";
    // kMaxParseDepth - 1 "A" levels plus B make exactly kMaxParseDepth levels. B closes itself,
    // and one '>' per A closes the rest.
    for (int i = 0; i < nMetaTag::kMaxParseDepth - 1; ++i)
        ok += "<A=";
    ok += "<B>";
    ok += std::string(size_t(nMetaTag::kMaxParseDepth - 1), '>');
    nMetaFile good;
    EXPECT_TRUE(ParseText(ok, good)) << log.All();
    // Looks up a tag four levels down to show the deep tree was really built.
    EXPECT_NE(good.GetTag("A:A:A:A;"), nullptr);
}

// An include that fails is logged, but the including tag keeps what it parsed, and Load still
// returns true.
TEST(NmlReader, IncludeCyclesAndDepthAreRefusedAndParsingGoesOn)
{
    MemoryFiles files;
    // A file that includes itself: one level is refused, the rest stays.
    files.files["self.nml"] = "<Version=1.0><S=<X=1>#include(\"self.nml\")>";
    // A chain deeper than the limit.
    for (int i = 0; i < 40; ++i)
        files.files["chain" + std::to_string(i) + ".nml"] =
            "<Version=1.0><L=#include(\"chain" + std::to_string(i + 1) + ".nml\")>";
    // chain0 to chain39 each include the next one, so the include limit is hit well before chain40
    // is reached.
    files.files["chain40.nml"] = "<Version=1.0><End>";
    {
        CapturedLog log;
        nMetaFile file;
        EXPECT_TRUE(nMetaFile::Load("self.nml", file, true));
        EXPECT_TRUE(log.Has("[!] Failed to include external metafile 'self.nml'.\n")) << log.All();
        EXPECT_EQ(Dump(file), "S{X=i1}");
        EXPECT_EQ(file.GetPath(), "self.nml");
    }
    {
        CapturedLog log;
        nMetaFile file;
        EXPECT_TRUE(nMetaFile::Load("chain0.nml", file, true));
        // The include of chain16 is refused, so L tags from chain0 to chain15 stay nested.
        EXPECT_TRUE(log.Has("[!] Failed to include external metafile 'chain16.nml'.\n")) << log.All();
        int depth = 0;
        const nMetaTag* tag = file.GetRoots().GetHead()->value;
        // Follows the first child down and counts the steps, one fewer than the nested L tags.
        while (tag->HasChildren())
        {
            tag = tag->GetChildren().GetHead()->value;
            ++depth;
        }
        EXPECT_EQ(depth, nMetaFile::kMaxIncludeDepth - 1);
    }
    {
        // Missing include: warned, the including file still loads.
        files.files["miss.nml"] = "<Version=1.0><M=<A>#include(\"a\", \"nowhere.nml\")<B>>";
        CapturedLog log;
        nMetaFile file;
        EXPECT_TRUE(nMetaFile::Load("miss.nml", file, true));
        EXPECT_TRUE(log.Has("[*] Failed to open 'nowhere.nml'.\n"));
        EXPECT_TRUE(log.Has("[!] Failed to include external metafile 'nowhere.nml'.\n"));
        EXPECT_EQ(Dump(file), "M{A,B}");
    }
}

// A binary block with fewer bytes than announced is padded with zero bytes and warned about, and
// the parse still succeeds.
TEST(NmlReader, ShortBinaryBlockIsZeroFilled)
{
    struct
    {
        const char* text;
        const char* tree;
    } cases[] = {
        // The six-bit line announces two groups but holds one.
        {"<Version=1.0><D==6:6\n& 0(#\n>", "D=x010203000000"},
        // Escape encoding: an "=" with nothing after it.
        {"<Version=1.0><D==2:2@\n+=>", "D=x0100"},
        // Escape encoding: a line feed as the very last character.
        {"<Version=1.0><D==2:2@\n+\n>", "D=x0100"},
    };
    for (const auto& c : cases)
    {
        CapturedLog log;
        nMetaFile file;
        ASSERT_TRUE(ParseText(c.text, file)) << c.text << "\n" << log.All();
        EXPECT_EQ(Dump(file), c.tree) << c.text;
        EXPECT_TRUE(log.Has("[*] input buffer underflow.\n")) << c.text << "\n" << log.All();
    }
}

// A failed Load must leave the target's earlier path in place.
TEST(NmlReader, FailedLoadKeepsPathAndReportsMissingFile)
{
    MemoryFiles files;
    files.files["good.nml"] = "<Version=1.0><A>";
    nMetaFile file;
    ASSERT_TRUE(nMetaFile::Load("good.nml", file, false));
    CapturedLog log;
    // This Load of a missing file logs nothing, while CreateFromFile logs the open warning and
    // returns null.
    EXPECT_FALSE(nMetaFile::Load("gone.nml", file, false));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(file.GetPath(), "good.nml");
    EXPECT_EQ(nMetaFile::CreateFromFile("gone.nml"), nullptr);
    EXPECT_TRUE(log.Has("[*] Failed to open 'gone.nml'.\n"));
}

// The header must start at byte zero. A leading space, a cut-off header or a missing file ("e" is
// never registered) all give false.
TEST(NmlReader, IsNMLFileLooksAtTheFirstBytesOnly)
{
    MemoryFiles files;
    files.files["a"] = "<Version=1.0>";
    files.files["b"] = "<NML=1>";
    files.files["c"] = " <Version=1.0>";
    files.files["d"] = "<NM";
    EXPECT_TRUE(nMetaFile::IsNMLFile("a"));
    EXPECT_TRUE(nMetaFile::IsNMLFile("b"));
    EXPECT_FALSE(nMetaFile::IsNMLFile("c"));
    EXPECT_FALSE(nMetaFile::IsNMLFile("d"));
    EXPECT_FALSE(nMetaFile::IsNMLFile("e"));
}

// Parse takes the cursor by reference. It skips leading whitespace and leaves the cursor just past
// the tag's closing '>', here before " rest".
TEST(NmlReader, SingleTagParseAdvancesTheCursor)
{
    const std::string text = "  <A=<B=1>> rest";
    const char* cursor = text.data();
    nMetaTag tag;
    ASSERT_TRUE(nMetaTag::Parse(tag, cursor, text.data() + text.size()));
    EXPECT_EQ(std::string(cursor), " rest");
    EXPECT_EQ(tag.GetChildInt("B;", 0), 1);
}

// Only the full text must parse. A prefix of 14 characters or fewer ends inside or just after the
// header, whose result is not checked. Any longer prefix cuts into tag A and must fail.
TEST(NmlReader, NeverReadsPastTheEndOfTheText)
{
    // Every prefix of a rich document is parsed from a buffer that ends
    // exactly there (ASan sees any overread); none may crash or succeed
    // wrongly with a half-read value.
    const std::string full =
        "<Version=1.0>\n<A=<B=1.5><C=\"s\\\"t\"><D=True><E==3:3@\n*+,><F==6:3\n# 0(#\n>#include(\"x\")>";
    MemoryFiles files;
    files.files["x"] = "<Version=1.0><X=1>";
    for (size_t n = 0; n <= full.size(); ++n)
    {
        CapturedLog log;
        // The copy holds exactly n bytes, with no terminator after them, so any read past the end
        // lands outside the allocation.
        std::unique_ptr<char[]> exact(new char[n ? n : 1]);
        std::copy(full.begin(), full.begin() + long(n), exact.get());
        nMetaFile file;
        const bool ok = nMetaFile::Parse(exact.get(), int(n), file);
        if (n == full.size())
        {
            EXPECT_TRUE(ok) << log.All();
        }
        else if (n > 14)
        {
            EXPECT_FALSE(ok) << n;
        }
    }
}

} // namespace
