/*
 * Compiles command-list text through the item and UI sets into a RecordingUnit, then checks the
 * return value, the entries built, the log lines and the unit's state. Describe flattens the
 * compiled list into one string, so each good case compares in one line. Each bad case expects -1,
 * exactly one log line, and a unit that is already done. The return value counts every entry
 * including group ends, so "nop 1;" gives 2. Later tests cover null text, which names each set
 * knows, the UI set's code table, recompiling over a looping list, and Define on a fresh set.
 */
#include <gtest/gtest.h>

#include <string>

#include "AceFakes.h"
#include "../../support/CapturedLog.h"

namespace {

// The compiled list, one word per entry: "code@duration[p0 p1 p2]", ";" for
// a group end.
std::string Describe(const nACEUnit& unit)
{
    std::string out;
    for (const nACEUnit::Node* node = unit.GetCommands().GetHead(); node; node = node->next)
    {
        const nACECommand& c = node->value;
        if (!out.empty())
            out += " ";
        // Group ends print as ";" alone, matching the separator in the source text.
        if (c.Is(nACEBuiltin::GroupEnd))
        {
            out += ";";
            continue;
        }
        out += std::to_string(c.code) + "@" + RecordingUnit::Number(c.duration) + "[" +
               RecordingUnit::Number(c.parameters[0]) + " " + RecordingUnit::Number(c.parameters[1]) + " " +
               RecordingUnit::Number(c.parameters[2]) + "]";
        EXPECT_EQ(c.remaining, c.duration) << "a fresh entry has its whole time ahead";
    }
    return out;
}

// count is what Compile must return, group end entries included; list is what Describe must
// produce from the result.
struct GoodList
{
    const char* text;
    int count;
    const char* list;
};

// Item codes run toposition 0, offsetposition 1, tooffset 2, toscale 3, torotation 4 and toalpha
// 5. Unused parameter slots read 0, and torotation keeps its degrees in the entry, since the
// conversion happens when it runs.
const GoodList kItemLists[] = {
    {"toposition 2, 1, 2, 3;", 2, "0@2[1 2 3] ;"},
    {"toalpha 1, 0.5 + toscale 2, 1, 2, 3;", 3, "5@1[0.5 0 0] 3@2[1 2 3] ;"},
    {"offsetposition 1,1,1,1;tooffset 1,2,2,2;torotation 1,90,0,-90;", 6,
     "1@1[1 1 1] ; 2@1[2 2 2] ; 4@1[90 0 -90] ;"},
    // Durations below a millisecond, zero and the empty token run for a millisecond.
    {"nop 0;", 2, "-1@0.001[0 0 0] ;"},
    {"nop;", 2, "-1@0.001[0 0 0] ;"},
    {"nop 0.0001;", 2, "-1@0.001[0 0 0] ;"},
    {"toalpha ,1;", 2, "5@0.001[1 0 0] ;"},
    // Parameters keep their sign; the name and the duration stop at "-".
    {"toposition 1,-1,-2.5,-3e2;", 2, "0@1[-1 -2.5 -300] ;"},
    {"/* a */ toalpha\n 1 // note\n , 0.25 ;", 2, "5@1[0.25 0 0] ;"},
    {"  toalpha\t1\r\n,\t0.25\r\n;", 2, "5@1[0.25 0 0] ;"},
    // A list may end on "+": its last group then has no end entry.
    {"loop 0; next 0 +", 3, "-3@0.001[0 0 0] ; -4@0.001[0 0 0]"},
    {"nop 1 + nop 2 + nop 3;", 4, "-1@1[0 0 0] -1@2[0 0 0] -1@3[0 0 0] ;"},
    {"", 0, ""},
    {"  // only a comment\n/* and a block */ ", 0, ""},
};

TEST(AceCompile, ItemListsGiveTheirEntries)
{
    for (const GoodList& c : kItemLists)
    {
        CapturedLog log;
        RecordingUnit unit;
        EXPECT_EQ(GetItemACEManager()->Compile(&unit, c.text), c.count) << c.text;
        EXPECT_EQ(Describe(unit), c.list) << c.text;
        // A good list logs nothing.
        EXPECT_TRUE(log.lines.empty()) << c.text << "\n" << log.All();
        // A successful compile leaves the unit not done and pointing at the head of the list. This
        // holds even for an empty list, whose head is null.
        EXPECT_FALSE(unit.IsDone()) << c.text;
        EXPECT_EQ(unit.GetCurrent(), unit.GetCommands().GetHead()) << c.text;
    }
}

// line is the single log line expected, newline included.
struct BadList
{
    const char* text;
    const char* line;
};

// Each case trips one check. Names are case-sensitive and belong to one set. A "+" or ";" with
// nothing before it gives an empty name. The duration may not start with "-". At most three
// parameters are allowed. A list not ending on ";" or "+" counts as mangled. 1e999 overflows a
// float whether it is a parameter or the duration.
const BadList kBadItemLists[] = {
    {"jump 1;", "[!] Undefined ACE command 'jump'.\n"},
    {"TOPOSITION 1, 1, 2, 3;", "[!] Undefined ACE command 'TOPOSITION'.\n"},
    {"show 1;", "[!] Undefined ACE command 'show'.\n"},
    {"+", "[!] Undefined ACE command ''.\n"},
    {"nop 1; ;", "[!] Undefined ACE command ''.\n"},
    {"nop", "[!] No duration for ACE command 'nop'.\n"},
    {"nop 1; toalpha  // nothing after\n", "[!] No duration for ACE command 'toalpha'.\n"},
    {"toposition 1, 1, 2, 3, 4;", "[!] ACE compiled with 3 command parameter(s) maximum.\n"},
    {"toalpha 1 2;", "[!] Expected ',' in ACE list declaration.\n"},
    {"nop -1;", "[!] Expected ',' in ACE list declaration.\n"},
    {"toalpha 1, ;", "[!] Expected ACE command parameter following ','.\n"},
    {"toalpha 1,", "[!] Expected ACE command parameter following ','.\n"},
    {"toalpha 1, 0.5", "[!] Mangled ACE command list.\n"},
    {"nop 1; nop 2", "[!] Mangled ACE command list.\n"},
    {"toposition 1, 1, 2;", "[!] ACE command 'toposition' takes 3 parameter(s), found 2.\n"},
    {"toalpha 1;", "[!] ACE command 'toalpha' takes 1 parameter(s), found 0.\n"},
    {"loop 0, 1;", "[!] ACE command 'loop' takes 0 parameter(s), found 1.\n"},
    // Numbers beyond the float range would turn the moves into NaN.
    {"toposition 1, 1e999, 0, 0;", "[!] ACE command 'toposition' has a number out of range.\n"},
    {"toalpha 1, -1e999;", "[!] ACE command 'toalpha' has a number out of range.\n"},
    {"nop 1e999;", "[!] ACE command 'nop' has a number out of range.\n"},
};

TEST(AceCompile, BadItemListsFailWithTheirLineAndRunNothing)
{
    for (const BadList& c : kBadItemLists)
    {
        CapturedLog log;
        RecordingUnit unit;
        EXPECT_EQ(GetItemACEManager()->Compile(&unit, c.text), -1) << c.text;
        ASSERT_EQ(log.lines.size(), 1u) << c.text << "\n" << log.All();
        EXPECT_EQ(log.lines[0], c.line) << c.text;
        // A rejected list leaves no current entry, so the unit is done and a step runs nothing.
        EXPECT_TRUE(unit.IsDone()) << c.text;
        EXPECT_EQ(unit.GetCurrent(), nullptr) << c.text;
        EXPECT_EQ(unit.Step(1.0f), "done") << c.text;
    }
}

TEST(AceCompile, NullTextIsRefusedAndLeavesTheListAlone)
{
    CapturedLog log;
    RecordingUnit unit;
    ASSERT_EQ(GetItemACEManager()->Compile(&unit, "nop 1;"), 2);
    // Null text fails without touching the previous list: the next step still runs nop for 0.5 s.
    EXPECT_EQ(GetItemACEManager()->Compile(&unit, nullptr), -1);
    EXPECT_EQ(log.All(), "[!] Cannot load a null command list.\n");
    EXPECT_EQ(unit.Step(0.5f), "nop:0.5");
}

TEST(AceCompile, EachSetKnowsOnlyItsOwnCommands)
{
    struct Case
    {
        nACEManager* set;
        const char* text;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {GetUIACEManager(), "torotation 1, 90, 0, 0;", -1, "[!] Undefined ACE command 'torotation'.\n"},
        {GetUIACEManager(), "toposition 1, 1, 2, 3;", -1, "[!] ACE command 'toposition' takes 2 parameter(s), found 3.\n"},
        {GetUIACEManager(), "toposition 1, 1, 2;", 2, ""},
        {GetUIACEManager(), "show 0; hide 0; toangle 1, 90; toscale 1, 2, 2; toalpha 1, 0; globalfade 1, 1;", 12, ""},
        {GetUIACEManager(), "offsetposition 1, 1, 1, 1;", -1, "[!] Undefined ACE command 'offsetposition'.\n"},
        {GetItemACEManager(), "globalfade 1, 1;", -1, "[!] Undefined ACE command 'globalfade'.\n"},
        {GetItemACEManager(), "toangle 1, 90;", -1, "[!] Undefined ACE command 'toangle'.\n"},
    };
    // The UI set has no torotation or offsetposition and takes two toposition parameters, while
    // the item set has no globalfade or toangle. The six UI commands, each with its group end,
    // give 12 entries.
    for (const Case& c : cases)
    {
        CapturedLog log;
        RecordingUnit unit;
        EXPECT_EQ(c.set->Compile(&unit, c.text), c.result) << c.text;
        EXPECT_EQ(log.All(), c.line) << c.text;
    }
}

TEST(AceCompile, UISetCodesFollowItsTable)
{
    const struct
    {
        const char* name;
        int code;
        int parameters;
    } rows[] = {{"toalpha", 0, 1}, {"toposition", 1, 2}, {"toscale", 2, 2}, {"toangle", 3, 1},
                {"show", 4, 0},    {"hide", 5, 0},       {"globalfade", 6, 1}, {"nop", -1, 0},
                {"loop", -3, 0},   {"next", -4, 0}};
    for (const auto& row : rows)
    {
        const nACEDefine* define = GetUIACEManager()->FindDefine(row.name);
        ASSERT_NE(define, nullptr) << row.name;
        EXPECT_EQ(define->code, row.code) << row.name;
        EXPECT_EQ(define->parameterCount, row.parameters) << row.name;
    }
    // FindDefine needs the exact name, so "Show" misses, and it returns null for a null name.
    EXPECT_EQ(GetUIACEManager()->FindDefine("Show"), nullptr);
    EXPECT_EQ(GetUIACEManager()->FindDefine(nullptr), nullptr);
}

TEST(AceCompile, ACompileReplacesTheListAndForgetsTheLoop)
{
    RecordingUnit unit;
    // Six entries: three commands, each followed by its group end.
    ASSERT_EQ(GetItemACEManager()->Compile(&unit, "loop 0; nop 1; next 0;"), 6);
    // A step passes each command at most its remaining time, so with dt 1 the loop's millisecond
    // shows as 0.001.
    EXPECT_EQ(unit.Steps(1.0f, 2), "loop:0.001 | nop:1");
    ASSERT_NE(unit.GetLoopTarget(), nullptr);
    ASSERT_EQ(GetItemACEManager()->Compile(&unit, "nop 1; next 0; nop 1;"), 6);
    // Running the loop entry stored a loop target, and recompiling clears it. With no target, next
    // ends the list and the last nop is never reached.
    EXPECT_EQ(unit.GetLoopTarget(), nullptr);
    // The old loop is gone: "next" now ends the list.
    EXPECT_EQ(unit.Steps(1.0f, 3), "nop:1 | next:0.001 | done");
}

TEST(AceCompile, DefineRefusesReservedCodesAndFirstNameWins)
{
    CapturedLog log;
    nACEManager set;
    // A fresh set already holds three names, nop among them.
    EXPECT_EQ(set.GetDefineCount(), 3u);
    // Define takes the name, the parameter count and the code, in that order. A negative code is
    // refused with a log line, and nothing is added.
    EXPECT_FALSE(set.Define("back", 0, -5));
    EXPECT_EQ(log.All(), "[!] Negative command codes are reserved.\n");
    EXPECT_EQ(set.FindDefine("back"), nullptr);
    EXPECT_TRUE(set.Define("wait", 2, 0));
    // Defining a name again still returns true but keeps the first entry, so wait stays code 0
    // with two parameters and nop stays -1.
    EXPECT_TRUE(set.Define("wait", 0, 1));
    EXPECT_TRUE(set.Define("nop", 1, 2));
    ASSERT_NE(set.FindDefine("wait"), nullptr);
    EXPECT_EQ(set.FindDefine("wait")->code, 0);
    EXPECT_EQ(set.FindDefine("nop")->code, -1);
    RecordingUnit unit;
    // wait takes two parameters from its first definition, so "wait 1, 5, 6" compiles to code 0
    // with 5 and 6.
    EXPECT_EQ(set.Compile(&unit, "wait 1, 5, 6;"), 2);
    EXPECT_EQ(Describe(unit), "0@1[5 6 0] ;");
}

} // namespace
