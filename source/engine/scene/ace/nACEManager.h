#pragma once

#include <cstdint>

#include "core/nAutoArrayList.h"
#include "core/nString.h"

class nACEUnit;

// One command name of a command set.
struct nACEDefine
{
    nString name;
    int32_t code = 0;
    int32_t parameterCount = 0; // 0 to 3
};

// A command set: the command names with their codes and parameter counts,
// and the compiler that turns list text into a unit's command list.
class nACEManager
{
public:
    static constexpr int32_t kMaxParameters = 3;

    // Holds the built-ins "nop", "loop" and "next".
    nACEManager();
    virtual ~nACEManager();
    nACEManager(const nACEManager&) = delete;
    nACEManager& operator=(const nACEManager&) = delete;

    // Appends a definition (parameterCount 0 to 3). False, with a line, for a
    // negative code or when it cannot be allocated.
    bool Define(const char* name, int32_t parameterCount, int32_t code);
    // The first definition with exactly that name, or null.
    const nACEDefine* FindDefine(const char* name) const;

    // Compiles text into the unit's list, replacing what it held. Returns the
    // number of entries (commands and group ends), or -1 with one line; the
    // unit is then finished and runs nothing.
    int Compile(nACEUnit* unit, const char* text) const;

    uint32_t GetDefineCount() const { return m_defines.GetCount(); }

private:
    bool Append(const char* name, int32_t parameterCount, int32_t code);

    nAutoArrayList<nACEDefine*> m_defines; // in definition order
};
