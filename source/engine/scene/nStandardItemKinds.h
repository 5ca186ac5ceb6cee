#pragma once

// Registers the engine's own managed item kinds with nItemKinds, by item
// type and by the tag names scene files use.
class nStandardItemKinds
{
public:
    static void Register();
};
