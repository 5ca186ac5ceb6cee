/*
 * Fills the nItemKinds registry with a factory for each built-in managed item kind, keyed by item
 * type and by the tag name scene files use. Triggers are registered under two tag names that share
 * one type and one factory.
 */
#include "scene/nStandardItemKinds.h"

#include <new>

#include "scene/nInstance.h"
#include "scene/nItemKinds.h"
#include "scene/nMCamera.h"
#include "scene/nMConstraint.h"
#include "scene/nMEmitter.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nMTerrain.h"
#include "scene/nMTrigger.h"

namespace {

// Each factory ignores the physics world it is given and returns a new default-constructed item,
// or null when allocation fails.
template <class Kind>
nMItem* Make(nPhysicWorld*)
{
    return new (std::nothrow) Kind();
}

} // namespace

void nStandardItemKinds::Register()
{
    nItemKinds::Register(nMItem::ItemTypeCamera, "MCamera", &Make<nMCamera>);
    nItemKinds::Register(nMItem::ItemTypeObject, "MObject", &Make<nMObject>);
    nItemKinds::Register(nMItem::ItemTypeLight, "MLight", &Make<nMLight>);
    nItemKinds::Register(nMItem::ItemTypeTrigger, "MTrigger", &Make<nMTrigger>);
    nItemKinds::Register(nMItem::ItemTypeTrigger, "Trigger", &Make<nMTrigger>);
    nItemKinds::Register(nMItem::ItemTypeEmitter, "MEmitter", &Make<nMEmitter>);
    nItemKinds::Register(nMItem::ItemTypeInstance, "Instance", &Make<nInstance>);
    nItemKinds::Register(nMItem::ItemTypeTerrain, "MTerrain", &Make<nMTerrain>);
    nItemKinds::Register(nMItem::ItemTypeConstraint, "MConstraint", &Make<nMConstraint>);
}
