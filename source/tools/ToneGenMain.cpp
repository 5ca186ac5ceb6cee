// zz-tonegen: writes a sine tone as WAV or Ogg Vorbis.
//   zz-tonegen out.(wav|ogg) [frequency] [seconds] [rate] [channels] [bits]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ToneGen.h"

// Positional arguments fill the Tone in order; any that are left out keep the defaults from
// ToneGen.h.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: zz-tonegen out.(wav|ogg) [frequency] [seconds] [rate] [channels] [bits]\n");
        return 2;
    }
    ToneGen::Tone tone;
    // atof and atoi give 0 for text that is not a number, which the range check below rejects.
    if (argc > 2)
        tone.frequency = std::atof(argv[2]);
    if (argc > 3)
        tone.seconds = std::atof(argv[3]);
    if (argc > 4)
        tone.sampleRate = std::atoi(argv[4]);
    if (argc > 5)
        tone.channels = std::atoi(argv[5]);
    if (argc > 6)
        tone.bits = std::atoi(argv[6]);
    if (tone.frequency <= 0 || tone.seconds <= 0 || tone.sampleRate <= 0 || tone.channels < 1 || tone.channels > 8 ||
        (tone.bits != 8 && tone.bits != 16 && tone.bits != 24 && tone.bits != 32))
    {
        std::fprintf(stderr, "zz-tonegen: bad tone parameters\n");
        return 2;
    }
    const std::string path = argv[1];
    // Only a case-sensitive ".ogg" ending after at least one other character picks Ogg: "a.ogg"
    // does, while ".ogg" alone and anything else produce WAV.
    const bool ogg = path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0;
    const std::vector<uint8_t> bytes = ogg ? ToneGen::MakeOgg(tone) : ToneGen::MakeWav(tone);
    // An empty result is how MakeOgg reports an encoder setup failure.
    if (bytes.empty() || !ToneGen::WriteFile(path, bytes))
    {
        std::fprintf(stderr, "zz-tonegen: cannot write '%s'\n", path.c_str());
        return 1;
    }
    return 0;
}
