#include "../support/ScriptHarness.h"
#include "script/api/ScriptApi.h"

namespace zztest {

// The script suite's VMs carry the whole script API, as the viewer's.
const nScriptApi& SuiteScriptApi()
{
    static const nScriptApi kWhole = WholeScriptApi();
    return kWhole;
}

} // namespace zztest
