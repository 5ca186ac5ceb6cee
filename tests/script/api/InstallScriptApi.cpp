#include "script/api/ScriptApi.h"

namespace {

// Every VM this suite opens carries the whole script API, as the viewer's.
const bool s_installed = (InstallScriptApi(), true);

} // namespace
