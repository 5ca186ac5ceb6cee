// Wildcard patterns: "%" followed by a delimiter catches a run of text up to
// that delimiter. A "%" that ends the pattern has no delimiter and is an
// ordinary character.

#include <cstring>

#include "core/TextUtils.h"
#include "core/nList.h"
#include "core/nString.h"

namespace
{
bool IsWildcard(const char* pattern)
{
    return pattern[0] == '%' && pattern[1] != 0;
}

// Matches pattern against text from its start. Succeeds when the pattern is
// used up or the text ends first; *end receives where the match stopped.
bool MatchFrom(const char* text, const char* pattern, const char** end, nList<nString>* captures)
{
    const char* t = text;
    const char* p = pattern;
    while (*p != 0 && *t != 0)
    {
        if (IsWildcard(p))
        {
            const char delimiter = p[1];
            const char* run = t;
            while (*t != 0 && *t != delimiter)
                ++t;
            if (captures)
                captures->InsertAfter(nString(run, int(t - run)), nullptr);
            ++p; // the delimiter is then matched as an ordinary character
            continue;
        }
        if (*t == *p)
        {
            ++t;
            ++p;
            continue;
        }
        if (*t == ' ')
        {
            ++t;
            continue;
        }
        return false;
    }
    if (end)
        *end = t;
    return true;
}
} // namespace

const char* FindPattern(const char* text, const char* pattern, const char** end)
{
    if (text == nullptr || pattern == nullptr || pattern[0] == 0)
        return nullptr;
    // A pattern that opens with a wildcard may start anywhere.
    const bool anywhere = IsWildcard(pattern);
    for (const char* s = text; *s != 0; ++s)
    {
        if (!anywhere && *s != pattern[0])
            continue;
        const char* stop = nullptr;
        if (MatchFrom(s, pattern, &stop, nullptr))
        {
            if (end)
                *end = stop;
            return s;
        }
    }
    return nullptr;
}

bool MatchPattern(const nString& matched, const char* pattern, nList<nString>& captures)
{
    captures.Clear();
    if (pattern == nullptr)
        return true;
    const char* text = matched.GetText() ? matched.GetText() : "";
    return MatchFrom(text, pattern, nullptr, &captures);
}

nString nString::ReplacePattern(const char* text, const char* pattern, const PatternCallback& callback)
{
    nString result;
    if (text == nullptr)
        return result;
    const char* rest = text;
    for (;;)
    {
        const char* end = nullptr;
        const char* start = FindPattern(rest, pattern, &end);
        if (start == nullptr)
            break;
        // Every match consumes at least one character, but never loop on an
        // empty one.
        if (end <= start)
            end = start + 1;
        result.Append(nString(rest, int(start - rest)));
        nString matchedText(start, int(end - start));
        nList<nString> captures;
        MatchPattern(matchedText, pattern, captures);
        if (callback)
        {
            nString replacement = callback(matchedText.GetText() ? matchedText.GetText() : "", captures);
            if (!replacement.IsTextEmpty())
                result.Append(replacement);
        }
        rest = end;
    }
    result.Append(rest);
    return result;
}
