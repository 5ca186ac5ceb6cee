/*
 * Makes a particle emitter a scene member. The constructor sets the item type, names itself as the
 * emitter's owner and sets priority 1. Update steps the particles before the managed item's
 * motions and commands. Setup makes the pool and then runs the managed set-up with no world, so no
 * body is ever created.
 */
#include "scene/nMEmitter.h"

#include "scene/nItemForm.h"

namespace {

const char* const kMEmitterRoots[] = {"MEmitter", nullptr};

} // namespace

nMEmitter::nMEmitter()
{
    SetItemType(ItemTypeEmitter);
    nEmitter::SetOwner(this);
    SetPriority(1.0f);
}

void nMEmitter::Update(float dt)
{
    nEmitter::Update(dt);
    nMItem::Update(dt);
}

void nMEmitter::Setup(nPhysicWorld*)
{
    AllocatePool();
    // With a null world, nMItem::Setup still fires the setup events and gives the motion player
    // its property provider, but skips the body.
    nMItem::Setup(nullptr);
}

bool nMEmitter::FromMetaTag(const nMetaTag* tag)
{
    return m_form.ReadKind(*this, tag, kMEmitterRoots, "could not parse managed emitter, incorrect root tag", "MEmitter",
                           [this](const nMetaTag& child) {
                               if (!(child.GetName() == "Emitter"))
                                   return nManagedForm::ChildUnknown;
                               // Unlike the camera's, the emitter's reader takes the child by
                               // reference.
                               return nEmitter::FromMetaTag(child) ? nManagedForm::ChildRead
                                                                   : nManagedForm::ChildFailed;
                           });
}

nMetaTag* nMEmitter::ToMetaTag()
{
    nMetaTag* tag = m_form.WriteKind(*this, "MEmitter", "Could not create root tag to serialize.\n");
    nItemForm::Attach(tag, nEmitter::ToMetaTag());
    return tag;
}
