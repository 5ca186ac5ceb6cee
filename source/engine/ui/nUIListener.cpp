/*
 * Holds the one process-wide UI broadcaster, built on first call.
 */
#include "ui/nUIListener.h"

nUIBroadcaster& GetUIBroadcaster()
{
    static nUIBroadcaster broadcaster;
    return broadcaster;
}
