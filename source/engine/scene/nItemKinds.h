#pragma once

#include <cstdint>

#include "scene/nMItem.h"

class nPhysicWorld;

// How managed items are made by item type and by tag name. The kinds
// register their makers; the scene (duplication) and the scene reader ask
// here, so neither depends on a kind's class.
class nItemKinds
{
public:
    // A new item of the kind, reference count 0. The world (or null) is the
    // scene's, for kinds that make a physics object of their own.
    using Maker = nMItem* (*)(nPhysicWorld* world);

    // One row per kind; a later row for the same type or tag replaces the
    // earlier one. Null tag: made by type only.
    static void Register(nMItem::ItemType type, const char* tag, Maker maker);
    // Forgets every kind (tests start from nothing).
    static void Clear();
    // Null when no kind of that type or tag is registered.
    static nMItem* Create(nMItem::ItemType type, nPhysicWorld* world);
    static nMItem* CreateByTag(const char* tag, nPhysicWorld* world);
};
