/*
 * Defines the user-interface command set: a table of rows with a name, a parameter count and, for
 * sprites, the function that moves an nIACESpriteTarget. Sprite commands run through
 * ExecuteOnSprite, which picks the row by code; globalfade has no sprite function and only
 * ExecuteOnScene runs it, on an nIACEFadeTarget. Both return false for codes they do not handle so
 * the caller can pass them on.
 */
#include "scene/ace/nUIACEManager.h"

#include "core/nMath.h"
#include "scene/ace/nACECommand.h"
#include "scene/ace/nIACEFadeTarget.h"
#include "scene/ace/nIACESpriteTarget.h"

namespace {

using Vector2 = tVector2<float>;

// What a command is, and what it does to a sprite over a slice: f is the
// share of the way left that this slice covers. Null where sprites ignore
// the command.
struct UICommand
{
    const char* name;
    int32_t parameterCount;
    nUIACEManager::Code code;
    void (*onSprite)(nIACESpriteTarget& target, nACECommand& command, float f);
};

float Toward(float value, float target, float f)
{
    return nACECommand::Toward(value, target, f);
}

// Uses parameters 0 and 1 as the target u and v.
Vector2 Toward(const Vector2& value, const nACECommand& command, float f)
{
    return Vector2(Toward(value.u, command.parameters[0], f), Toward(value.v, command.parameters[1], f));
}

constexpr UICommand kCommands[] = {
    {"toalpha", 1, nUIACEManager::ToAlpha,
     [](nIACESpriteTarget& t, nACECommand& c, float f) {
         t.SetACEOpacity(nMath::Clamp(Toward(t.GetACEOpacity(), c.parameters[0], f), 0.0f, 1.0f));
     }},
    {"toposition", 2, nUIACEManager::ToPosition,
     [](nIACESpriteTarget& t, nACECommand& c, float f) { t.SetACEPosition(Toward(t.GetACEPosition(), c, f)); }},
    {"toscale", 2, nUIACEManager::ToScale,
     [](nIACESpriteTarget& t, nACECommand& c, float f) { t.SetACEScale(Toward(t.GetACEScale(), c, f)); }},
    {"toangle", 1, nUIACEManager::ToAngle,
     [](nIACESpriteTarget& t, nACECommand& c, float f) {
         t.SetACEAngle(Toward(t.GetACEAngle(), nACECommand::Radians(c.parameters[0]), f));
     }},
    {"show", 0, nUIACEManager::Show,
     [](nIACESpriteTarget& t, nACECommand& c, float) {
         t.SetACEVisible(true);
         // Sets remaining to zero so the command is done at its first slice, whatever duration the
         // list gave it.
         c.remaining = 0.0f;
     }},
    {"hide", 0, nUIACEManager::Hide,
     [](nIACESpriteTarget& t, nACECommand& c, float) {
         t.SetACEVisible(false);
         c.remaining = 0.0f;
     }},
    {"globalfade", 1, nUIACEManager::GlobalFade, nullptr},
};

constexpr int32_t kCommandCount = int32_t(sizeof(kCommands) / sizeof(kCommands[0]));

// Rows stand at the index of their code, so the executors find them directly.
constexpr bool RowsFollowCodes()
{
    for (int32_t i = 0; i < kCommandCount; ++i)
    {
        if (kCommands[i].code != i)
            return false;
    }
    return true;
}
static_assert(RowsFollowCodes(), "user-interface command rows must stand in code order");

} // namespace

nUIACEManager::nUIACEManager()
{
    for (const UICommand& row : kCommands)
        Define(row.name, row.parameterCount, row.code);
}

bool nUIACEManager::ExecuteOnSprite(nIACESpriteTarget& target, nACECommand& command, float slice)
{
    // Refuses negative built-in codes, codes past the table and rows without a sprite function.
    if (command.code < 0 || command.code >= kCommandCount || !kCommands[command.code].onSprite)
        return false;
    if (command.remaining <= 0.0f)
        return true; // already there
    // f is slice over remaining, e.g. 0.25 for slice 0.5 with 2 left, so the last slice moves the
    // full way.
    kCommands[command.code].onSprite(target, command, slice / command.remaining);
    return true;
}

bool nUIACEManager::ExecuteOnScene(nIACEFadeTarget& target, const nACECommand& command, float slice)
{
    if (command.code != GlobalFade)
        return false;
    if (command.remaining <= 0.0f)
        return true;
    const float fade = target.GetACEGlobalFade();
    // The fade is clamped to 0 to 1 after moving; globalfade 1 over 4 s with 1 s slices from 0
    // sets 0.25, 0.5, 0.75 and 1.
    target.SetACEGlobalFade(nMath::Clamp(Toward(fade, command.parameters[0], slice / command.remaining), 0.0f, 1.0f));
    return true;
}

nUIACEManager* GetUIACEManager()
{
    static nUIACEManager manager;
    return &manager;
}
