#pragma once

#include <unordered_map>
#include <vector>

#include "core/nList.h"
#include "script/nSquirrelVM.h"

class nCObject;

// The engine's script VM: the Squirrel VM plus every native reference it
// handed out, so that dying engine objects can be invalidated and managed
// ones released when the scripts let go.
class ZedezivVM : public nSquirrelVM
{
public:
    ZedezivVM() = default;
    ~ZedezivVM() override;

    bool Open() override;
    void Close() override;
    bool PushValue(const nScriptValue& value) override;
    bool BeginCall(const char* name, nScriptObject* function, nScriptObject* thisObject) override;
    bool ExecuteBuffer(const char* text, int32_t length, nScriptObject* environment, const char* source) override;
    // Costs the object's own references, not a walk of all of them.
    int32_t InvalidateObject(const void* object) override;
    void RegisterEngineBindings() override;

    // References linked and holding a record (empty ones included).
    uint32_t GetReferenceCount() const { return m_references.GetCount(); }
    uint32_t GetPendingDeletionCount() const { return uint32_t(m_pending.size()); }

private:
    friend class nCObject;
    friend nCObject* NewLinkedRecord(HSQUIRRELVM vm);
    friend SQInteger ReleaseNativeReferenceHook(SQUserPointer record, SQInteger size);

    struct PendingRelease
    {
        void* object;
        int32_t type;
    };

    void Link(nCObject* record);
    void Unlink(nCObject* record);
    void Index(nCObject* record);
    void Unindex(nCObject* record);
    // A managed object waits for the end of the outermost script entry.
    void QueueRelease(void* object, int32_t type);
    void RunPendingReleases();
    void OnOutermostEntryDone() override;
    void ReleaseAll();
    // While Close releases a snapshot, records whose instances die are kept
    // allocated (and unlinked) so the snapshot never points at freed memory.
    bool HoldFreedRecord(nCObject* record);
    void FreeHeldRecords();

    nList<nCObject*> m_references;
    std::unordered_map<const void*, nCObject*> m_byAddress;
    std::vector<PendingRelease> m_pending;
    std::vector<nCObject*> m_heldRecords;
    bool m_closing = false;
    bool m_holdFreedRecords = false;
    bool m_runningReleases = false;
};
