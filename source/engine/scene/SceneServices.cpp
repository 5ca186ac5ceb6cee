/*
 * Registers the standard item kinds, then installs the given subsystem makers.
 */
#include "scene/SceneServices.h"

#include "scene/nSceneSubsystems.h"
#include "scene/nStandardItemKinds.h"

void InstallSceneServices(nSceneSubsystems* makers)
{
    nStandardItemKinds::Register();
    nSceneSubsystems::Install(makers);
}
