#pragma once
// The back end's log accessor and its OpenGL error checks. Debug builds
// (NDEBUG unset: the asan and tsan presets) look at glGetError after each
// back-end operation; release builds poll nothing.

#include <cstdint>

#include "core/Log.h"

inline Bv::Log& GLLog()
{
    return *Bv::Log::Global()->current;
}

// Reads glGetError until it reports no error, at most a bounded number of
// times: a lost context answers with an error forever. Returns how many
// errors were read.
uint32_t DrainGLErrors();

// Logs "[!] GL error 0x%04X in <operation>." for each pending error (the
// same bound); true when there was none.
bool CheckGLErrors(const char* operation);

#ifndef NDEBUG
#define ZZ_GL_CHECK(operation) CheckGLErrors(operation)
#else
#define ZZ_GL_CHECK(operation) ((void)0)
#endif
