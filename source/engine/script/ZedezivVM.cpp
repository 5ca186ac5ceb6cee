#include "script/ZedezivVM.h"

#include <new>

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

// Spreads addresses (aligned, close together) over the index's slots.
inline uint32_t HashAddress(const void* address, uint32_t shift)
{
    return uint32_t((uint64_t(reinterpret_cast<uintptr_t>(address)) * 0x9E3779B97F4A7C15ull) >> shift);
}

constexpr uint32_t kFirstIndexBits = 6;

} // namespace

ZedezivVM::~ZedezivVM()
{
    Close();
}

ZedezivVM* ZedezivVM::FromSquirrel(HSQUIRRELVM vm)
{
    // Only VMs this class opened may be taken for one: a plain nSquirrelVM
    // has no reference bookkeeping.
    nSquirrelVM* opener = nSquirrelVM::FromSquirrel(vm);
    if (!opener)
        return nullptr;
    for (ZedezivVM* open : s_openVMs)
    {
        if (static_cast<nSquirrelVM*>(open) == opener)
            return open;
    }
    return nullptr;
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
    // Each declaration of "CObject" hands its class to this VM (see
    // NoteReferenceClass).
    DeclareNativeClass(GetSquirrelVM(), g_cobjectClass);
    ::RegisterEngineBindings(GetSquirrelVM());
    return true;
}

void ZedezivVM::KeepReferenceClass(const HSQOBJECT& referenceClass)
{
    HSQUIRRELVM vm = GetSquirrelVM();
    HSQOBJECT kept = referenceClass;
    sq_addref(vm, &kept);
    DropReferenceClass();
    m_referenceClass = kept;
    m_hasReferenceClass = true;
}

void ZedezivVM::DropReferenceClass()
{
    if (!m_hasReferenceClass)
        return;
    m_hasReferenceClass = false;
    sq_release(GetSquirrelVM(), &m_referenceClass);
    sq_resetobject(&m_referenceClass);
}

bool ZedezivVM::PushReferenceClass(HSQUIRRELVM vm)
{
    if (!m_hasReferenceClass)
        return false;
    sq_pushobject(vm, m_referenceClass);
    return true;
}

bool ZedezivVM::PushReference(HSQUIRRELVM vm, SQInteger classIndex, void* object, int32_t type, bool managed)
{
    nCObject* record = NewRecord();
    if (!record)
        return false;
    record->Set(object, type, managed);
    if (SQ_FAILED(sq_createinstance(vm, classIndex)))
    {
        ReleaseNativeReferenceHook(record, 0);
        return false;
    }
    sq_setinstanceup(vm, -1, record);
    sq_setreleasehook(vm, -1, ReleaseNativeReferenceHook);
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

nCObject* ZedezivVM::NewRecord()
{
    if (!m_freeRecords)
    {
        std::unique_ptr<RecordMemory[]> block(new (std::nothrow) RecordMemory[kRecordsPerBlock]);
        if (!block)
            return nullptr;
        for (uint32_t i = kRecordsPerBlock; i-- > 0;)
        {
            block[i].nextFree = m_freeRecords;
            m_freeRecords = &block[i];
        }
        m_recordBlocks.push_back(std::move(block));
    }
    RecordMemory* memory = m_freeRecords;
    m_freeRecords = memory->nextFree;
    ++m_liveRecords;
    nCObject* record = new (memory->bytes) nCObject(this);
    Link(record);
    return record;
}

void ZedezivVM::FreeRecord(nCObject* record)
{
    record->~nCObject();
    RecordMemory* memory = reinterpret_cast<RecordMemory*>(record);
    memory->nextFree = m_freeRecords;
    m_freeRecords = memory;
    --m_liveRecords;
}

void ZedezivVM::FreeRecordBlocks()
{
    // A record still held would point into the blocks: they are left to it
    // (as a lost record always was) rather than freed under it.
    if (m_liveRecords != 0)
    {
        for (std::unique_ptr<RecordMemory[]>& block : m_recordBlocks)
            (void)block.release();
    }
    m_recordBlocks.clear();
    m_freeRecords = nullptr;
    m_liveRecords = 0;
}

void ZedezivVM::Link(nCObject* record)
{
    record->m_prev = m_last;
    record->m_next = nullptr;
    if (m_last)
        m_last->m_next = record;
    else
        m_first = record;
    m_last = record;
    record->m_linked = true;
    ++m_referenceCount;
    if (record->m_object)
        Index(record);
}

void ZedezivVM::Unlink(nCObject* record)
{
    if (!record->m_linked)
        return;
    if (record->m_object)
        Unindex(record);
    if (record->m_prev)
        record->m_prev->m_next = record->m_next;
    else
        m_first = record->m_next;
    if (record->m_next)
        record->m_next->m_prev = record->m_prev;
    else
        m_last = record->m_prev;
    record->m_prev = record->m_next = nullptr;
    record->m_linked = false;
    --m_referenceCount;
}

uint32_t ZedezivVM::FindSlot(const void* address) const
{
    uint32_t slot = HashAddress(address, m_indexShift);
    while (m_index[slot].address && m_index[slot].address != address)
        slot = (slot + 1) & m_indexMask;
    return slot;
}

bool ZedezivVM::GrowIndex()
{
    const uint32_t bits = m_index ? 64 - m_indexShift + 1 : kFirstIndexBits;
    const uint32_t slots = uint32_t(1) << bits;
    std::unique_ptr<IndexSlot[]> grown(new (std::nothrow) IndexSlot[slots]());
    if (!grown)
        return false;
    std::unique_ptr<IndexSlot[]> old = std::move(m_index);
    const uint32_t oldSlots = old ? m_indexMask + 1 : 0;
    m_index = std::move(grown);
    m_indexMask = slots - 1;
    m_indexShift = 64 - bits;
    for (uint32_t i = 0; i < oldSlots; ++i)
    {
        if (old[i].address)
            m_index[FindSlot(old[i].address)] = old[i];
    }
    return true;
}

void ZedezivVM::EraseSlot(uint32_t slot)
{
    // Backward shift: entries after the hole that may live in it move back,
    // so lookups never need tombstones.
    uint32_t hole = slot;
    for (uint32_t next = (hole + 1) & m_indexMask; m_index[next].address; next = (next + 1) & m_indexMask)
    {
        const uint32_t home = HashAddress(m_index[next].address, m_indexShift);
        // The entry stays when its home lies cyclically in (hole, next].
        if (((next - home) & m_indexMask) < ((next - hole) & m_indexMask))
            continue;
        m_index[hole] = m_index[next];
        hole = next;
    }
    m_index[hole] = {nullptr, nullptr};
    --m_indexUsed;
}

void ZedezivVM::Index(nCObject* record)
{
    // Half full at most keeps the probes short.
    if ((m_indexUsed + 1) * 2 > (m_index ? m_indexMask + 1 : 0) && !GrowIndex())
    {
        // Out of memory: the reference lives unindexed and is not invalidated.
        record->m_samePrev = record->m_sameNext = nullptr;
        return;
    }
    IndexSlot& slot = m_index[FindSlot(record->m_object)];
    if (!slot.address)
    {
        slot.address = record->m_object;
        ++m_indexUsed;
    }
    record->m_samePrev = nullptr;
    record->m_sameNext = slot.head;
    if (slot.head)
        slot.head->m_samePrev = record;
    slot.head = record;
}

void ZedezivVM::Unindex(nCObject* record)
{
    if (record->m_samePrev)
        record->m_samePrev->m_sameNext = record->m_sameNext;
    else if (m_index)
    {
        const uint32_t slot = FindSlot(record->m_object);
        if (m_index[slot].head == record)
        {
            if (record->m_sameNext)
                m_index[slot].head = record->m_sameNext;
            else
                EraseSlot(slot);
        }
    }
    if (record->m_sameNext)
        record->m_sameNext->m_samePrev = record->m_samePrev;
    record->m_sameNext = record->m_samePrev = nullptr;
}

int32_t ZedezivVM::InvalidateObject(const void* object)
{
    if (!object || !m_index)
        return 0;
    const uint32_t slot = FindSlot(object);
    nCObject* record = m_index[slot].head;
    if (!m_index[slot].address)
        return 0;
    EraseSlot(slot);
    int32_t count = 0;
    while (record)
    {
        nCObject* next = record->m_sameNext;
        record->m_sameNext = record->m_samePrev = nullptr;
        // Unindexed already: the unlink leaves the index alone.
        record->m_object = nullptr;
        Unlink(record);
        record->m_type = objectTypeDeleted;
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
        for (nCObject* record = m_first; record; record = record->m_next)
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
            if (record->m_linked)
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
        FreeRecord(record);
    m_heldRecords.clear();
}

void ZedezivVM::Close()
{
    if (!IsOpen())
        return;
    m_closing = true;
    ReleaseAll();
    // Pushes from here on go by name, as long as the runtime still has it.
    DropReferenceClass();
    CloseSquirrel();
    // Instances freed by the close have unlinked their records; any record
    // left belongs to no instance any more.
    while (nCObject* record = m_first)
    {
        m_first = record->m_next;
        record->m_prev = record->m_next = nullptr;
        record->m_linked = false;
    }
    m_last = nullptr;
    m_referenceCount = 0;
    m_index.reset();
    m_indexMask = m_indexShift = m_indexUsed = 0;
    FreeRecordBlocks();
    std::erase(s_openVMs, this);
    m_closing = false;
}
