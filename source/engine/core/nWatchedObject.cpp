#include "core/nWatchedObject.h"

namespace {

nDeathListener s_listener = nullptr;

} // namespace

void InstallDeathListener(nDeathListener listener)
{
    s_listener = listener;
}

void AnnounceDeath(const void* address)
{
    if (s_listener)
        s_listener(address);
}
