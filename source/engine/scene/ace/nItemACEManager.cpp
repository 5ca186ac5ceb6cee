/*
 * Defines the item command set as a table of rows, each pairing a name and parameter count with a
 * function that moves an nIACEItemTarget. The constructor registers every row with the base
 * manager, and Execute picks the row by code and passes the share of the way left that the slice
 * covers. Codes outside the table are refused so the unit can handle the list controls.
 */
#include "scene/ace/nItemACEManager.h"

#include "core/nMath.h"
#include "scene/ace/nACECommand.h"
#include "scene/ace/nIACEItemTarget.h"

namespace {

// What a command is, and what it does over a slice: f is the share of the
// way left that this slice covers.
struct ItemCommand
{
    const char* name;
    int32_t parameterCount;
    nItemACEManager::Code code;
    void (*run)(nIACEItemTarget& target, const nACECommand& command, float slice, float f);
};

nVector Target(const nACECommand& command)
{
    return nVector(command.parameters[0], command.parameters[1], command.parameters[2]);
}

nVector Toward(const nVector& value, const nVector& target, float f)
{
    return nVector(nACECommand::Toward(value.x, target.x, f), nACECommand::Toward(value.y, target.y, f),
                   nACECommand::Toward(value.z, target.z, f));
}

constexpr ItemCommand kCommands[] = {
    {"toposition", 3, nItemACEManager::ToPosition,
     [](nIACEItemTarget& t, const nACECommand& c, float, float f) {
         t.SetACEPosition(Toward(t.GetACEPosition(), Target(c), f));
     }},
    {"offsetposition", 3, nItemACEManager::OffsetPosition,
     [](nIACEItemTarget& t, const nACECommand& c, float slice, float) {
         // Moves by a share of the whole vector rather than toward a target: slices of 0.5 over a
         // duration of 2 with (4, 0, 0) each add (1, 0, 0).
         const float share = c.duration > 0.0f ? slice / c.duration : 1.0f;
         t.SetACEPosition(t.GetACEPosition() + Target(c) * share);
     }},
    {"tooffset", 3, nItemACEManager::ToOffset,
     [](nIACEItemTarget& t, const nACECommand& c, float, float f) {
         t.SetACEOffset(Toward(t.GetACEOffset(), Target(c), f));
     }},
    {"toscale", 3, nItemACEManager::ToScale,
     [](nIACEItemTarget& t, const nACECommand& c, float, float f) {
         t.SetACEScale(Toward(t.GetACEScale(), Target(c), f));
     }},
    {"torotation", 3, nItemACEManager::ToRotation,
     [](nIACEItemTarget& t, const nACECommand& c, float, float f) {
         // Targets are written in degrees and converted each slice before the current radians move
         // toward them.
         const nVector degrees = Target(c);
         const nVector radians(nACECommand::Radians(degrees.x), nACECommand::Radians(degrees.y),
                               nACECommand::Radians(degrees.z));
         t.SetACERotation(Toward(t.GetACERotation(), radians, f));
     }},
    {"toalpha", 1, nItemACEManager::ToAlpha,
     [](nIACEItemTarget& t, const nACECommand& c, float, float f) {
         // Clamped so opacity stays between 0 and 1 even for targets outside that range.
         t.SetACEOpacity(nMath::Clamp(nACECommand::Toward(t.GetACEOpacity(), c.parameters[0], f), 0.0f, 1.0f));
     }},
};

// Rows stand at the index of their code, so Execute finds them directly.
constexpr bool RowsFollowCodes()
{
    int32_t i = 0;
    for (const ItemCommand& row : kCommands)
    {
        if (row.code != i++)
            return false;
    }
    return true;
}
static_assert(RowsFollowCodes(), "item command rows must stand in code order");

} // namespace

nItemACEManager::nItemACEManager()
{
    for (const ItemCommand& row : kCommands)
        Define(row.name, row.parameterCount, row.code);
}

bool nItemACEManager::Execute(nIACEItemTarget& target, const nACECommand& command, float slice)
{
    const int32_t count = int32_t(sizeof(kCommands) / sizeof(kCommands[0]));
    // Negative codes are the built-ins, so they return false and go to nACEUnit::Execute.
    if (command.code < 0 || command.code >= count)
        return false;
    if (command.remaining <= 0.0f)
        return true; // already there
    // With remaining 2 and slice 0.5, f is 0.25; next slice, remaining 1.5, f is 1/3; a slice
    // equal to remaining gives f 1 and lands exactly.
    kCommands[command.code].run(target, command, slice, slice / command.remaining);
    return true;
}

nItemACEManager* GetItemACEManager()
{
    static nItemACEManager manager;
    return &manager;
}
