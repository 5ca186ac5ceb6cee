#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/nWatchedObject.h"
#include "script/EngineBindings.h"
#include "script/HttpHandler.h"
#include "script/HttpRequestQueue.h"
#include "script/base/nIScriptBinding.h"
#include "script/nCObject.h"
#include "script/nSquirrelVM.h"
#include "video/nPluginManager.h"

class NativeRegistrationObserver;

// The engine's script VM: the Squirrel VM plus every native reference it
// handed out, so that dying engine objects can be invalidated and managed
// ones released when the scripts let go.
class ZedezivVM : public nSquirrelVM
{
public:
    ZedezivVM() = default;
    // A VM that opens carrying the API (see Open).
    explicit ZedezivVM(const nScriptApi& api) : m_api(api) {}
    ~ZedezivVM() override;

    // Opens with the script API last given (none: the bare runtime).
    bool Open() override;
    // Opens carrying the API: its families register at open and again at
    // each RegisterEngineBindings, and the hooks of the kinds they bring
    // (deleters, describers) serve this VM's references. The API's arrays
    // outlive the VM.
    bool Open(const nScriptApi& api);
    void Close() override;
    bool PushValue(const nScriptValue& value) override;
    bool BeginCall(const char* name, nScriptObject* function, nScriptObject* thisObject) override;
    bool ExecuteBuffer(const char* text, int32_t length, nScriptObject* environment, const char* source) override;
    // Costs the object's own references, not a walk of all of them (plus,
    // once each, indexing the references pushed since the last call).
    int32_t InvalidateObject(const void* object) override;
    void RegisterEngineBindings() override;

    // A script-binding plug-in this VM loaded: its record and the interface
    // it registered through, both deleted with the VM (the library stays).
    using BindingPlugin = nPluginManager<nIScriptBinding>::Plugin;
    void AddBindingPlugin(std::unique_ptr<BindingPlugin> record, std::unique_ptr<nIScriptBinding> binding);
    uint32_t GetBindingPluginCount() const { return uint32_t(m_plugins.size()); }

    // The HTTP requests of this VM and the handler that reports them to its
    // scripts; replacing them deletes the old ones (the queue first: it
    // waits for its worker). Both go when the VM closes.
    void SetHttp(std::unique_ptr<HttpRequestQueue> queue, std::unique_ptr<Bv::Http::Handler> handler);
    HttpRequestQueue* GetHttpQueue() const { return m_httpQueue.get(); }

    // What this VM's API brings for a kind: how a managed reference's object
    // is deleted, how the debugger describes it; null when no family does.
    nManagedDeleter GetDeleter(int32_t type) const
    {
        return type >= 0 && type < objectTypeCount ? m_kinds[type].deleter : nullptr;
    }
    nObjectDescriber GetDescriber(int32_t type) const
    {
        return type >= 0 && type < objectTypeCount ? m_kinds[type].describer : nullptr;
    }

    // Shown every registration into this VM (the next Open's included);
    // null stops it. Borrowed: the caller keeps it alive while it is set.
    void SetRegistrationObserver(NativeRegistrationObserver* observer) { m_observer = observer; }
    NativeRegistrationObserver* GetRegistrationObserver() const { return m_observer; }

    // References linked and holding a record (empty ones included).
    uint32_t GetReferenceCount() const { return m_referenceCount; }
    uint32_t GetPendingDeletionCount() const { return uint32_t(m_pending.size()); }

    bool IsEngineVM() const override { return true; }
    // The open engine VM that opened this Squirrel VM or one of its threads;
    // null for any other (a plain nSquirrelVM's, one opened elsewhere).
    static ZedezivVM* FromSquirrel(HSQUIRRELVM vm);

private:
    friend class nCObject;
    friend nCObject* NewLinkedRecord(HSQUIRRELVM vm);
    friend SQInteger ReleaseNativeReferenceHook(SQUserPointer record, SQInteger size);
    friend void NoteReferenceClass(HSQUIRRELVM vm, SQInteger index);
    friend bool PushNativeReference(HSQUIRRELVM vm, void* object, int32_t type, bool managed);
    friend class NativeReferenceArray;

    struct PendingRelease
    {
        void* object; // held as the record held it, until released
        int32_t type;
    };

    // One address's chain of records in the index (open addressing, linear
    // probing); a null address marks a free slot, a null head a vacant one.
    struct IndexSlot
    {
        const void* address; // an object's address, for lookup only
        nCObject* head;      // borrowed: a record of the creation-order list
    };
    // Records are carved from blocks the VM keeps; a freed record's memory
    // holds the next free one.
    union RecordMemory
    {
        RecordMemory* nextFree;
        alignas(nCObject) unsigned char bytes[sizeof(nCObject)];
    };
    static constexpr uint32_t kRecordsPerBlock = 256;

    // A linked record from the pool; null when out of memory.
    nCObject* NewRecord();
    bool AddRecordBlock();
    void FreeRecord(nCObject* record);
    void FreeRecordBlocks();
    void Link(nCObject* record);
    void Unlink(nCObject* record);
    void Index(nCObject* record);
    void Unindex(nCObject* record);
    // Indexes the references pushed unindexed since the last call: those
    // from m_firstUnindexed to the end of the creation-order list.
    void IndexPending();
    // The slot holding the address, or the free slot where it would go.
    uint32_t FindSlot(const void* address) const;
    bool RebuildIndex();
    uint32_t GetIndexSlots() const { return m_index ? m_indexMask + 1 : 0; }
    // Pushes the "CObject" class kept since Open; false (nothing pushed)
    // when none is kept.
    bool PushReferenceClass(HSQUIRRELVM vm);
    // Pushes a new reference made from the class at classIndex; false and
    // nothing pushed when out of memory.
    bool PushReference(HSQUIRRELVM vm, SQInteger classIndex, void* object, int32_t type, bool managed);
    void KeepReferenceClass(const HSQOBJECT& referenceClass);
    // The hooks of the kinds the API's families bring; a later family's
    // row replaces an earlier one's.
    void PickUpKinds();
    void DropReferenceClass();
    // A managed object waits for the end of the outermost script entry.
    void QueueRelease(void* object, int32_t type);
    void RunPendingReleases();
    void OnOutermostEntryDone() override;
    void ReleaseAll();
    // While Close releases a snapshot, records whose instances die are kept
    // allocated (and unlinked) so the snapshot never points at freed memory.
    bool HoldFreedRecord(nCObject* record);
    // The release hook's work for a record of this VM: released, unlinked,
    // then freed or held.
    void ReleaseRecord(nCObject* record);
    void FreeHeldRecords();

    // Invalidates the references of every marked object that dies while
    // this VM is open: any open VM may hold one.
    static void HearDeath(void* vm, const void* address);

    nScriptApi m_api;
    nDeathSubscription m_deaths; // from Open to the end of Close
    nKindHooks m_kinds[objectTypeCount] = {};
    NativeRegistrationObserver* m_observer = nullptr; // borrowed, see SetRegistrationObserver
    // Creation order: Close releases the oldest first. The records live in
    // m_recordBlocks; these links own nothing.
    nCObject* m_first = nullptr;
    nCObject* m_last = nullptr;
    // Where the creation-order list's unindexed tail begins; null when every
    // reference holding an object is indexed.
    nCObject* m_firstUnindexed = nullptr;
    uint32_t m_referenceCount = 0;
    std::unique_ptr<IndexSlot[]> m_index;
    uint32_t m_indexMask = 0;  // slots - 1, slots a power of two
    uint32_t m_indexShift = 0; // 64 - log2(slots)
    uint32_t m_indexUsed = 0;  // slots with an address, vacant ones included
    std::vector<std::unique_ptr<RecordMemory[]>> m_recordBlocks;
    RecordMemory* m_freeRecords = nullptr; // borrowed: free memory in m_recordBlocks
    uint32_t m_liveRecords = 0;
    // "CObject", held (one count) from Open to Close.
    HSQOBJECT m_referenceClass{};
    bool m_hasReferenceClass = false;
    std::vector<PendingRelease> m_pending;
    std::vector<nCObject*> m_heldRecords; // records freed by the runtime, returned by FreeHeldRecords
    struct LoadedPlugin
    {
        std::unique_ptr<BindingPlugin> record;
        std::unique_ptr<nIScriptBinding> binding;
    };
    std::vector<LoadedPlugin> m_plugins;
    std::unique_ptr<HttpRequestQueue> m_httpQueue;
    std::unique_ptr<Bv::Http::Handler> m_httpHandler;
    bool m_closing = false;
    bool m_holdFreedRecords = false;
    bool m_runningReleases = false;
};
