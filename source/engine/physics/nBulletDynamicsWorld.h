#pragma once

#include <btBulletDynamicsCommon.h>

// Bullet's dynamics world with constant-time removal of moving bodies.
// Bullet searches its list of moving bodies from the front for each body
// removed, so closing a scene of n bodies cost n²/2 comparisons (a second
// for 100,000 boxes); each body here keeps its place in that list in its
// third user index, which nothing else uses.
class nBulletDynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

    void addRigidBody(btRigidBody* body) override;
    void addRigidBody(btRigidBody* body, int group, int mask) override;
    void removeRigidBody(btRigidBody* body) override;

private:
    // Notes the body's place when Bullet listed it as moving.
    void NotePlace(btRigidBody* body);
};
