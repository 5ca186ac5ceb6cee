#include "script/ScriptNesting.h"

#include <pthread.h>

#include <string_view>
#include <vector>

namespace ScriptNesting {

namespace {

// What the last token leaves behind, for telling a prefix "-" from a binary
// one and the start of a new statement from the rest of an expression.
enum class NestingPrev : uint8_t
{
    Start,     // the text's start or a just-opened bracket
    Operand,   // a name, literal, ")", "]" or postfix "++": an operand ends here
    Closed,    // "}": a block, a table or a function body ends here
    Semicolon, // a statement ends here
    Other,     // an operator, a keyword or a head that needs more after it
};

// The recursion a bracket level holds while a deeper one is open.
struct NestingLevel
{
    uint32_t expression; // prefix operators, assignments, "?", "||", "&&", lambdas
    uint32_t statement;  // statement headers whose body is still being read
    uint32_t pendingDo;  // "do" bodies whose "while" is still to come
    bool head;           // a condition or a parameter list: its body follows
};

bool IsScriptNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsScriptNameChar(char c)
{
    return IsScriptNameStart(c) || (c >= '0' && c <= '9');
}

bool IsScriptDigit(char c)
{
    return c >= '0' && c <= '9';
}

enum class ScriptNameKind : uint8_t
{
    Operand,    // a plain name or a literal keyword (this, null, true...)
    Header,     // a statement whose body the compiler reads inside its own call
    Prefix,     // a keyword operator applied to what follows
    Function,   // compiles a nested function, braces or not
    Binary,     // "in", "instanceof": operators between two operands
    Keyword,    // anything else a statement or declaration starts with
};

ScriptNameKind ClassifyScriptName(std::string_view name)
{
    static constexpr std::string_view kHeaders[] = {"if", "else", "while", "for", "foreach", "do", "try", "catch",
                                                    "switch"};
    static constexpr std::string_view kPrefixes[] = {"typeof", "clone", "resume", "delete"};
    static constexpr std::string_view kKeywords[] = {"break", "continue", "return", "local", "throw", "yield", "case",
                                                     "default", "class", "extends", "constructor", "static", "enum",
                                                     "const"};
    auto isOneOf = [name](const auto& list) {
        for (std::string_view k : list)
            if (name == k)
                return true;
        return false;
    };
    if (isOneOf(kHeaders))
        return ScriptNameKind::Header;
    if (isOneOf(kPrefixes))
        return ScriptNameKind::Prefix;
    if (name == "function")
        return ScriptNameKind::Function;
    if (name == "in" || name == "instanceof")
        return ScriptNameKind::Binary;
    if (isOneOf(kKeywords))
        return ScriptNameKind::Keyword;
    return ScriptNameKind::Operand;
}

class NestingScan
{
public:
    NestingScan(const char* text, size_t size, uint32_t limit) : m_text(text), m_end(text + size), m_limit(limit) {}

    int32_t Run()
    {
        const char* c = m_text;
        while (c < m_end)
        {
            const char ch = *c;
            if (ch == '\n')
            {
                ++m_line;
                ++c;
                continue;
            }
            if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v')
            {
                ++c;
                continue;
            }
            if (ch == '#' || (ch == '/' && c + 1 < m_end && c[1] == '/'))
            {
                while (c < m_end && *c != '\n')
                    ++c;
                continue;
            }
            if (ch == '/' && c + 1 < m_end && c[1] == '*')
            {
                c = SkipBlockComment(c + 2);
                continue;
            }
            if (ch == '"')
            {
                c = SkipString(c + 1, '"', false);
                Operand();
                continue;
            }
            if (ch == '\'')
            {
                c = SkipString(c + 1, '\'', false);
                Operand();
                continue;
            }
            if (ch == '@' && c + 1 < m_end && c[1] == '"')
            {
                c = SkipString(c + 2, '"', true);
                Operand();
                continue;
            }
            if (IsScriptDigit(ch))
            {
                c = SkipNumber(c);
                Operand();
                continue;
            }
            if (IsScriptNameStart(ch))
            {
                const char* start = c;
                while (c < m_end && IsScriptNameChar(*c))
                    ++c;
                if (!Name(std::string_view(start, size_t(c - start))))
                    return m_line;
                continue;
            }
            if (!Punctuation(c))
                return m_line;
        }
        return 0;
    }

private:
    const char* SkipBlockComment(const char* c)
    {
        for (; c < m_end; ++c)
        {
            if (*c == '\n')
                ++m_line;
            else if (*c == '*' && c + 1 < m_end && c[1] == '/')
                return c + 2;
        }
        return c;
    }

    // A verbatim string escapes its quote by doubling it; the others by a
    // backslash. A character literal ends at its line's end: past it the
    // compiler has stopped with its own error.
    const char* SkipString(const char* c, char quote, bool verbatim)
    {
        for (; c < m_end; ++c)
        {
            const char ch = *c;
            if (ch == '\n')
            {
                ++m_line;
                if (quote == '\'')
                    return c + 1;
            }
            else if (verbatim && ch == quote)
            {
                if (c + 1 < m_end && c[1] == quote)
                    ++c;
                else
                    return c + 1;
            }
            else if (!verbatim && ch == '\\')
            {
                if (c + 1 < m_end && c[1] == '\n')
                    ++m_line;
                ++c;
            }
            else if (ch == quote)
                return c + 1;
        }
        return c;
    }

    const char* SkipNumber(const char* c)
    {
        while (c < m_end && (IsScriptNameChar(*c) || *c == '.'))
        {
            const bool exponent = (*c == 'e' || *c == 'E') && c + 1 < m_end && (c[1] == '+' || c[1] == '-');
            c += exponent ? 2 : 1;
        }
        return c;
    }

    // Recursion the current point of the text holds in the compiler.
    uint32_t Held() const { return m_outer + m_expression + m_statement; }

    bool Charge(uint32_t& counter, uint32_t units)
    {
        counter += units;
        return Held() <= m_limit;
    }

    // A token that can only begin an operand or a statement: after an
    // operand it cannot continue the expression before it, so whatever
    // that expression nested has returned. The statement headers around it
    // have returned too, unless the token continues their statement.
    void Begin(bool continuesStatement)
    {
        if (m_prev == NestingPrev::Operand || m_prev == NestingPrev::Closed || m_prev == NestingPrev::Semicolon)
        {
            m_expression = 0;
            if (!continuesStatement)
                EndStatement();
        }
    }

    // Any other token after ";" starts a new statement.
    void AfterSemicolon()
    {
        if (m_prev == NestingPrev::Semicolon)
            EndStatement();
    }

    void EndStatement()
    {
        m_statement = 0;
        m_pendingDo = 0;
    }

    void Operand()
    {
        // A function's name between "function" and its parameters.
        if (m_headPending && m_prev == NestingPrev::Other)
            return;
        Begin(false);
        m_prev = NestingPrev::Operand;
    }

    bool Name(std::string_view name)
    {
        switch (ClassifyScriptName(name))
        {
        case ScriptNameKind::Operand:
            Operand();
            return true;
        case ScriptNameKind::Binary:
            m_prev = NestingPrev::Other;
            return true;
        case ScriptNameKind::Keyword:
            Begin(false);
            m_prev = NestingPrev::Other;
            return true;
        case ScriptNameKind::Prefix:
            Begin(false);
            m_prev = NestingPrev::Other;
            return Charge(m_expression, kChainUnits);
        case ScriptNameKind::Function:
            Begin(false);
            m_prev = NestingPrev::Other;
            m_headPending = true;
            return Charge(m_expression, kLambdaUnits);
        case ScriptNameKind::Header:
            break;
        }
        // "else" and "catch" always continue the statement before them;
        // "while" does when it closes a "do", and then has no body.
        const bool closesDo = name == "while" && m_pendingDo > 0;
        Begin(name == "else" || name == "catch" || closesDo);
        if (closesDo)
            --m_pendingDo;
        if (name == "do")
            ++m_pendingDo;
        m_headPending = !closesDo && name != "else" && name != "do" && name != "try";
        m_prev = NestingPrev::Other;
        return Charge(m_statement, kChainUnits);
    }

    bool Open(bool parenthesis)
    {
        AfterSemicolon();
        m_levels.push_back({m_expression, m_statement, m_pendingDo, parenthesis && m_headPending});
        m_headPending = false;
        m_outer += m_expression + m_statement + kBracketUnits;
        m_expression = 0;
        m_statement = 0;
        m_pendingDo = 0;
        m_prev = NestingPrev::Start;
        return m_outer <= m_limit;
    }

    void Close(NestingPrev after)
    {
        // A closer without its opener: the compiler stops there.
        if (!m_levels.empty())
        {
            const NestingLevel level = m_levels.back();
            m_levels.pop_back();
            m_outer -= level.expression + level.statement + kBracketUnits;
            m_expression = level.expression;
            m_statement = level.statement;
            m_pendingDo = level.pendingDo;
            // What follows a head is its body, nested in the statement.
            if (level.head)
                after = NestingPrev::Other;
        }
        m_prev = after;
    }

    // An operator that applies to what follows when no operand is before it.
    bool PrefixOrBinary(size_t length, const char*& c)
    {
        const bool prefix = m_prev != NestingPrev::Operand;
        AfterSemicolon();
        c += length;
        m_prev = NestingPrev::Other;
        return !prefix || Charge(m_expression, kChainUnits);
    }

    // "!", "~" and "@": never between two operands.
    bool Prefix(uint32_t units, const char*& c)
    {
        Begin(false);
        AfterSemicolon();
        ++c;
        m_prev = NestingPrev::Other;
        return Charge(m_expression, units);
    }

    bool Assignment(size_t length, const char*& c)
    {
        AfterSemicolon();
        c += length;
        m_prev = NestingPrev::Other;
        return Charge(m_expression, kChainUnits);
    }

    bool Punctuation(const char*& c)
    {
        const char ch = *c;
        const char next = c + 1 < m_end ? c[1] : 0;
        switch (ch)
        {
        case '(':
        case '[':
        case '{':
            ++c;
            return Open(ch == '(');
        case ')':
        case ']':
            ++c;
            Close(NestingPrev::Operand);
            return true;
        case '}':
            ++c;
            Close(NestingPrev::Closed);
            return true;
        case ';':
            ++c;
            m_expression = 0;
            m_headPending = false;
            m_prev = NestingPrev::Semicolon;
            return true;
        case ',':
            ++c;
            m_expression = 0;
            m_prev = NestingPrev::Other;
            return true;
        case '+':
        case '-':
            if (next == ch)
            {
                // Postfix after an operand: the operand goes on.
                if (m_prev == NestingPrev::Operand)
                {
                    c += 2;
                    return true;
                }
                return PrefixOrBinary(2, c);
            }
            if (next == '=')
                return Assignment(2, c);
            return PrefixOrBinary(1, c);
        case '*':
        case '/':
        case '%':
            if (next == '=')
                return Assignment(2, c);
            break;
        case '=':
            if (next == '=')
            {
                c += 2;
                AfterSemicolon();
                m_prev = NestingPrev::Other;
                return true;
            }
            return Assignment(1, c);
        case '<':
            if (next == '-')
                return Assignment(2, c);
            break;
        case '!':
            if (next == '=')
                break;
            return Prefix(kChainUnits, c);
        case '~':
            return Prefix(kChainUnits, c);
        case '@':
            m_headPending = true;
            return Prefix(kLambdaUnits, c);
        case '?':
            return Assignment(1, c);
        case '&':
        case '|':
            if (next == ch)
                return Assignment(2, c);
            break;
        default:
            break;
        }
        AfterSemicolon();
        ++c;
        m_prev = NestingPrev::Other;
        return true;
    }

    const char* m_text;
    const char* m_end;
    uint32_t m_limit;
    int32_t m_line = 1;
    NestingPrev m_prev = NestingPrev::Start;
    uint32_t m_outer = 0;
    uint32_t m_expression = 0;
    uint32_t m_statement = 0;
    uint32_t m_pendingDo = 0;
    // The next "(" opens a head: a condition or a parameter list.
    bool m_headPending = false;
    std::vector<NestingLevel> m_levels;
};

} // namespace

uint32_t UnitsForThisThread()
{
    // The lowest address of the calling thread's stack, found once per
    // thread; 0 when the thread cannot tell.
    thread_local uintptr_t t_stackLow = [] {
        uintptr_t low = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0)
        {
            void* address = nullptr;
            size_t size = 0;
            size_t guard = 0;
            if (pthread_attr_getstack(&attr, &address, &size) == 0)
                low = uintptr_t(address);
            if (low && pthread_attr_getguardsize(&attr, &guard) == 0)
                low += guard;
            pthread_attr_destroy(&attr);
        }
        return low;
    }();
    if (!t_stackLow)
        return kMaxUnits;
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    const size_t left = here > t_stackLow ? size_t(here - t_stackLow) : 0;
    if (left <= kStackReserve)
        return 0;
    const size_t units = (left - kStackReserve) / kUnitBytes;
    return units < kMaxUnits ? uint32_t(units) : kMaxUnits;
}

int32_t FindTooDeep(const char* text, size_t size, uint32_t limit)
{
    if (!text)
        return 0;
    return NestingScan(text, size, limit).Run();
}

} // namespace ScriptNesting
