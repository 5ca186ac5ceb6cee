#pragma once

#include <cstdint>

#include "viewer/network/IInterface.h"

namespace Bv {

// Where the monitor server reports what happens on the link; the base shows
// nothing.
class MonitorEventHandler
{
public:
    virtual void OnControllerConnected(ENetPeer*) {}
    virtual void OnControllerLost() {}
    virtual void OnServerStarted(const char*, int32_t) {}
    virtual void OnStatus(const char*) {}
    virtual ~MonitorEventHandler() = default;
};

} // namespace Bv
