#pragma once

#include <cstdint>

#include "scene/ace/nACEManager.h"

struct nACECommand;
class nIACEFadeTarget;
class nIACESpriteTarget;

// The user-interface command set. Sprites and windows act on the sprite
// commands, the 2D scene only on the global fade; each leaves the other
// codes to nACEUnit::Execute, where they just take their time.
class nUIACEManager : public nACEManager
{
public:
    enum Code : int32_t
    {
        ToAlpha = 0,
        ToPosition = 1,
        ToScale = 2,
        ToAngle = 3,
        Show = 4,
        Hide = 5,
        GlobalFade = 6,
    };

    nUIACEManager();

    // Perform one command for slice seconds (at most the command's remaining
    // time, which the unit lowers afterwards); false for codes the target
    // does not act on. "show" and "hide" act at once and end the command.
    static bool ExecuteOnSprite(nIACESpriteTarget& target, nACECommand& command, float slice);
    static bool ExecuteOnScene(nIACEFadeTarget& target, const nACECommand& command, float slice);
};

// The user-interface command set, built on first use and kept until exit.
nUIACEManager* GetUIACEManager();
