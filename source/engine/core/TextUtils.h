#pragma once

// Free text helpers over C texts: numbers, paths, UTF-8 and patterns.
// Included by core/nString.h; every function here accepts null texts.

#include <cstdint>

class nString;
template <typename T> class nList;

// Character helpers (ASCII only).
char ToLowerAscii(char c);
bool IsIdentifierChar(char c);
int TextLength(const char* text);

// True when both texts exist, b is not empty and they differ at a position
// before either ends (a prefix does not diverge).
bool TextsDiverge(const char* a, const char* b);
// True when either pointer is null or the blocks differ.
bool MemoryDiffers(const void* a, const void* b, uint32_t size);

// UTF-8. A sequence is taken whole only when all its continuation bytes are
// present, so walkers never step over the terminator of a truncated text.
int Utf8SequenceLength(const char* p);
int DecodeUtf8Char(const char* p, uint32_t* codePoint);

// Numbers. Parsing never fails: it stops at the first character that does
// not belong to the number. Decimal and hexadecimal values wrap in 32 bits.
int ParseInt(const char* text);
int ParseInt(const nString& text);
float ParseFloat(const char* text, bool allowComma = false, const char* end = nullptr);
uint32_t ParseHex(const char* text);

// Paths, edited in place in a C text buffer.
void StripFileName(char* path);
void StripDirectory(char* path);
void StripExtension(char* path);
void StripBaseName(char* path);
// Text after the last "." of the whole path, folders included.
nString GetExtensionOf(const char* path);

// Patterns: a character matches itself, "%" plus a delimiter matches any run
// up to the next delimiter; blanks in the text that do not match are skipped.
const char* FindPattern(const char* text, const char* pattern, const char** end);
bool MatchPattern(const nString& matched, const char* pattern, nList<nString>& captures);
