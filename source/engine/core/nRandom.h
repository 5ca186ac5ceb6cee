#pragma once

#include <cstdint>

// The engine's reproducible generator: one state for the whole program, the
// same seed giving the same sequence in every run. The state is updated
// atomically, so draws from worker threads never tear it; the main thread's
// sequence is reproducible as long as it is the only one drawing.

// Restarts the sequence: the start state, then (seed & 0x1FFF) steps.
void SeedRandom(unsigned seed);
// One step; x modulo n. n = 0 gives 0.
unsigned RandomInt(unsigned n);
// One step; one of 65536 evenly spaced values in [0, range).
float RandomFloat(float range);
// One step; the new x word itself.
uint32_t RandomStep();

// The generator's arithmetic, for callers that keep a state of their own.
struct nRandomState
{
    uint32_t x;
    uint32_t y;

    static constexpr uint32_t StartX = 0xDEADBEEFu;
    static constexpr uint32_t StartY = 0x97CCD0ADu;

    constexpr nRandomState() : x(StartX), y(StartY) {}
    // The two halves of x swapped plus y, then y += the new x.
    uint32_t Step()
    {
        x = ((x << 16) | (x >> 16)) + y;
        y += x;
        return x;
    }
};
