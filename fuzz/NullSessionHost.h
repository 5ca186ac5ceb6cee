// A session host for fuzz targets that drive the monitor server: every
// session command is taken and does nothing.
#pragma once

#include "platform/io/Cache.h"
#include "viewer/network/MonitorSessionHost.h"

namespace Fuzz {

class NullSessionHost : public Bv::MonitorSessionHost
{
public:
    void SetSessionInput(const nMetaTag*, const nMetaTag*) override {}
    void StartSession() override {}
    void SetShowProfiler(bool) override {}
    void SetShowMemoryProfiler(bool) override {}
    void SetDebugPhysics(bool) override {}
    Bv::IO::Cache* GetRemoteFileSystem() override { return nullptr; }
    void SetRemoteFileSystem(nSharedPtr<Bv::IO::Cache>) override {}
    void PumpEvents() override {}
};

} // namespace Fuzz
