#pragma once

#include <cstdint>

#include "core/nVector.h"

class nMItem;
class nScriptedObject;

// The scene's script events, as its event interface raises them.
enum class nSceneScriptEvent : int32_t
{
    Setup,
    SetupDone,
    Delete,
    Render,
    RenderDone,
    RenderUser,
    RenderUIDone,
    Reset,
    Update,
    PhysicStep, // with the step flag
};

// An item's script events. ItemEnter/ItemExit go to a trigger's units with
// the item; EnterTrigger/Trigger/ExitTrigger to an item's with the trigger.
enum class nItemScriptEvent : int32_t
{
    Setup,
    SetupDone,
    Reset,
    Activate,   // with the new state
    PhysicStep, // with the step flag
    ItemEnter,
    ItemExit,
    EnterTrigger,
    Trigger,
    ExitTrigger,
    Update,
    Delete,
    RenderDone,
    RenderUser,
};

// One touching pair as the physics world reports it.
struct nScriptContact
{
    uint32_t count;
    nVector points[4];
    nVector normals[4];
};

// Calls the event's method on every unit the owner had when the event began,
// in order, each with the owner first. A callback may add, remove or clear
// units or delete the owner: removed units are skipped, added ones wait for
// the next event. Per-frame events use the handles cached at Setup.
void RaiseSceneScriptEvent(const nScriptedObject* units, nSceneScriptEvent event, bool flag = false);
void RaiseItemScriptEvent(const nScriptedObject* units, nItemScriptEvent event, nMItem* other = nullptr,
                          bool flag = false);
// False when raising the event now would call nothing: no units, or a
// per-frame event whose method none of them has.
bool ItemScriptEventHasMethod(const nScriptedObject* units, nItemScriptEvent event);
// "OnCollisionEx" (with a contact table) then "OnCollision" for an active
// item; nothing for an inactive one.
void RaiseItemCollision(const nScriptedObject* units, bool itemActive, nMItem* other, const nScriptContact& contact);
