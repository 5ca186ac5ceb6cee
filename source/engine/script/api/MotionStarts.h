#pragma once

#include <new>

#include "scene/nAutomationSourceGroup.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"

// The result of every native that starts a motion on many items: a new
// source group, filled by start, that the script's managed reference owns.
// The players keep the sources playing after the script lets it go.
template <typename Start>
NativeShared<objectTypeAutomationSourceGroup> StartInNewSourceGroup(Start start)
{
    nAutomationSourceGroup* sources = new (std::nothrow) nAutomationSourceGroup;
    if (!sources)
        return {};
    sources->AddRef();
    start(sources);
    return {sources, true};
}
