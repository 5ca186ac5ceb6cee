#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Broadcaster.h"
#include "core/Time.h"
#include "core/nAutoPtr.h"
#include "core/nFrameArena.h"
#include "core/nColor.h"
#include "core/nList.h"
#include "core/nSharedList.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "scene/nIRenderableSet.h"
#include "scene/nISceneEvent.h"
#include "scene/nProbeTable.h"
#include "scene/nIUIScene.h"
#include "scene/nMItem.h"
#include "scene/nSceneNml.h"

namespace Bv {
class Clock;
}
class nAutomationSourceGroup;
class nGroup;
class nIRendererEnvironment;
class nItem;
class nMItem;
class nMetaTag;
class nRasterFont;
class nRenderer;
class nRenderData;
class nResourceFactories;
struct nMinMax;
class nIPhysicWorld;
class nPhysicWorld;
class nRenderable;
class nScene;
class nScriptedObject;
class nScriptVM;

// Sent around a scene's membership changes, to every listener of the one
// global broadcaster.
enum nSceneMessage : int32_t
{
    SceneMessageItemAdding = 1,
    SceneMessageItemAdded = 2,
    SceneMessageItemDeleting = 3,
    SceneMessageItemDeleted = 4,
    SceneMessageContentDeleting = 9,
    SceneMessageContentDeleted = 10,
    SceneMessageLoadBegin = 11,
    SceneMessageLoadEnd = 12,
};

class nSceneListener
{
public:
    virtual ~nSceneListener() = default;
    // data: the item for messages 1 to 4, null otherwise.
    virtual void OnSceneMessage(nSceneMessage message, nScene* scene, void* data) = 0;
};

namespace Bv {
namespace Messaging {
template <>
struct ListenerTraits<nSceneListener>
{
    static void Deliver(nSceneListener* listener, const nSceneMessage& message, nScene* const& scene,
                        void* const& data)
    {
        listener->OnSceneMessage(message, scene, data);
    }
};
} // namespace Messaging
} // namespace Bv

using nSceneBroadcaster = Bv::Messaging::Broadcaster<nSceneMessage, nSceneListener, nScene*, void*>;

// A 3D scene: its managed items and everything that lives and dies with them
// (groups, lights and triggers, the culling sets, the frame clock, the physics
// world, the script hooks, the environment settings and an attached 2D
// scene). Main thread only.
class nScene : public nSharedObject
{
public:
    enum Flag : uint32_t
    {
        FlagEndRequested = 0x1,
        FlagRenderless = 0x2,
    };

    // The one broadcaster every scene sends its messages through.
    static nSceneBroadcaster& GetBroadcaster();

    explicit nScene(nScriptVM* vm = nullptr);
    ~nScene() override;

    // The scene and its 2D scene run on clock; null gives each a new one.
    void SetClock(Bv::Clock* clock);
    Bv::Clock* GetClock() const { return m_clock.Get(); }
    // Deletes the content, then takes (and opens) the world.
    bool SetPhysicWorld(nPhysicWorld* world);
    nPhysicWorld* GetPhysicWorld() const { return m_physicWorld; }
    // The world's step becomes 1 / frequency; a rate that is not positive
    // and finite is refused with a line. False without a world or refused.
    bool SetPhysicFrequency(float frequency);

    // Items. AddItem makes the item active at once; bind gives it the
    // scene's scripts and body first. False (with a line) for an item that
    // already belongs to a scene.
    bool AddItem(nMItem* item, bool bind);
    void BindItem(nMItem* item);
    // Room for count more items in the lookups, before a bulk add.
    void ReserveItems(uint32_t count);
    // A bulk add's hint: asks for the name index's memory for an item of
    // that name that is to come, well before AddItem needs it.
    void PrefetchItemName(const char* name) const;
    // Removes one item now (with its events).
    bool DeleteItem(nMItem* item);
    // Queues an item for deletion at the next update; queued once.
    void QueueDeletion(nMItem* item);
    void FlushDeletionQueue();
    void SetItemActive(nMItem* item, bool active, bool withChildren);
    void FlushActivationQueues();
    // Activity without the queues and without events.
    bool SetItemActiveNow(nMItem* item, bool active);
    void SetItemStatic(bool isStatic, nMItem* item);
    void DeleteContent(bool keepScripts);
    nMItem* DuplicateItem(nMItem* source);
    // Starts the named motion on every active item that has it, fading in
    // over fade; add keeps the running sources, else they fade out. The
    // new sources join sources when given.
    void SetMotion(const char* motion, nAutomationSourceGroup* sources, float fade, bool add);
    void RecordItemLocations();

    // Lookups.
    nMItem* FindItem(nMItem* instance, const char* path);
    nMItem* FindItemByUid(int32_t uid) const;
    // The first light (type 3) or constraint (type 8) of that exact name.
    nMItem* FindLight(const char* name) const;
    nMItem* FindConstraint(const char* name) const;
    nGroup* FindGroup(const char* name) const;
    nGroup* AddGroup(nGroup* group);
    void RemoveGroup(nGroup* group);
    // Queues every member for deletion, then drops the group.
    void DeleteGroup(nGroup* group);
    uint32_t GetGroupsOf(nMItem* item, nList<nGroup*>* out) const;
    nMItem* RaytraceTriggers(const nVector& origin, const nVector& direction, float length);
    nMItem::ItemType GetItemType(nItem* part, nMItem** owner) const;
    uint32_t CountItemsOfType(nMItem::ItemType type) const;
    void RemoveRenderable(nRenderable* renderable);
    // The union of the geometry bounds of the active objects; out is left
    // alone when none has a geometry.
    void GetGeometryBounds(nMinMax* out);

    // Reads a scene file ("Scene" tag) into the scene; names the scene and
    // the result group after the path. Instance set-up names only its group,
    // so the host scene keeps its own name.
    enum class FileNaming
    {
        SceneAndGroup,
        GroupOnly,
    };
    bool LoadFromFile(const char* path, nGroup** result, uint32_t mask);
    bool LoadFromFile(const char* path, nGroup** result, uint32_t mask, FileNaming naming);

    // Preparing a loaded scene, in the order its loader calls them.
    void SetupInstances();
    void RenderSetup(nResourceFactories* factories, bool items);
    // mode 1 sets the items up without the physics world.
    void Setup(nSceneLoadMode mode);
    void Reset();
    // Publishes "g_scene" and "g_clock_fq" to vm (null: the scene's own).
    void SetScriptGlobals(nScriptVM* vm);

    // The frame protocol for the scene, and the queue filling inside it.
    void Render(nRenderer* renderer);
    void PushRenderables(nRenderer* renderer);
    // One scene's part of a frame, as the project draws each of its 3D
    // layers and the viewer its scene session: the rendering, then the
    // attached interface through quads (null: the interface's own batch),
    // the "OnRenderUIDone" event and the interface's global fade.
    void RenderFrame(nRenderer* renderer, nQuadBatch* quads);
    // The interface part of RenderFrame alone: drawing, event and fade.
    void RenderUI(nRenderer* renderer, nQuadBatch* quads);
    // fonts: (normal, heading); x and y advance as the lines are written.
    void DrawStatistics(nRenderer* renderer, nRasterFont* const* fonts, float* x, float* y);
    // The scene's answers to a renderer's environment questions, for a
    // renderer to keep beyond one render; it lives as long as the scene and
    // renderers holding it forget it when it dies.
    nIRendererEnvironment* GetRendererEnvironment();
    void ResetStatistics();
    void DumpContent();

    // The sky's renderer resources of the last render set-up (shader, layer
    // 0, layer 1, irradiance, radiance); any may be null.
    enum SkyResource
    {
        SkyShader = 0,
        SkyLayer0 = 1,
        SkyLayer1 = 2,
        SkyIrradiance = 3,
        SkyRadiance = 4,
        SkyResourceCount = 5,
    };
    nRenderData* GetSkyResource(SkyResource which) const;

    // One frame (queues, clock, matrices, triggers, physics, items, skins,
    // scripts, 2D scene).
    void Update();
    // Whether an update or an emptying of the content is under way further
    // up the stack: scripts called from inside must not start another one.
    bool IsUpdating() const { return m_updateDepth > 0; }
    bool IsEmptying() const { return m_emptyDepth > 0; }
    // The deletion queue is flushed as soon as the running update ends
    // (right away when none runs).
    void FlushDeletionQueueAfterUpdate();
    void UpdateItem(nMItem* item, float dt);
    void SyncPhysics();
    void UpdateTriggers();

    // What the item lists hold, for readers of the scene.
    const nSharedList<nMItem*>& GetItems() const { return m_items; }
    uint32_t GetItemCount() const { return m_items.GetCount(); }
    // The active items in array order; a slot reads null while a loop over
    // them runs and the item has left.
    uint32_t GetActiveCount() const { return uint32_t(m_active.size()); }
    nMItem* GetActiveItem(uint32_t index) const { return m_active[index].Get(); }
    bool IsItemActive(const nMItem* item) const;
    bool IsQueuedForDeletion(const nMItem* item) const;
    bool IsQueuedForActivation(const nMItem* item) const;
    bool IsQueuedForDeactivation(const nMItem* item) const;
    const nSharedList<nGroup*>& GetGroups() const { return m_groups; }
    const nList<nMItem*>& GetLights() const { return m_lights; }
    const nList<nMItem*>& GetTriggers() const { return m_triggers; }
    nIRenderableSet* GetDynamicCulling() const { return m_dynamicCulling.Get(); }
    nIRenderableSet* GetStaticCulling() const { return m_staticCulling.Get(); }

    nScriptVM* GetScriptVM() const { return m_vm.Get(); }
    // Never null: do-nothing hooks until some are installed.
    nISceneEvent* GetEvent() const { return m_event.Get(); }
    // Takes ownership; null puts the do-nothing hooks back.
    void SetEvent(nISceneEvent* event) { m_event = event ? event : new nISceneEvent; }
    nScriptedObject* GetScriptedObject() const { return m_scriptedObject.Get(); }
    nIUIScene* GetUIScene() const { return m_uiScene.Get(); }
    nItem* GetCurrentCamera() const { return m_currentCamera; }
    void SetCurrentCamera(nItem* camera) { m_currentCamera = camera; }

    const nString& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags |= flags; }
    void ClearFlags(uint32_t flags) { m_flags &= ~flags; }
    int32_t GetUidCounter() const { return m_uidCounter; }
    // For readers restoring a counter and for tests of the wrap.
    void SetUidCounter(int32_t counter) { m_uidCounter = counter; }

    const Bv::Time& GetEvaluateTotal() const { return m_evaluateTotal; }
    const Bv::Time& GetItemEvaluationTotal() const { return m_itemEvaluationTotal; }
    Bv::Time& GetRenderMark() { return m_renderMark; }
    Bv::Time& GetRenderTotal() { return m_renderTotal; }

    // Environment settings.
    nColor backgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
    nColor ambientColor{0.0f, 0.0f, 0.0f, 1.0f};
    float ambientIntensity = 1.0f;
    float targetExposure = 0.25f;
    float timeOfDay = 0.5f;
    nString skyShader;
    nString skyLayers[2];
    nString irradianceMap;
    nString radianceMap;
    float fogNear = 0.0f;
    float fogFar = 0.0f;
    nColor fogColor{0.0f, 0.0f, 0.0f, 1.0f};

private:
    friend class ActiveLoop;
    friend class nMItem;
    friend class nScenePhysicsCallback;

    enum Queue : uint8_t
    {
        QueuedDeletion = 0x1,
        QueuedActivation = 0x2,
        QueuedDeactivation = 0x4,
        QueuedRemoving = 0x8,
    };
    enum class Removal
    {
        WithEvents,
        // Items added by OnDelete handlers while the content goes: no events,
        // so no handler can add more.
        Quiet,
    };

    // Holds the active array still while loops and batches run: leavers
    // only empty their slot, and the outermost end compacts the array and
    // drops the leavers' references.
    class ActiveLoop
    {
    public:
        explicit ActiveLoop(nScene& scene) : m_scene(scene) { ++scene.m_loopDepth; }
        ~ActiveLoop();
        ActiveLoop(const ActiveLoop&) = delete;
        ActiveLoop& operator=(const ActiveLoop&) = delete;

    private:
        nScene& m_scene;
    };

    void RemoveItem(nMItem* item, Removal removal);
    // The members that have had a skin: a leaving bone is cleared from
    // these only, not looked for in every item.
    void NoteSkinned(nMItem* item);
    void ForgetSkinned(nMItem* item);
    int32_t NextUid();
    void AppendActive(nMItem* item);
    void RemoveActive(nMItem* item);
    void CompactActive();
    void IndexItem(nMItem* item);
    void UnindexItem(nMItem* item);
    void ApplyActivity(nMItem* item, bool active);
    void Send(nSceneMessage message, void* data);
    // Drops every queue entry (the membership bits are cleared).
    void ClearQueues();
    void StepPhysics(float dt);
    void RaiseTriggerExits(nMItem* item);
    // The body's parts of binding, removal and (de)activation.
    void BindBody(nMItem* item);
    void ReleaseBody(nMItem* item);
    static void SetBodyActive(nMItem* item, bool active);
    // The physics callback: bodies in line before a sub-step, collisions
    // after it.
    void OnPhysicStep(float step, bool before);

    // The trigger test's buffers, kept from frame to frame.
    struct TriggerScan
    {
        std::vector<nSharedPtr<nMItem>> triggers; // held while the test runs: a handler may delete one
        std::vector<nVector> positions; // the detected items' world positions
        std::vector<nItem*> parts; // borrowed: the triggers' item parts
        std::vector<uint32_t> slots; // their places in m_active
        std::vector<nItem*> gone; // borrowed: parts that left, compared only
    };
    void ScanDetected(TriggerScan& scan);
    bool TestTrigger(TriggerScan& scan, nMItem* owner, bool scanned);

    void ReleaseSkyResources();
    // Loads the templates of the given instances, and of the instances
    // their templates bring, one level deeper each time.
    void SetupInstancesOf(const std::vector<nMItem*>& instances);
    void UpdateFrame();
    void DeleteContentNow(bool keepScripts);

    int32_t m_uidCounter = 0;
    nSharedPtr<nRenderData> m_sky[SkyResourceCount];
    nSharedPtr<Bv::Clock> m_clock;
    // Queue entries hold a reference; an entry counts only while the item's
    // matching bit is set, so leaving a queue costs nothing.
    std::vector<nSharedPtr<nMItem>> m_activationQueue;
    std::vector<nSharedPtr<nMItem>> m_deactivationQueue;
    nSharedList<nMItem*> m_items;
    std::vector<nSharedPtr<nMItem>> m_deletionQueue;
    // Each filled slot holds its item. Items leaving while loops run are
    // held until the outermost loop ends, so the loops need no reference of
    // their own on the item they call.
    std::vector<nSharedPtr<nMItem>> m_active;
    // The item parts of the active items, slot for slot (null for an empty
    // slot or an item without a part): the matrix pass reads the parts
    // without touching the items.
    std::vector<nItem*> m_activeParts;
    std::vector<nSharedPtr<nMItem>> m_releaseAfterLoop; // the active slots' holds, dropped after the loops
    std::vector<nMItem*> m_skinned; // not retained: the items list holds them
    std::vector<nMItem*> m_skinOrder; // the update's active skinned, in array order
    nSharedList<nGroup*> m_groups;
    // How many times each group is in m_groups, for removals to ask.
    std::unordered_map<const nGroup*, uint32_t> m_groupListings;
    nList<nMItem*> m_lights;   // not retained: the items list holds them
    nList<nMItem*> m_triggers; // not retained
    TriggerScan m_triggerScan;
    nString m_name;
    uint32_t m_flags = 0;
    nAutoPtr<nIUIScene> m_uiScene;
    nAutoPtr<nIRendererEnvironment> m_environment; // made on first request
    nItem* m_currentCamera = nullptr; // not retained: a member's item part

    Bv::Time m_evaluateMark;
    Bv::Time m_evaluateTotal;
    Bv::Time m_renderMark;
    Bv::Time m_renderTotal;
    // Per-frame scratch of PushRenderables, reset at its start.
    nFrameArena m_frameArena{4096};
    Bv::Time m_itemEvaluationMark;
    Bv::Time m_itemEvaluationTotal;

    nAutoPtr<nIRenderableSet> m_dynamicCulling;
    nAutoPtr<nIRenderableSet> m_staticCulling;

    nSharedPtr<nScriptVM> m_vm;
    nAutoPtr<nISceneEvent> m_event;
    nAutoPtr<nScriptedObject> m_scriptedObject;
    nAutoPtr<nPhysicWorld> m_physicWorld;
    nAutoPtr<nIPhysicWorld> m_physicsCallback;

    // Lookups by uid and by name; the first item (in list order) is kept.
    // Flat tables: no allocation per item, and a name entry reads the name
    // from its first item instead of holding a copy (renames re-index).
    struct UidSlot
    {
        nMItem* item = nullptr; // borrowed: one of the scene's items
        int32_t uid = 0;
        bool IsEmpty() const { return item == nullptr; }
        uint64_t Hash() const { return HashOf(uid); }
        // Doubled: the counter's uids take every other slot, side by side,
        // so a lookup run stays in cache and an erase finds a free slot
        // next to it instead of walking one long run.
        static uint64_t HashOf(int32_t uid) { return uint64_t(uint32_t(uid)) * 2; }
    };
    nProbeTable<UidSlot> m_byUid;
    // The slot points at its first item's name text, so a lookup compares
    // without reaching into the item: the texts sit together in the strings'
    // pool, the items do not. The pointer follows the first item.
    struct NameSlot
    {
        nMItem* first = nullptr;    // borrowed: one of the scene's items
        const char* text = nullptr; // borrowed: first's name text
        uint64_t hash = 0;
        uint32_t length = 0;
        uint32_t count = 0;
        bool IsEmpty() const { return first == nullptr; }
        uint64_t Hash() const { return hash; }
    };
    nProbeTable<NameSlot> m_byName;
    NameSlot* FindName(const char* text, size_t length);
    static void SetFirstOfName(NameSlot& slot, nMItem* item);

    uint64_t m_addCounter = 0;
    int32_t m_loopDepth = 0;
    int32_t m_updateDepth = 0;
    int32_t m_emptyDepth = 0;
    bool m_flushAfterUpdate = false;
    bool m_activeHoles = false;
    bool m_inPhysicsStep = false;
    bool m_flushAfterStep = false;
    bool m_deleteContentAfterStep = false;
    bool m_keepScriptsAfterStep = true;
};
