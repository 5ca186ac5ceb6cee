#pragma once
// Sine tones as WAV and Ogg Vorbis bytes: the one source of our test and
// demo sounds.

#include <cstdint>
#include <string>
#include <vector>

namespace ToneGen {

struct Tone
{
    int32_t sampleRate = 44100;
    int32_t channels = 1;
    int32_t bits = 16; // WAV only: 8, 16, 24 or 32
    double frequency = 440.0;
    double seconds = 1.0;
    double amplitude = 0.5; // of full scale
};

struct WavLayout
{
    bool extensible = false; // 40-byte "fmt " with the PCM sub-format
    bool oddListChunk = false; // a 5-byte "LIST" chunk before "data"
    bool padOddChunks = true; // RIFF's pad byte after odd chunks
};

// Sample i of channel c as a float in [-1, 1]; channel c plays the tone
// at (c + 1) times the frequency, so channels can be told apart.
double SampleAt(const Tone& tone, int32_t channel, int64_t index);
int64_t FrameCount(const Tone& tone);

std::vector<uint8_t> MakeWav(const Tone& tone, const WavLayout& layout = {});
// Encodes with libvorbisenc at the quality given (-0.1 to 1); a comment of
// commentBytes characters makes the header as large as wanted. Empty on
// failure.
std::vector<uint8_t> MakeOgg(const Tone& tone, float quality = 0.4f, size_t commentBytes = 0);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace ToneGen
