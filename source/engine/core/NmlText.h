#pragma once
// Text-scanning helpers of the NML reader, shared with other parsers, and the
// two text encodings of binary values. Every helper is bounded by `end` and
// never reads at or beyond it.

#include <cstdint>

// True for the characters a tag name may hold (everything except blanks and
// / * + = ; : , < > ( ) " -).
bool IsNameChar(char c);
bool IsUpperCase(char c);

// What a byte is to a tag name, by table for the tag reader's and writer's
// inner loops: 0 ends it, 1 belongs to it, 2 is a zero byte (refused in a
// name, but scanned over like IsNameChar does).
struct NmlNameBytes
{
    uint8_t kind[256];
    constexpr NmlNameBytes() : kind()
    {
        for (int i = 0; i < 256; ++i)
            kind[i] = 1;
        kind[0] = 2;
        const char* stops = " \t\r\n/*+=;:,<>()\"-";
        for (const char* s = stops; *s; ++s)
            kind[static_cast<unsigned char>(*s)] = 0;
    }
};
inline constexpr NmlNameBytes kNmlNameBytes;

// Skips blanks (space, TAB, CR, LF), "//" line comments and "/*" block
// comments; returns the first other character or end.
const char* SkipBlanksAndComments(const char* cursor, const char* end);
// Cursor at "/*": returns the position after the closing "*/", or end.
const char* SkipBlockComment(const char* cursor, const char* end);
// End of a name starting at cursor; "-" belongs to it only with allowMinus.
const char* ScanIdentifier(const char* cursor, bool allowMinus, const char* end);
// First ch, skipping blanks, comments and balanced "(...)" groups; null when
// there is none or a "(" is never closed.
const char* ScanForChar(const char* cursor, const char* end, char ch);
// Position of the closing double quote (a backslash steps over the character
// after it), or end.
const char* FindStringEnd(const char* cursor, const char* end);
// Whether the number token [cursor, end) is a float: it holds "." or "f"
// after its sign, or a decimal exponent ("1e5", "2.5e-3").
bool IsFloatToken(const char* cursor, const char* end);
// End of a number token: name characters after an optional leading "-";
// a "+" or "-" right after an exponent "e" belongs to the token.
const char* ScanNumberToken(const char* cursor, const char* end);
// Next "," or ";" outside quotes and parentheses, or end.
const char* ScanArgumentEnd(const char* cursor, const char* end);
// Cursor at "(": the position past the matching ")", or null.
const char* SkipParentheses(const char* cursor, const char* end);
// First CR or LF, or end.
const char* SkipToLineEnd(const char* cursor, const char* end);
// Past one CR LF, LF or CR at cursor (unchanged when there is none).
const char* SkipLineEnd(const char* cursor, const char* end);
// An identifier, then blanks and comments.
const char* ScanWord(const char* cursor, const char* end);

// Number values of NML, read in the "C" rules whatever the process locale.
// ParseNmlInt wraps in 32 bits like the stored unsigned values expect.
int32_t ParseNmlInt(const char* cursor, const char* end);
float ParseNmlFloat(const char* cursor, const char* end);
// The number token at cursor when it has one of the plain shapes the writer
// produces, read in one pass: "[-]digits" gives 1 and the int (as
// ParseNmlInt), "[-]digits.digits" gives 2 and the float (as ParseNmlFloat);
// tokenEnd is then where ScanNumberToken would end it. 0 for any other
// token, which then takes the general rules (ScanNumberToken, IsFloatToken
// and the two parsers above).
int ParsePlainNmlNumber(const char* cursor, const char* end, const char*& tokenEnd, int32_t& intValue, float& floatValue);
// Writes "%f" / "%d" forms without touching the locale; returns the count
// of characters written into buffer (at least 64 bytes for floats).
int FormatNmlFloat(char* buffer, int capacity, float value);
int FormatNmlInt(char* buffer, int capacity, int32_t value);

// Binary codecs. out may be null (then only counting); nothing is written at
// or beyond capacity; the result is the number of output bytes.
uint64_t EncodeSixBit(const uint8_t* input, uint64_t length, char* out, uint64_t capacity);
uint64_t DecodeSixBit(const char* input, uint64_t length, uint8_t* out, uint64_t capacity);
uint64_t EncodeEscaped(const uint8_t* input, uint64_t length, char* out, uint64_t capacity);
uint64_t DecodeEscaped(const char* input, uint64_t length, uint8_t* out, uint64_t capacity);
