/*
 * Keeps the ordered list of script units attached to one engine object and rebuilds it from a
 * ScriptedObject tag, setting each unit up as it is read. Removing a unit marks it, so an
 * nScriptUnitWalk that copied the list before a callback removed that unit skips it instead of
 * calling it. The walk copies the units into inline storage, or into a buffer sized to the count
 * when more than kInlineUnits are attached.
 */
#include "script/base/nScriptedObject.h"

#include <cstring>
#include <new>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "script/base/nScriptUnit.h"
#include "script/base/nScriptVM.h"

using Bv::Log;

namespace {

// A null text matches only an empty field.
bool FieldMatches(const nString& field, const char* text)
{
    if (!text)
        return field.IsTextEmpty();
    // A field with no text counts as empty, so it matches "".
    return std::strcmp(field.GetText() ? field.GetText() : "", text) == 0;
}

} // namespace

nScriptedObject::nScriptedObject(nScriptVM* vm) : m_vm(vm)
{
}

nScriptedObject::~nScriptedObject()
{
    ClearScriptUnits();
}

nScriptUnit* nScriptedObject::AddScriptUnit(nScriptUnit* unit)
{
    if (!unit)
        return nullptr;
    if (!m_units.InsertAfter(unit, m_units.GetTail()))
        return nullptr;
    return unit;
}

bool nScriptedObject::RemoveScriptUnit(nScriptUnit* unit)
{
    if (!unit)
        return false;
    nList<nScriptUnit*>::Node* node = m_units.Find(unit);
    if (!node)
        return false;
    // The list's reference may be the last: the unit is marked before it goes.
    const nSharedPtr<nScriptUnit> held(unit);
    m_units.RemoveNode(node);
    // A walk still holding the unit sees the mark and skips it.
    unit->MarkRemoved();
    return true;
}

nScriptUnit* nScriptedObject::FindScriptUnit(const char* path, const char* className) const
{
    for (nScriptUnit* unit : m_units)
    {
        if (FieldMatches(unit->GetScriptPath(), path) && FieldMatches(unit->GetClassName(), className))
            return unit;
    }
    return nullptr;
}

void nScriptedObject::ClearScriptUnits()
{
    // Each pass takes the current head, since RemoveScriptUnit unlinks it.
    while (nList<nScriptUnit*>::Node* node = m_units.GetHead())
        RemoveScriptUnit(node->GetValue());
}

bool nScriptedObject::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("ScriptedObject"))
    {
        Bv::Log::Error() << "Could not parse scripted object, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    // Unlike a unit's parameters, the units are replaced, not appended to.
    ClearScriptUnits();
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child->HasName("ScriptUnit"))
        {
            Bv::Log::Warning() << "Unknown tag '" << child->GetName() << "' in <ScriptedObject>.\n";
            continue;
        }
        nScriptUnit* unit = AddScriptUnit(CreateScriptUnit());
        // A unit whose tag fails to parse stays attached but is not set up.
        if (unit && unit->FromMetaTag(*child))
            unit->Setup();
    }
    return true;
}

nMetaTag* nScriptedObject::ToMetaTag() const
{
    if (!m_units.GetHead())
        return nullptr;
    nMetaTag* root = new (std::nothrow) nMetaTag("ScriptedObject");
    if (!root)
    {
        Bv::Log::Error() << "Could not create root tag to serialize.\n";
        return nullptr;
    }
    for (const nScriptUnit* unit : m_units)
    {
        // Units with nothing to write are left out, so units that are all empty give an empty
        // root, not null.
        if (nMetaTag* unitTag = unit->ToMetaTag())
            root->AddChild(unitTag);
    }
    return root;
}

nScriptUnitWalk::nScriptUnitWalk(const nScriptedObject* object)
{
    if (!object)
        return;
    size_t capacity = kInlineUnits;
    const size_t count = object->GetScriptUnits().GetCount();
    if (count > kInlineUnits)
    {
        m_spill.resize(count);
        m_units = m_spill.data();
        capacity = count;
    }
    for (nScriptUnit* unit : object->GetScriptUnits())
    {
        if (m_count == capacity)
            break;
        m_units[m_count++] = unit;
    }
}

nScriptUnitWalk::~nScriptUnitWalk()
{
    for (size_t i = 0; i < m_count; ++i)
        m_units[i] = nullptr;
}

nScriptUnit* nScriptUnitWalk::Next()
{
    while (m_next < m_count)
    {
        // Units removed after the copy was taken are passed over; null marks the end.
        nScriptUnit* unit = m_units[m_next++];
        if (!unit->IsRemoved())
            return unit;
    }
    return nullptr;
}
