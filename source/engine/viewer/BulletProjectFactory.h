#pragma once

#include "scene/nIProjectFactory.h"

namespace Bv {
class ViewerSubsystems;
}

// The viewer's project factory: one physics world per scene the project
// creates, made by the physics subsystem.
class BulletProjectFactory : public nIProjectFactory
{
public:
    explicit BulletProjectFactory(Bv::ViewerSubsystems* subsystems) : m_subsystems(subsystems) {}
    nPhysicWorld* CreatePhysicWorld() override;

private:
    Bv::ViewerSubsystems* m_subsystems; // borrowed: the viewer's, which outlive the project
};
