// nString against std::string on long random sequences of edits: every step
// applies the same operation to both and compares text, length, hash and
// equality with a freshly built copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "core/nString.h"

namespace
{
// Includes line-break forms for ConvertLineEndings, overlapping pieces such as "ab", "ba" and
// "abc" for find and replace, and lowercase letters for ToUpper.
const char* const kPieces[] = {"a", "b", "ab", "ba", "abc", "\n", "\r\n", "xyz", "0123456789", "  ", "A", "\xC3\xA9"};

// An empty nString may have no text at all, so null is mapped to "".
std::string Model(const nString& s)
{
    return s.GetText() ? std::string(s.GetText()) : std::string();
}

// Replaces left to right without overlap: "aaa" with "aa" replaced by "b" gives "ba". from is
// always a non-empty piece, so i always moves forward.
void ReplaceAllModel(std::string& text, const std::string& from, const std::string& to)
{
    std::string out;
    size_t i = 0;
    while (i < text.size())
    {
        if (text.compare(i, from.size(), from) == 0)
        {
            out += to;
            i += from.size();
        }
        else
        {
            out += text[i++];
        }
    }
    text = out;
}

// Changes only ASCII a to z. Every other byte is left as it is.
std::string ToUpperModel(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// Adds '\r' before each '\n' that lacks one, except a '\n' at index 0: "\na\n" becomes "\na\r\n".
std::string CrLfModel(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && i > 0 && text[i - 1] != '\r')
            out += '\r';
        out += text[i];
    }
    return out;
}

// Drops a '\r' only when a '\n' follows it: "a\r\nb\r" becomes "a\nb\r".
std::string LfModel(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}
} // namespace

TEST(StringDifferential, RandomEditSequencesMatchStdString)
{
    std::mt19937 rng(20240611u);
    // Returns a value from 0 to n-1.
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    auto piece = [&]() { return kPieces[pick(int(sizeof(kPieces) / sizeof(kPieces[0])))]; };

    for (int run = 0; run < 40; ++run)
    {
        nString s;
        std::string m;
        for (int step = 0; step < 300; ++step)
        {
            // Taken before the operation, so every range below is based on the text as it was.
            const int length = int(m.size());
            const int op = pick(14);
            switch (op)
            {
            case 0: { // append a piece
                const char* p = piece();
                s.Append(p);
                m += p;
                break;
            }
            case 1: { // append a suffix of itself
                if (length == 0)
                    break;
                // from is below length, so the suffix is never empty. Its text is read from s's
                // own buffer while s grows.
                const int from = pick(length);
                s.Append(s.GetText() + from);
                m += m.substr(size_t(from));
                break;
            }
            case 2: { // insert at a position, built from Left/Mid
                // Any position from 0 to length inclusive, so inserting at the end is covered.
                const int at = pick(length + 1);
                const char* p = piece();
                nString built = s.Left(at);
                built += p;
                built += s.Mid(at);
                s = built;
                m.insert(size_t(at), p);
                break;
            }
            case 3: { // erase a range, built from Sub
                const int b = pick(length + 1);
                // e runs from b to length, so the erased range may be empty.
                const int e = b + pick(length - b + 1);
                s = s.Left(b) + s.Sub(uint32_t(e), uint32_t(length));
                m.erase(size_t(b), size_t(e - b));
                break;
            }
            case 4: { // keep a substring
                const int b = pick(length + 1);
                // n can reach length+1, past the end. std::string::substr stops at the end, and
                // Sub must do the same.
                const int n = pick(length + 2);
                s = s.Sub(uint32_t(b), uint32_t(b + n));
                m = m.substr(size_t(b), size_t(n));
                break;
            }
            case 5: { // right part
                // n runs from -1 to length+1. Zero or less gives an empty string, and more than
                // length gives the whole text.
                const int n = pick(length + 3) - 1;
                s = s.Right(n);
                m = n <= 0 ? std::string() : m.substr(size_t(length - std::min(n, length)));
                break;
            }
            case 6: { // find
                const char* p = piece();
                // start can be length+1, past the end. There the model expects no match for both
                // Find and FindChar.
                const uint32_t start = uint32_t(pick(length + 2));
                const char* found = s.Find(p, start);
                const size_t expected = start <= m.size() ? m.find(p, start) : std::string::npos;
                ASSERT_EQ(found ? size_t(found - s.GetText()) : std::string::npos, expected) << p << " @" << start;
                const char c = p[0];
                const int fc = s.FindChar(c, start);
                const size_t efc = start <= m.size() ? m.find(c, start) : std::string::npos;
                ASSERT_EQ(fc < 0 ? std::string::npos : size_t(fc), efc);
                break;
            }
            case 7: { // replace first
                const char* from = piece();
                const char* to = piece();
                const size_t at = m.find(from);
                // Expected to return true only when the piece occurs and the text is not empty.
                // Only the first occurrence is replaced.
                ASSERT_EQ(s.ReplaceFirst(from, to), at != std::string::npos && !m.empty());
                if (at != std::string::npos && !m.empty())
                    m.replace(at, strlen(from), to);
                break;
            }
            case 8: { // replace all, one entry
                const char* from[] = {piece(), nullptr};
                const char* to[] = {piece(), nullptr};
                const bool changes = !m.empty() && m.find(from[0]) != std::string::npos;
                ASSERT_EQ(s.ReplaceAll(from, to, false), changes);
                if (changes)
                    ReplaceAllModel(m, from[0], to[0]);
                break;
            }
            case 9:
                s = s.ToUpper();
                m = ToUpperModel(m);
                break;
            case 10: {
                const int mode = pick(2);
                s.ConvertLineEndings(mode);
                // Mode 1 is checked against CrLfModel and mode 0 against LfModel.
                m = mode ? CrLfModel(m) : LfModel(m);
                break;
            }
            case 11: { // assign a copy through the copy constructor
                nString copy(s);
                // Copying and assigning back must leave the text, which the model does not change
                // here, as it was.
                s = copy;
                break;
            }
            case 12:
                // Clears on only one in eight picks, so strings have time to grow long.
                if (pick(8) == 0)
                {
                    s.Clear();
                    m.clear();
                }
                break;
            case 13: { // starts/ends with
                const char* p = piece();
                const size_t n = strlen(p);
                const bool starts = !m.empty() && m.size() >= n && m.compare(0, n, p) == 0;
                const bool ends = !m.empty() && m.size() >= n && m.compare(m.size() - n, n, p) == 0;
                ASSERT_EQ(s.StartsWith(p), starts) << p;
                ASSERT_EQ(s.EndsWith(p), ends) << p;
                break;
            }
            }
            ASSERT_EQ(Model(s), m) << "run " << run << " step " << step << " op " << op;
            ASSERT_EQ(s.GetLength(), int(m.size()));
            // The hash kept by s must equal a hash computed from scratch over the model text after
            // every edit.
            ASSERT_EQ(s.GetHash(), nString::HashOf(m.c_str()));
            const nString fresh(m.c_str());
            ASSERT_TRUE(s == fresh);
            // Equal texts compare as 0. The expected result is 1 only when the model is empty
            // while s still reports HasText.
            ASSERT_EQ(nString::Compare(s, fresh), m.empty() && s.HasText() ? 1 : 0);
        }
    }
}
