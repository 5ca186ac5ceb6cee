#pragma once

#include <cstdint>

#include "scene/ace/nACEManager.h"

struct nACECommand;
class nIACEItemTarget;

// The item command set: moves, offsets, scales, turns and fades a 3D item.
class nItemACEManager : public nACEManager
{
public:
    enum Code : int32_t
    {
        ToPosition = 0,
        OffsetPosition = 1,
        ToOffset = 2,
        ToScale = 3,
        ToRotation = 4,
        ToAlpha = 5,
    };

    nItemACEManager();

    // Performs one command of this set on target for slice seconds (at most
    // the command's remaining time, which the unit lowers afterwards). A
    // "to" command covers slice / remaining of the way left, so it lands on
    // its value when its time is up. False for codes outside this set: the
    // unit passes those to nACEUnit::Execute.
    static bool Execute(nIACEItemTarget& target, const nACECommand& command, float slice);
};

// The item command set, built on first use and kept until exit.
nItemACEManager* GetItemACEManager();
