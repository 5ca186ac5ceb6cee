#pragma once

class nPhysicWorld;

// Makes what a project needs for the scenes it creates. A project owns the
// factory it is given.
class nIProjectFactory
{
public:
    // The physics world of a new scene; none by default.
    virtual nPhysicWorld* CreatePhysicWorld() { return nullptr; }
    virtual ~nIProjectFactory() = default;
};
