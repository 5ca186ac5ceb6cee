/*
 * Keeps the process-wide subsystem makers, falling back to a static do-nothing set so Get never
 * answers null.
 */
#include "scene/nSceneSubsystems.h"

namespace {

nSceneSubsystems g_empty;
nSceneSubsystems* g_installed = &g_empty;

} // namespace

nSceneSubsystems* nSceneSubsystems::Get()
{
    return g_installed;
}

void nSceneSubsystems::Install(nSceneSubsystems* subsystems)
{
    g_installed = subsystems ? subsystems : &g_empty;
}
