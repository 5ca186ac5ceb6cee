/*
 * Wraps Bullet's rigid-body add and remove so each moving body remembers its index in
 * m_nonStaticRigidBodies. Removal then swaps the body with the last entry instead of searching the
 * list.
 */
#include "physics/nBulletDynamicsWorld.h"

void nBulletDynamicsWorld::addRigidBody(btRigidBody* body)
{
    btDiscreteDynamicsWorld::addRigidBody(body);
    NotePlace(body);
}

void nBulletDynamicsWorld::addRigidBody(btRigidBody* body, int group, int mask)
{
    btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    NotePlace(body);
}

void nBulletDynamicsWorld::NotePlace(btRigidBody* body)
{
    const int last = m_nonStaticRigidBodies.size() - 1;
    // Bullet appends a moving body at the end, so a last entry equal to this body means it was
    // listed; a body not listed gets -1.
    body->setUserIndex3(last >= 0 && m_nonStaticRigidBodies[last] == body ? last : -1);
}

void nBulletDynamicsWorld::removeRigidBody(btRigidBody* body)
{
    const int place = body->getUserIndex3();
    const int last = m_nonStaticRigidBodies.size() - 1;
    // The stored place is checked against the list before use; a stale or missing index falls back
    // to Bullet's linear remove.
    if (place >= 0 && place <= last && m_nonStaticRigidBodies[place] == body)
    {
        // The same swap with the last that Bullet's own removal makes.
        m_nonStaticRigidBodies.swap(place, last);
        // The body moved from the end takes over the emptied index.
        m_nonStaticRigidBodies[place]->setUserIndex3(place);
        m_nonStaticRigidBodies.pop_back();
    }
    else
        m_nonStaticRigidBodies.remove(body);
    body->setUserIndex3(-1);
    // The collision-world removal is called directly, skipping the base rigid-body removal,
    // because the list entry is already gone.
    btCollisionWorld::removeCollisionObject(body);
}
