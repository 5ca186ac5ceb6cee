#pragma once

#include <cstdint>
#include <vector>

#include "core/nList.h"
#include "core/nSharedList.h"
#include "core/nSharedPtr.h"

class nMetaTag;
class nScriptUnit;
class nScriptVM;

// The script units of one owner (a scene, an item, a 2D scene), in order.
// The list holds one reference on each unit; removing a unit drops it.
class nScriptedObject
{
public:
    // Holds one reference on the VM.
    explicit nScriptedObject(nScriptVM* vm);
    virtual ~nScriptedObject();
    nScriptedObject(const nScriptedObject&) = delete;
    nScriptedObject& operator=(const nScriptedObject&) = delete;

    // A new, empty unit of the owner's unit class; null when out of memory.
    virtual nScriptUnit* CreateScriptUnit() = 0;

    nScriptUnit* AddScriptUnit(nScriptUnit* unit);
    // False for null or a unit that is not in the list.
    bool RemoveScriptUnit(nScriptUnit* unit);
    // The first unit with this path and class; null matches an empty field.
    nScriptUnit* FindScriptUnit(const char* path, const char* className) const;
    void ClearScriptUnits();

    // The "ScriptedObject" form; reading replaces the units and sets each up.
    bool FromMetaTag(const nMetaTag& tag);
    nMetaTag* ToMetaTag() const;

    const nList<nScriptUnit*>& GetScriptUnits() const { return m_units; }
    nScriptVM* GetVM() const { return m_vm; }

private:
    // Emptied by the destructor, so the units go before the VM.
    nSharedList<nScriptUnit*> m_units;
    nSharedPtr<nScriptVM> m_vm;
};

// The units of a scripted object as they were when an event began, each held
// for the length of the event. A callback may add, remove or clear units or
// delete the owner: the walk skips what was removed and never sees what was
// added, and the scripted object itself is not touched again.
class nScriptUnitWalk
{
public:
    explicit nScriptUnitWalk(const nScriptedObject* object);
    ~nScriptUnitWalk();
    nScriptUnitWalk(const nScriptUnitWalk&) = delete;
    nScriptUnitWalk& operator=(const nScriptUnitWalk&) = delete;

    // The next unit still attached, or null at the end.
    nScriptUnit* Next();
    // Walks the same units again from the first.
    void Restart() { m_next = 0; }
    bool IsEmpty() const { return m_count == 0; }

private:
    // Events reach every item every frame, and items rarely carry more
    // than a few units: those are held without an allocation.
    static constexpr size_t kInlineUnits = 4;
    // The units taken, released first to last when the walk ends.
    nSharedPtr<nScriptUnit> m_inline[kInlineUnits];
    std::vector<nSharedPtr<nScriptUnit>> m_spill;
    nSharedPtr<nScriptUnit>* m_units = m_inline; // borrowed: m_inline or m_spill's storage
    size_t m_count = 0;
    size_t m_next = 0;
};
