#include "../support/ScriptHarness.h"

namespace zztest {

// This suite's VMs carry the bare runtime: no family of natives.
const nScriptApi& SuiteScriptApi()
{
    static const nScriptApi kBare;
    return kBare;
}

} // namespace zztest
