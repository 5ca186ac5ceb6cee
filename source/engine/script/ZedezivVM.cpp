#include "script/ZedezivVM.h"

#include "core/Log.h"
#include "core/nSharedObject.h"
#include "core/nWatchedObject.h"
#include "script/EngineBindings.h"
#include "script/NativeBinding.h"
#include "script/nCObject.h"
#include "script/base/ObjectType.h"

using Bv::Log;

namespace {

// Open VMs, main thread only: a dying object's references may sit in any.
std::vector<ZedezivVM*> s_openVMs;

void InvalidateInOpenVMs(const void* address)
{
    for (ZedezivVM* vm : s_openVMs)
        vm->InvalidateObject(address);
}

} // namespace

ZedezivVM::~ZedezivVM()
{
    Close();
}

bool ZedezivVM::Open()
{
    if (IsOpen())
        return true;
    if (!nSquirrelVM::Open())
        return false;
    m_closing = false;
    s_openVMs.push_back(this);
    InstallDeathListener(InvalidateInOpenVMs);
    RegisterObjectTypeConstants(GetSquirrelVM());
    DeclareNativeClass(GetSquirrelVM(), g_cobjectClass);
    ::RegisterEngineBindings(GetSquirrelVM());
    return true;
}

void ZedezivVM::RegisterEngineBindings()
{
    if (IsOpen())
        ::RegisterEngineBindings(GetSquirrelVM());
}

bool ZedezivVM::BeginCall(const char* name, nScriptObject* function, nScriptObject* thisObject)
{
    // Destructors run while closing may try to call scripts.
    if (m_closing)
        return false;
    if (GetEntryDepth() == 0 && !m_runningReleases)
        RunPendingReleases();
    return nSquirrelVM::BeginCall(name, function, thisObject);
}

bool ZedezivVM::ExecuteBuffer(const char* text, int32_t length, nScriptObject* environment, const char* source)
{
    if (GetEntryDepth() == 0 && !m_runningReleases)
        RunPendingReleases();
    return nSquirrelVM::ExecuteBuffer(text, length, environment, source);
}

bool ZedezivVM::PushValue(const nScriptValue& value)
{
    if (value.GetKind() == nScriptValue::KindUserPointer)
        return IsOpen() && PushNativeReference(GetSquirrelVM(), value.GetUserPointer(), value.GetTypeId(), false);
    return nSquirrelVM::PushValue(value);
}

void ZedezivVM::Link(nCObject* record)
{
    record->m_node = m_references.InsertAfter(record, m_references.GetTail());
    if (record->m_object)
        Index(record);
}

void ZedezivVM::Unlink(nCObject* record)
{
    if (!record->m_node)
        return;
    if (record->m_object)
        Unindex(record);
    m_references.RemoveNode(record->m_node);
    record->m_node = nullptr;
}

void ZedezivVM::Index(nCObject* record)
{
    nCObject*& head = m_byAddress[record->m_object];
    record->m_samePrev = nullptr;
    record->m_sameNext = head;
    if (head)
        head->m_samePrev = record;
    head = record;
}

void ZedezivVM::Unindex(nCObject* record)
{
    if (record->m_samePrev)
        record->m_samePrev->m_sameNext = record->m_sameNext;
    else
    {
        auto found = m_byAddress.find(record->m_object);
        if (found != m_byAddress.end() && found->second == record)
        {
            if (record->m_sameNext)
                found->second = record->m_sameNext;
            else
                m_byAddress.erase(found);
        }
    }
    if (record->m_sameNext)
        record->m_sameNext->m_samePrev = record->m_samePrev;
    record->m_sameNext = record->m_samePrev = nullptr;
}

int32_t ZedezivVM::InvalidateObject(const void* object)
{
    if (!object)
        return 0;
    auto found = m_byAddress.find(object);
    if (found == m_byAddress.end())
        return 0;
    nCObject* record = found->second;
    m_byAddress.erase(found);
    int32_t count = 0;
    while (record)
    {
        nCObject* next = record->m_sameNext;
        record->m_sameNext = record->m_samePrev = nullptr;
        m_references.RemoveNode(record->m_node);
        record->m_node = nullptr;
        record->m_type = objectTypeDeleted;
        record->m_object = nullptr;
        ++count;
        record = next;
    }
    return count;
}

void ZedezivVM::QueueRelease(void* object, int32_t type)
{
    // Only queued: this runs inside the runtime's release hook.
    m_pending.push_back({object, type});
}

void ZedezivVM::OnOutermostEntryDone()
{
    if (!m_runningReleases)
        RunPendingReleases();
}

void ZedezivVM::RunPendingReleases()
{
    // A deletion may run scripts that drop further references: keep going
    // until the queue stays empty.
    m_runningReleases = true;
    while (!m_pending.empty())
    {
        const PendingRelease release = m_pending.back();
        m_pending.pop_back();
        if (GetManagedLifetime(release.type) == nManagedLifetime::Counted)
            static_cast<nSharedObject*>(release.object)->Release();
        else if (nManagedDeleter deleter = GetManagedDeleter(release.type))
            deleter(release.object);
        else
            Bv::Log::Out() << "[!] Type " << ObjectTypeName(release.type) << " should not be managed by the VM.\n";
    }
    m_runningReleases = false;
}

void ZedezivVM::ReleaseAll()
{
    // Releasing may delete objects whose destructors add references (a
    // scene publishing "g_scene") or drop others: release a snapshot, then
    // look again until nothing holds an object.
    std::vector<nCObject*> snapshot;
    for (;;)
    {
        snapshot.clear();
        for (nCObject* record : m_references)
        {
            if (record->m_object)
                snapshot.push_back(record);
        }
        if (snapshot.empty() && m_pending.empty())
            return;
        m_holdFreedRecords = true;
        for (nCObject* record : snapshot)
        {
            // An earlier release may have unlinked it (its instance died):
            // such records are kept allocated until the round ends.
            if (record->m_node)
                record->Release();
        }
        m_holdFreedRecords = false;
        FreeHeldRecords();
        RunPendingReleases();
    }
}

bool ZedezivVM::HoldFreedRecord(nCObject* record)
{
    if (!m_holdFreedRecords)
        return false;
    m_heldRecords.push_back(record);
    return true;
}

void ZedezivVM::FreeHeldRecords()
{
    for (nCObject* record : m_heldRecords)
        delete record;
    m_heldRecords.clear();
}

void ZedezivVM::Close()
{
    if (!IsOpen())
        return;
    m_closing = true;
    ReleaseAll();
    CloseSquirrel();
    // Instances freed by the close have unlinked their records; any record
    // left belongs to no instance any more.
    while (nList<nCObject*>::Node* node = m_references.GetHead())
    {
        nCObject* record = node->GetValue();
        m_references.RemoveNode(node);
        record->m_node = nullptr;
    }
    m_byAddress.clear();
    std::erase(s_openVMs, this);
    m_closing = false;
}
