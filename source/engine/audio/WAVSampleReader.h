#pragma once
// RIFF/WAVE files of integer PCM.

#include <cstdint>

class nSample;

enum class WAVResult
{
    NotWAV, // no RIFF/WAVE header: another reader may try
    Failed, // a WAV file that cannot be read; the reason was logged
    Read,
};

// Reads the file's bytes into the sample. Nothing is sized from a claim the
// file makes before that claim is checked against the bytes present.
WAVResult ReadWAVSample(const uint8_t* bytes, uint64_t size, const char* path, nSample& sample);
