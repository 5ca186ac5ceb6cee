#pragma once

#include "script/nSquirrelDebugger.h"

// The debugger the editor link embeds for the engine's VM.
class ZedezivVMDebugger : public nSquirrelDebugger
{
public:
    ZedezivVMDebugger() = default;
    ~ZedezivVMDebugger() override;
};
