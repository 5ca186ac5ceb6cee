/*
 * Sends array list error messages to the engine's error log, one line each.
 */
#include "core/nArrayList.h"

#include "core/Log.h"

void nArrayListLogError(const char* message)
{
    Bv::Log::Error() << message << "\n";
}
