#pragma once

#include <cstdint>

// Codes every command set shares. Negative codes are reserved for them; a
// set's own commands count from 0.
enum class nACEBuiltin : int32_t
{
    Nop = -1,
    GroupEnd = -2, // written by ";": no name, never executed
    Loop = -3,
    Next = -4,
};

// One entry of a unit's command list, held by value in the list.
struct nACECommand
{
    int32_t code = 0;
    float duration = 0.0f;  // seconds, at least kMinDuration once compiled
    float remaining = 0.0f; // seconds still to run
    float parameters[3] = {0.0f, 0.0f, 0.0f};

    static constexpr float kMinDuration = 0.001f;
    // A command with no more than this left is done: the subtractions of the
    // slices leave float crumbs.
    static constexpr float kDoneThreshold = 0.00001f;

    bool operator==(const nACECommand&) const = default;

    bool Is(nACEBuiltin builtin) const { return code == static_cast<int32_t>(builtin); }

    // A "to" command's move over a slice that covers the share f of the way
    // left. The last slice lands on the target itself: value + (target -
    // value) can miss it by a rounding step.
    static float Toward(float value, float target, float f)
    {
        return f >= 1.0f ? target : value + (target - value) * f;
    }
    // Angles are written in degrees in lists and moved in radians.
    static float Radians(float degrees) { return degrees * 3.1415927f * 0.0055555557f; }
};
