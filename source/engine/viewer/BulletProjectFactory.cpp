/*
 * Builds physics worlds through the viewer subsystems, or none without subsystems.
 */
#include "viewer/BulletProjectFactory.h"

#include "viewer/ViewerSubsystems.h"

nPhysicWorld* BulletProjectFactory::CreatePhysicWorld()
{
    return m_subsystems ? m_subsystems->NewPhysicWorld() : nullptr;
}
