/*
 * Keeps the process-wide maker set behind one pointer; Install swaps it, and null restores a
 * built-in set that makes nothing.
 */
#include "viewer/ViewerSubsystems.h"

namespace Bv {

namespace {

ViewerSubsystems s_none;
ViewerSubsystems* s_installed = &s_none;

} // namespace

ViewerSubsystems* ViewerSubsystems::Get()
{
    return s_installed;
}

void ViewerSubsystems::Install(ViewerSubsystems* subsystems)
{
    s_installed = subsystems ? subsystems : &s_none;
}

} // namespace Bv
