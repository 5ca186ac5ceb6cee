/*
 * Makes a physics joint a scene member. It keeps a joint description whose two item references the
 * scene sets, and Setup builds the joint from that description once a world is given. Reading and
 * writing go through the managed form under an "MConstraint" root, and the description handles the
 * nested "Constraint" child.
 */
#include "scene/nMConstraint.h"

#include "core/nMetaTag.h"
#include "physics/nPhysicWorld.h"
#include "scene/nItemForm.h"

namespace {

const char* const kMConstraintRoots[] = {"MConstraint", nullptr};

} // namespace

nMConstraint::nMConstraint(nPhysicConstraint* constraint) : m_constraint(constraint)
{
    SetItemType(ItemTypeConstraint);
}

nMConstraint::~nMConstraint()
{
    // The joint goes first: it holds the bodies the description names.
    m_constraint = nullptr;
    m_description.itemA = nullptr;
    m_description.itemB = nullptr;
}

void nMConstraint::Setup(nPhysicWorld* world)
{
    if (!world)
        return;
    // Assigning to the owning pointer deletes the previous joint. If the world cannot make one,
    // the member stays null and nothing is created.
    m_constraint = world->CreateConstraint();
    if (m_constraint)
        m_constraint->Create(m_description);
}

void nMConstraint::SetConstrainedItems(nMItem* a, nMItem* b)
{
    m_description.itemA = a;
    m_description.itemB = b;
}

void nMConstraint::GetConstrainedItems(nMItem*& a, nMItem*& b)
{
    // Only managed items are set here; a body owner of another kind reads
    // as none.
    a = dynamic_cast<nMItem*>(m_description.itemA.Get());
    b = dynamic_cast<nMItem*>(m_description.itemB.Get());
}

bool nMConstraint::FromMetaTag(const nMetaTag* tag)
{
    return m_form.ReadKind(*this, tag, kMConstraintRoots, "Could not parse managed constraint, incorrect root tag",
                           "nMConstraint", [this](const nMetaTag& child) {
                               if (!(child.GetName() == "Constraint"))
                                   return nManagedForm::ChildUnknown;
                               // The description reads the child in place, so values it sets
                               // before failing stay.
                               return m_description.FromMetaTag(&child) ? nManagedForm::ChildRead
                                                                        : nManagedForm::ChildFailed;
                           });
}

nMetaTag* nMConstraint::ToMetaTag()
{
    nMetaTag* tag = m_form.WriteKind(*this, "MConstraint", "Could not create managed constraint tag to serialize.\n");
    // The description is attached only when the root was made.
    if (tag)
        nItemForm::Attach(tag, m_description.ToMetaTag());
    return tag;
}
