#pragma once

#include <cstdint>
#include <vector>

#include "core/nAutoPtr.h"
#include "core/nList.h"
#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "physics/nIPhysicOwner.h"
#include "physics/nPhysicItem.h"
#include "physics/nPhysicItemDesc.h"
#include "scene/ace/nACEUnit.h"
#include "scene/ace/nIACEItemTarget.h"
#include "scene/nIItemEvent.h"
#include "scene/nMotionPlayer.h"
#include "script/base/nScriptedObject.h"

class nGroup;
class nItem;
class nMetaTag;
struct nMinMax;
class nPhysicWorld;
class nRenderable;
class nScene;
class nTrigger;

// A member of a scene: an item part (of the kind's class) with everything the
// scene, the scripts and the physics need around it. Shared: the scene's
// lists, groups and scripts hold references. It runs its own command list and
// is the owner its body knows.
class nMItem : public nACEUnit, public nIPhysicOwner, public nIACEItemTarget
{
public:
    enum ItemType : int32_t
    {
        ItemTypeNone = 0,
        ItemTypeCamera = 1,
        ItemTypeObject = 2,
        ItemTypeLight = 3,
        ItemTypeTrigger = 4,
        ItemTypeEmitter = 5,
        ItemTypeInstance = 6,
        ItemTypeTerrain = 7,
        ItemTypeConstraint = 8,
    };

    enum Flag : uint32_t
    {
        ItemFlagBillboard = 0x1,
        ItemFlagSolveOverlap = 0x2,
        ItemFlagGhost = 0x4,
        ItemFlagTriggerDetected = 0x10,
        ItemFlagActive = 0x20,
        ItemFlagStatic = 0x40,
        ItemFlagHelper = 0x80,
        // Never stored: the scene does not queue the renderable for drawing.
        ItemFlagNotQueued = 0x100,
    };

    nMItem();
    ~nMItem() override;

    // The item part, or null (constraints have none).
    virtual nItem* GetItem() = 0;
    // The drawable part of objects, emitters and terrains; null for others.
    virtual nRenderable* GetRenderable() { return nullptr; }
    virtual bool IsActive() { return (m_flags & ItemFlagActive) != 0; }
    // The scene holding the item in its list, or null once it left.
    nScene* GetScene() const { return m_scene; }
    // True once a scene removed the item: it may linger in groups outside
    // the scene's list (a skin's bones, an instance's group), where walks
    // and lists pass it by.
    bool HasLeftScene() const { return m_leftScene; }
    virtual bool IsStatic() { return (m_flags & ItemFlagStatic) != 0; }
    // Once per frame for an active item: motions, then the command list.
    virtual void Update(float dt);
    // Events OnSetup and OnSetupDone around the provider and the body.
    virtual void Setup(nPhysicWorld* world);
    // Gives the motion player a provider writing this item's properties,
    // unless it has one.
    void GivePlayerProvider();
    // The kind's NML form; the kinds supply them.
    virtual bool FromMetaTag(const nMetaTag*) { return false; }
    virtual nMetaTag* ToMetaTag() { return nullptr; }

    // What only some kinds have; the scene reaches them through these rather
    // than by casting on the item type.
    // The trigger volume of a trigger kind.
    virtual nTrigger* GetTrigger() { return nullptr; }
    // The group an instance loaded, or null until it is set up.
    virtual nGroup* GetInstancedGroup() { return nullptr; }
    virtual void SetInstancedGroup(nGroup*) {}
    // Instances: the scene file they copy in, and whether its items stay
    // unlinked (placed once) rather than parented under the instance.
    virtual const nString& GetTemplate() const;
    virtual bool GetDoNotParent() const { return false; }
    // Objects: the bounds of their geometry, false without one.
    virtual bool GetGeometryBounds(nMinMax&) { return false; }
    // Skinned objects: the per-frame skin update, and dropping a bone. The
    // scene calls UpdateSkin only on objects that were skinned when added or
    // have noted a skin since.
    virtual void UpdateSkin() {}
    virtual void ClearSkinBone(nItem*) {}
    virtual bool IsSkinned() const { return false; }
    // Constraints: the two items they hold together (not retained by the
    // caller; the kind keeps weak references). Others ignore them.
    virtual void SetConstrainedItems(nMItem*, nMItem*) {}
    virtual void GetConstrainedItems(nMItem*& a, nMItem*& b)
    {
        a = nullptr;
        b = nullptr;
    }

    // The OnReset event; a body is reset and placed at the item, unless the
    // event took the item out of its scene. Callers hold the item.
    void Reset();
    // Remembers the local matrix without its offset for RestoreLocation.
    void RecordLocation();
    void RestoreLocation();
    bool IsLocationRecorded() const { return m_locationRecorded; }
    const nMatrix4& GetRecordedLocation() const { return m_recordedLocation; }
    // What a file's "InitialMatrix" gives.
    void SetRecordedLocation(const nMatrix4& location);
    // Forgets the recorded location (identity, not recorded).
    void ClearRecordedLocation()
    {
        m_recordedLocation = nMatrix4();
        m_locationRecorded = false;
    }

    // One command of the item command set; list control goes to the unit.
    bool Execute(nACECommand* command, float slice) override;

    // The body's view of the item.
    const nMatrix4& GetPhysicOwnerMatrix() override;
    nPhysicItem* GetPhysicItem() override { return m_physicItem.Get(); }
    void SetPhysicItem(nPhysicItem* body) { m_physicItem = body; }
    nPhysicItemDesc& GetPhysicDesc() { return m_physicDesc; }

    // The item's script units, or null.
    nScriptedObject* GetScriptedObject() const { return m_scriptedObject.Get(); }
    // Takes ownership; the previous one is deleted.
    void SetScriptedObject(nScriptedObject* object) { m_scriptedObject = object; }

    // What the item commands move, on the item part (nothing without one).
    nVector GetACEPosition() const override;
    void SetACEPosition(const nVector& position) override;
    nVector GetACEOffset() const override;
    void SetACEOffset(const nVector& offset) override;
    nVector GetACEScale() const override;
    void SetACEScale(const nVector& scale) override;
    nVector GetACERotation() const override;
    void SetACERotation(const nVector& angles) override;
    float GetACEOpacity() const override;
    void SetACEOpacity(float opacity) override;

    ItemType GetItemType() const { return m_itemType; }
    int32_t GetUid() const { return m_uid; }
    // A scene member is re-indexed by its scene.
    void SetUid(int32_t uid);
    float GetPriority() const { return m_priority; }
    void SetPriority(float priority) { m_priority = priority; }
    const nString& GetName() const { return m_name; }
    void SetName(const nString& name);
    void SetName(nString&& name);
    uint32_t GetFlags() const { return m_flags; }
    bool HasFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    void SetFlags(uint32_t flags) { m_flags |= flags; }
    void ClearFlags(uint32_t flags) { m_flags &= ~flags; }

    // Never null: a do-nothing handler until one is installed.
    nIItemEvent* GetEvent() const { return m_event; }
    // False while the do-nothing handler stands in: walks skip asking it
    // for anything ahead.
    bool HasEventHandler() const { return m_event != &m_defaultEvent; }
    // Takes ownership; null puts the do-nothing handler back.
    void SetEvent(nIItemEvent* event);
    nMotionPlayer* GetMotionPlayer() const { return &m_motionPlayer; }
    // The player's StartMotion, the item's property provider given first
    // (as set-up gives it); every script path that starts a motion uses it.
    nAutomationSource* StartMotion(const char* name, nAutomationSourceGroup* group, bool onTop, float fadeTime);

protected:
    // For the kinds' constructors.
    void SetItemType(ItemType type) { m_itemType = type; }
    // A kind that just got a skin tells its scene, which then clears the
    // bones of that skin when they leave.
    void NoteSkinned();

private:
    friend class nGroup;
    friend class nScene;

    nItem* Part() const { return const_cast<nMItem*>(this)->GetItem(); }

    ItemType m_itemType = ItemTypeNone;
    bool m_locationRecorded = false;
    nMatrix4 m_recordedLocation;
    int32_t m_uid = -1;
    float m_priority = 0.5f;
    nString m_name;
    uint32_t m_flags = ItemFlagActive;
    nPhysicItemDesc m_physicDesc;
    nSharedPtr<nPhysicItem> m_physicItem;
    // The do-nothing handler and the player live in the item: a scene load
    // makes thousands of items, each allocation counts.
    nIItemEvent m_defaultEvent;
    nAutoPtr<nIItemEvent> m_ownedEvent;
    nIItemEvent* m_event = &m_defaultEvent; // borrowed: m_defaultEvent or m_ownedEvent
    nAutoPtr<nScriptedObject> m_scriptedObject;
    mutable nMotionPlayer m_motionPlayer;

    // The scene's bookkeeping, so membership tests cost nothing.
    nScene* m_scene = nullptr;       // the scene holding it in its items list
    int32_t m_activeIndex = -1;      // place in the active array, -1 outside
    uint8_t m_queued = 0;            // nScene::Queue bits
    bool m_leftScene = false;        // removed from a scene
    uint64_t m_addOrder = 0;         // place in the items list, by time of adding
    nList<nMItem*>::Node* m_itemsNode = nullptr; // its node in the items list
    int32_t m_skinnedIndex = -1;     // place in the scene's skinned list, -1 outside
    // The groups holding it, once per entry (kept by nGroup): a scene
    // removing the item visits these rather than every group it has.
    std::vector<nGroup*> m_groupEntries;
};
