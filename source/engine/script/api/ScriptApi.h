#pragma once

#include "script/EngineBindings.h"

// The whole script API as the viewer carries it: every class and family of
// natives, in registration order, with the kinds each brings. The value
// points at static tables; hand it to ZedezivVM::Open.
nScriptApi WholeScriptApi();
