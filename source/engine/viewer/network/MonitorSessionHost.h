#pragma once

#include "core/nSharedPtr.h"

class nMetaTag;

namespace Bv {

namespace IO {
class Cache;
} // namespace IO

// What the editor's commands change on the program that hosts sessions: the
// viewer implements it over its own state, tests with a recorder.
class MonitorSessionHost
{
public:
    virtual ~MonitorSessionHost() = default;

    // Replaces the next session's input; either tag may be null (no input).
    virtual void SetSessionInput(const nMetaTag* environment, const nMetaTag* scene) = 0;
    // Opens a session, whatever the host was doing.
    virtual void StartSession() = 0;
    virtual void SetShowProfiler(bool on) = 0;
    virtual void SetShowMemoryProfiler(bool on) = 0;
    virtual void SetDebugPhysics(bool on) = 0;
    // The mounted remote file system, held by the host.
    virtual IO::Cache* GetRemoteFileSystem() = 0;
    // Holds cache in place of the current one; null forgets the current one.
    virtual void SetRemoteFileSystem(nSharedPtr<IO::Cache> cache) = 0;
    // Keeps the window alive during the debugger's waits; events are not
    // acted on (no quit, no pause) while a script is held.
    virtual void PumpEvents() = 0;
};

} // namespace Bv
