// Wildcard patterns: finding, capturing and replacing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nList.h"
#include "core/nString.h"

namespace
{
// Walks the list from its head and maps entries without a buffer to "". The result holds every
// entry, including any left over from before.
std::vector<std::string> CapturesOf(const nList<nString>& list)
{
    std::vector<std::string> out;
    for (auto node = list.GetHead(); node; node = node->next)
        out.push_back(node->value.GetText() ? node->value.GetText() : "");
    return out;
}
} // namespace

// In a pattern, "%" matches any run of text. Blanks in the text are passed over, and the match may
// end early when the text runs out. The end argument receives the position just past the match. An
// empty pattern or text never matches, and null inputs return null.
TEST(TextPattern, FindPattern)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        int start; // -1: no match
        int end;
    };
    const Case cases[] = {
        {"say hello world", "hello", 4, 9},
        {"x = 5; y", "x=%;", 0, 6},      // blanks in the text are skipped
        {"call(x", "call(%)", 0, 6},     // cut short by the end of the text
        {"ab ac", "ac", 3, 5},
        {"abc", "abd", -1, 0},
        {"50% off", "50%", 0, 3},        // a final "%" is a literal
        {"50 off", "50%", -1, 0},
        {"key=value", "%=", 0, 4},       // a leading wildcard may start anywhere
        {"", "a", -1, 0},
        {"abc", "", -1, 0},
    };
    for (const Case& c : cases)
    {
        const char* end = nullptr;
        const char* found = FindPattern(c.text, c.pattern, &end);
        EXPECT_EQ(found ? int(found - c.text) : -1, c.start) << c.text << " ~ " << c.pattern;
        if (found)
        {
            EXPECT_EQ(int(end - c.text), c.end) << c.text << " ~ " << c.pattern;
        }
    }
    EXPECT_EQ(FindPattern(nullptr, "a", nullptr), nullptr);
    EXPECT_EQ(FindPattern("a", nullptr, nullptr), nullptr);
}

// MatchPattern replaces the list's contents with one capture per "%", so the "stale" entry is gone
// after a success. Captures keep their inner blanks, as in " 5".
TEST(TextPattern, MatchPatternCaptures)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        bool ok;
        std::vector<std::string> captures;
    };
    const Case cases[] = {
        {"name(arg1,arg2)", "name(%,%)", true, {"arg1", "arg2"}},
        {"x = 5;", "x=%;", true, {" 5"}},
        {"call(x", "call(%)", true, {"x"}},
        {"abc", "abd", false, {}},
        {"a b", "ab", true, {}},
        {"ab", "abcd", true, {}},        // the text ending first is a match
        {"50%", "50%", true, {}},
    };
    for (const Case& c : cases)
    {
        nList<nString> captures;
        captures.InsertAfter(nString("stale"), nullptr);
        EXPECT_EQ(MatchPattern(nString(c.text), c.pattern, captures), c.ok) << c.text;
        // On failure only the size is compared. With no expected captures, the stale entry must be
        // gone in that case too.
        if (c.ok)
            EXPECT_EQ(CapturesOf(captures), c.captures) << c.text;
        else
            EXPECT_EQ(CapturesOf(captures).size(), c.captures.size()) << c.text;
    }
}

// ReplacePattern finds each match in turn, passes the matched text and its captures to the
// callback, and puts the returned string in place of the match. A returned string without a buffer
// removes the match, and text outside matches is copied unchanged.
TEST(TextPattern, ReplacePattern)
{
    const auto wrap = [](const char*, nList<nString>& captures) {
        nString out("<");
        for (auto node = captures.GetHead(); node; node = node->next)
            out += node->value;
        out += ">";
        return out;
    };
    const auto drop = [](const char*, nList<nString>&) { return nString(); };
    std::vector<std::string> seen;
    const auto record = [&seen](const char* matched, nList<nString>&) {
        seen.push_back(matched);
        return nString("#");
    };

    struct Case
    {
        const char* text;
        const char* pattern;
        nString::PatternCallback callback;
        const char* expected;
    };
    const Case cases[] = {
        {"a $(x) b $(yy)", "$(%)", wrap, "a <x> b <yy>"},
        {"a $(x) b $(yy)!", "$(%)", drop, "a  b !"},
        {"no match here", "$(%)", wrap, "no match here"},
        {"$(open", "$(%)", wrap, "<open>"},
        {"f(1) g(22)", "(%)", record, "f# g#"},
    };
    for (const Case& c : cases)
    {
        const nString result = nString::ReplacePattern(c.text, c.pattern, c.callback);
        EXPECT_STREQ(result.GetText() ? result.GetText() : "", c.expected) << c.text;
    }
    // The recorder sees each whole match in order, parentheses included.
    EXPECT_EQ(seen, (std::vector<std::string>{"(1)", "(22)"}));
    // A null text gives a string without a buffer.
    EXPECT_TRUE(nString::ReplacePattern(nullptr, "a", wrap).IsNull());
}
