#include "script/nCObject.h"

#include <cstdio>
#include <new>

#include "core/Log.h"
#include "core/nSharedObject.h"
#include "core/nWatchedObject.h"
#include "script/NativeBinding.h"
#include "script/ZedezivVM.h"
#include "script/base/ObjectType.h"

using Bv::Log;

namespace {

SQInteger CObjectTypeof(HSQUIRRELVM vm)
{
    sq_pushstring(vm, "CObject", -1);
    return 1;
}

// A record goes only to a "CObject" (or an instance of a class derived
// from it, which every reader takes as one) that holds none yet: the
// constructor reached through "call" on another class's instance would
// replace that instance's own payload and release hook, and on a reference
// already made would lose the record it holds.
SQInteger CObjectConstructor(HSQUIRRELVM vm)
{
    SQUserPointer held = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, 1, &held, NativeClassTag(g_cobjectClass))))
        return sq_throwerror(vm, "CObject constructor called on a value that is not a CObject");
    if (held)
        return sq_throwerror(vm, "CObject constructor called on a reference already made");
    nCObject* record = NewLinkedRecord(vm);
    if (!record)
        return sq_throwerror(vm, "Internal failure");
    if (SQ_FAILED(sq_setinstanceup(vm, 1, record)))
    {
        ReleaseNativeReferenceHook(record, 0);
        return SQ_ERROR;
    }
    sq_setreleasehook(vm, 1, ReleaseNativeReferenceHook);
    return 0;
}

// The record of the "CObject" at index, or null with the VM's last error set.
nCObject* RecordAt(HSQUIRRELVM vm, SQInteger index)
{
    SQUserPointer record = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, index, &record, const_cast<NativeClassDescriptor*>(&g_cobjectClass))))
    {
        sq_throwerror(vm, "Invalid instance type");
        return nullptr;
    }
    if (!record)
        sq_throwerror(vm, "Internal failure");
    return static_cast<nCObject*>(record);
}

SQInteger CObjectCompare(HSQUIRRELVM vm)
{
    nCObject* self = RecordAt(vm, 1);
    nCObject* other = self ? RecordAt(vm, 2) : nullptr;
    if (!other)
        return SQ_ERROR;
    sq_pushbool(vm, self->GetObject() == other->GetObject() ? SQTrue : SQFalse);
    return 1;
}

SQInteger CObjectIsValid(HSQUIRRELVM vm)
{
    nCObject* self = RecordAt(vm, 1);
    if (!self)
        return SQ_ERROR;
    sq_pushbool(vm, self->GetObject() ? SQTrue : SQFalse);
    return 1;
}

SQInteger CObjectIsNull(HSQUIRRELVM vm)
{
    nCObject* self = RecordAt(vm, 1);
    if (!self)
        return SQ_ERROR;
    sq_pushbool(vm, self->GetObject() ? SQFalse : SQTrue);
    return 1;
}

SQInteger CObjectType(HSQUIRRELVM vm)
{
    nCObject* self = RecordAt(vm, 1);
    if (!self)
        return SQ_ERROR;
    sq_pushinteger(vm, self->GetType());
    return 1;
}

const NativeMethod kCObjectMethods[] = {
    {"_SCypeof", CObjectTypeof, 1, nullptr},
    {"constructor", CObjectConstructor, -1, "."},
    {"_cmp", CObjectCompare, 2, ".xx"},
    {"isValid", CObjectIsValid, 1, "."},
    {"isNull", CObjectIsNull, 1, "."},
    {"type", CObjectType, 1, "."},
    {nullptr, nullptr, 0, nullptr},
};

// Spreads addresses (aligned, close together) over the index's slots.
inline uint32_t HashAddress(const void* address, uint32_t shift)
{
    return uint32_t((uint64_t(reinterpret_cast<uintptr_t>(address)) * 0x9E3779B97F4A7C15ull) >> shift);
}

constexpr uint32_t kFirstIndexBits = 6;

} // namespace

const NativeClassDescriptor g_cobjectClass = {"CObject", nullptr, kCObjectMethods};

bool IsCountedType(int32_t type)
{
    return ReferenceDeath(type) == nReferenceDeath::Counted;
}

void nCObject::Set(void* object, int32_t type, bool managed)
{
    if (m_object)
        Release();
    m_type = type;
    m_object = object;
    m_managed = managed;
    if (!object)
        return;
    Hold();
    if (m_linked)
        m_owner->Index(this);
}

inline void nCObject::Hold()
{
    switch (ReferenceDeath(m_type))
    {
    case nReferenceDeath::Counted: static_cast<nSharedObject*>(m_object)->AddRef(); break;
    case nReferenceDeath::SharedDeath: static_cast<nSharedObject*>(m_object)->MarkWatched(); break;
    case nReferenceDeath::WatchedDeath: static_cast<nWatchedObject*>(m_object)->MarkWatched(); break;
    default: break;
    }
    if (m_managed && GetManagedLifetime(m_type) == nManagedLifetime::Counted)
        static_cast<nSharedObject*>(m_object)->AddRef();
}

void nCObject::Release()
{
    if (!m_object)
        return;
    if (m_indexed)
        m_owner->Unindex(this);
    void* object = m_object;
    m_object = nullptr;
    if (IsCountedType(m_type))
        static_cast<nSharedObject*>(object)->Release();
    if (!m_managed)
        return;
    if (GetManagedLifetime(m_type) == nManagedLifetime::NotManaged)
    {
        Bv::Log::Error() << "Type " << ObjectTypeName(m_type) << " should not be managed by the VM.\n";
        return;
    }
    // Deleting a scene runs its scripts: never inside the runtime's release
    // hook, so the owner does it when the outermost script entry returns.
    if (m_owner)
        m_owner->QueueRelease(object, m_type);
}

// The VM's store of records (pool, creation-order list, index by address)
// lives beside the records: pushing and releasing a reference then compile
// into one piece of code each, which the lists of references returned by
// natives pay for once per element.

bool ZedezivVM::AddRecordBlock()
{
    std::unique_ptr<RecordMemory[]> block(new (std::nothrow) RecordMemory[kRecordsPerBlock]);
    if (!block)
        return false;
    for (uint32_t i = kRecordsPerBlock; i-- > 0;)
    {
        block[i].nextFree = m_freeRecords;
        m_freeRecords = &block[i];
    }
    m_recordBlocks.push_back(std::move(block));
    return true;
}

inline nCObject* ZedezivVM::NewRecord()
{
    if (!m_freeRecords && !AddRecordBlock())
        return nullptr;
    RecordMemory* memory = m_freeRecords;
    m_freeRecords = memory->nextFree;
    ++m_liveRecords;
    nCObject* record = new (memory->bytes) nCObject(this);
    Link(record);
    return record;
}

inline void ZedezivVM::FreeRecord(nCObject* record)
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

inline void ZedezivVM::Link(nCObject* record)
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

inline void ZedezivVM::Unlink(nCObject* record)
{
    if (!record->m_linked)
        return;
    if (record->m_indexed)
        Unindex(record);
    if (record == m_firstUnindexed)
        m_firstUnindexed = record->m_next;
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

inline uint32_t ZedezivVM::FindSlot(const void* address) const
{
    uint32_t slot = HashAddress(address, m_indexShift);
    while (m_index[slot].address && m_index[slot].address != address)
        slot = (slot + 1) & m_indexMask;
    return slot;
}

bool ZedezivVM::RebuildIndex()
{
    // Vacant slots go; the table is sized for the live addresses to fill
    // half of it at most, so rebuilds stay rarer than insertions.
    uint32_t live = 0;
    for (uint32_t i = 0, slots = GetIndexSlots(); i < slots; ++i)
        live += m_index[i].head ? 1 : 0;
    uint32_t bits = kFirstIndexBits;
    while ((live + 1) * 2 > (uint32_t(1) << bits))
        ++bits;
    const uint32_t slots = uint32_t(1) << bits;
    std::unique_ptr<IndexSlot[]> rebuilt(new (std::nothrow) IndexSlot[slots]());
    if (!rebuilt)
        return false;
    std::unique_ptr<IndexSlot[]> old = std::move(m_index);
    const uint32_t oldSlots = old ? m_indexMask + 1 : 0;
    m_index = std::move(rebuilt);
    m_indexMask = slots - 1;
    m_indexShift = 64 - bits;
    m_indexUsed = live;
    for (uint32_t i = 0; i < oldSlots; ++i)
    {
        if (!old[i].head)
            continue;
        const uint32_t slot = FindSlot(old[i].address);
        m_index[slot] = old[i];
        old[i].head->m_slot = slot;
    }
    return true;
}

inline void ZedezivVM::Index(nCObject* record)
{
    // Three quarters full at most (vacant slots included) keeps the probes
    // short.
    if ((m_indexUsed + 1) * 4 > GetIndexSlots() * 3 && !RebuildIndex())
    {
        // Out of memory: the reference lives unindexed and is not invalidated.
        record->m_samePrev = record->m_sameNext = nullptr;
        record->m_slot = nCObject::kNoSlot;
        record->m_indexed = false;
        return;
    }
    const uint32_t found = FindSlot(record->m_object);
    IndexSlot& slot = m_index[found];
    if (!slot.address)
    {
        slot.address = record->m_object;
        ++m_indexUsed;
    }
    record->m_samePrev = nullptr;
    record->m_sameNext = slot.head;
    record->m_slot = found;
    record->m_indexed = true;
    if (slot.head)
        slot.head->m_samePrev = record;
    slot.head = record;
}

inline void ZedezivVM::Unindex(nCObject* record)
{
    if (record->m_samePrev)
        record->m_samePrev->m_sameNext = record->m_sameNext;
    else if (record->m_slot <= m_indexMask && m_index && m_index[record->m_slot].head == record)
    {
        // The head knows its slot. The last record of an address leaves the
        // slot vacant: the same address (an object listed again) takes it
        // back without a search for a free slot, and a rebuild clears the
        // others.
        m_index[record->m_slot].head = record->m_sameNext;
        if (record->m_sameNext)
            record->m_sameNext->m_slot = record->m_slot;
    }
    if (record->m_sameNext)
        record->m_sameNext->m_samePrev = record->m_samePrev;
    record->m_sameNext = record->m_samePrev = nullptr;
    record->m_indexed = false;
}

void ZedezivVM::IndexPending()
{
    for (nCObject* record = m_firstUnindexed; record; record = record->m_next)
    {
        if (record->m_object && !record->m_indexed)
            Index(record);
    }
    m_firstUnindexed = nullptr;
}

inline bool ZedezivVM::PushReference(HSQUIRRELVM vm, SQInteger classIndex, void* object, int32_t type, bool managed)
{
    nCObject* record = NewRecord();
    if (!record)
        return false;
    // A fresh record holds nothing to release first.
    record->m_type = type;
    record->m_object = object;
    record->m_managed = managed;
    if (object)
    {
        // Indexed when an object dies (see IndexPending): most references
        // of a returned list are gone before then and never pay for it.
        record->Hold();
        if (!m_firstUnindexed)
            m_firstUnindexed = record;
    }
    if (SQ_FAILED(sq_createinstance(vm, classIndex)))
    {
        ReleaseNativeReferenceHook(record, 0);
        return false;
    }
    sq_setinstanceup(vm, -1, record);
    sq_setreleasehook(vm, -1, ReleaseNativeReferenceHook);
    return true;
}

bool ZedezivVM::HoldFreedRecord(nCObject* record)
{
    if (!m_holdFreedRecords)
        return false;
    m_heldRecords.push_back(record);
    return true;
}

inline void ZedezivVM::ReleaseRecord(nCObject* record)
{
    // The common reference (unmanaged, of a kind that holds no count) only
    // leaves the index.
    if (record->m_object)
    {
        if (record->m_managed || IsCountedType(record->m_type))
            record->Release();
        else
        {
            if (record->m_indexed)
                Unindex(record);
            record->m_object = nullptr;
        }
    }
    Unlink(record);
    if (!HoldFreedRecord(record))
        FreeRecord(record);
}

int32_t ZedezivVM::InvalidateObject(const void* object)
{
    if (!object)
        return 0;
    IndexPending();
    if (!m_index)
        return 0;
    IndexSlot& slot = m_index[FindSlot(object)];
    nCObject* record = slot.head;
    slot.head = nullptr;
    int32_t count = 0;
    while (record)
    {
        nCObject* next = record->m_sameNext;
        record->m_sameNext = record->m_samePrev = nullptr;
        // Unindexed already: the unlink leaves the index alone.
        record->m_indexed = false;
        record->m_object = nullptr;
        Unlink(record);
        record->m_type = objectTypeDeleted;
        ++count;
        record = next;
    }
    return count;
}

void ZedezivVM::FreeHeldRecords()
{
    for (nCObject* record : m_heldRecords)
        FreeRecord(record);
    m_heldRecords.clear();
}

nCObject* NewLinkedRecord(HSQUIRRELVM vm)
{
    if (ZedezivVM* owner = ZedezivVM::FromSquirrel(vm))
        return owner->NewRecord();
    return new (std::nothrow) nCObject(nullptr);
}

SQInteger ReleaseNativeReferenceHook(SQUserPointer pointer, SQInteger)
{
    nCObject* record = static_cast<nCObject*>(pointer);
    if (!record)
        return 0;
    ZedezivVM* owner = record->m_owner;
    if (!owner)
    {
        delete record;
        return 0;
    }
    owner->ReleaseRecord(record);
    return 0;
}

void NoteReferenceClass(HSQUIRRELVM vm, SQInteger index)
{
    ZedezivVM* owner = ZedezivVM::FromSquirrel(vm);
    HSQOBJECT referenceClass;
    if (owner && SQ_SUCCEEDED(sq_getstackobj(vm, index, &referenceClass)))
        owner->KeepReferenceClass(referenceClass);
}

bool PushNativeReference(HSQUIRRELVM vm, void* object, int32_t type, bool managed)
{
    // The class kept by the VM saves looking "CObject" up by name for every
    // reference; a VM without one goes by name.
    if (ZedezivVM* owner = ZedezivVM::FromSquirrel(vm); owner && owner->PushReferenceClass(vm))
    {
        if (owner->PushReference(vm, -1, object, type, managed))
        {
            sq_remove(vm, -2);
            return true;
        }
        sq_pop(vm, 1);
        Bv::Log::Error() << "Could not allocate native reference.\n";
        return false;
    }
    nCObject* record = NewLinkedRecord(vm);
    if (record)
        record->Set(object, type, managed);
    if (!PushNativeInstance(vm, "CObject", record, ReleaseNativeReferenceHook))
    {
        Bv::Log::Error() << "Could not allocate native reference.\n";
        ReleaseNativeReferenceHook(record, 0);
        return false;
    }
    return true;
}

NativeReferenceArray::NativeReferenceArray(HSQUIRRELVM vm)
    : m_vm(vm), m_top(sq_gettop(vm)), m_owner(ZedezivVM::FromSquirrel(vm))
{
    // The class goes below the array: each instance is made from it.
    if (m_owner && !m_owner->PushReferenceClass(vm))
        m_owner = nullptr;
    sq_newarray(vm, 0);
}

bool NativeReferenceArray::Append(void* object, int32_t type)
{
    if (m_owner)
    {
        if (!m_owner->PushReference(m_vm, -2, object, type, false))
        {
            Bv::Log::Error() << "Could not allocate native reference.\n";
            return false;
        }
    }
    else if (!PushNativeReference(m_vm, object, type, false))
        return false;
    sq_arrayappend(m_vm, -2);
    return true;
}

void NativeReferenceArray::Finish()
{
    if (m_owner)
        sq_remove(m_vm, -2);
}

void NativeReferenceArray::Drop()
{
    sq_settop(m_vm, m_top);
}

bool PushItemReference(HSQUIRRELVM vm, nMItem* item, int32_t type)
{
    return PushNativeReference(vm, static_cast<void*>(item), type, false);
}

bool PushSharedReference(HSQUIRRELVM vm, nSharedObject* object, int32_t type, bool managed)
{
    return PushNativeReference(vm, static_cast<void*>(object), type, managed);
}

bool GetNativeReference(HSQUIRRELVM vm, SQInteger index, int32_t expectedType, void** object)
{
    SQUserPointer pointer = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, index, &pointer, const_cast<NativeClassDescriptor*>(&g_cobjectClass))))
        return false;
    nCObject* record = static_cast<nCObject*>(pointer);
    if (!record)
    {
        sq_reseterror(vm);
        return false;
    }
    if (expectedType != objectTypeUndefined && expectedType != record->GetType())
    {
        char text[160];
        std::snprintf(text, sizeof text, "Native reference to '%s' expected, got '%s'", ObjectTypeName(expectedType),
                      ObjectTypeName(record->GetType()));
        sq_throwerror(vm, text);
        return false;
    }
    if (object)
        *object = record->GetObject();
    return true;
}

bool GetNativeReferenceType(HSQUIRRELVM vm, SQInteger index, int32_t* type)
{
    SQUserPointer pointer = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, index, &pointer, const_cast<NativeClassDescriptor*>(&g_cobjectClass))) ||
        !pointer)
        return false;
    if (type)
        *type = static_cast<nCObject*>(pointer)->GetType();
    return true;
}
