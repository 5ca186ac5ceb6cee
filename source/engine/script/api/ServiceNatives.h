#pragma once

#include <squirrel.h>

// Single natives the registration places itself: "ClockReset" after the
// native classes, "SoundGetDuration" among the resource families, "MD5" and
// "SHA1" before the HTTP bindings.
void RegisterClockReset(HSQUIRRELVM vm);
void RegisterSoundDuration(HSQUIRRELVM vm);
void RegisterDigests(HSQUIRRELVM vm);

// The MD5 digest of the text's bytes up to its first zero byte, as 32
// lower-case hexadecimal characters and a zero.
void MD5HexOfText(const char* text, char hex[33]);
