#pragma once

#include <cstdint>

#include <squirrel.h>

#include "script/base/ObjectType.h"

class ZedezivVM;
class nCObject;
SQInteger ReleaseNativeReferenceHook(SQUserPointer record, SQInteger size);

// The native record of one "CObject" instance: which engine object a script
// holds and how the reference lives. Owned by its instance (freed by the
// release hook); listed by its VM while it points at an object. A VM's
// records come from its own pool; those of a VM without owner from the heap.
class nCObject
{
public:
    explicit nCObject(ZedezivVM* owner) : m_owner(owner) {}
    ~nCObject()
    {
        if (m_object)
            Release();
    }
    nCObject(const nCObject&) = delete;
    nCObject& operator=(const nCObject&) = delete;

    // Releases what the record held, then points it at the object. Counted
    // kinds (pictures, sounds, textures...) take one count; managed scenes
    // and groups too.
    void Set(void* object, int32_t type, bool managed);
    // Drops the object: a count it holds is released, a managed object of a
    // kind the VM may delete is queued for deletion (never deleted inside the
    // runtime's release hook).
    void Release();

    ZedezivVM* GetOwner() const { return m_owner; }
    int32_t GetType() const { return m_type; }
    void* GetObject() const { return m_object; }
    bool IsManaged() const { return m_managed; }

private:
    friend class ZedezivVM;
    friend SQInteger ReleaseNativeReferenceHook(SQUserPointer record, SQInteger size);

    // Takes what the kind and the managed flag call for on the object just
    // set (a count, a watch); indexing is the caller's.
    void Hold();

    ZedezivVM* m_owner; // borrowed: the VM that keeps this record
    bool m_managed = false;
    // In the owner's creation-order list (linked through the records
    // themselves: a reference costs no list node); false once unlinked.
    bool m_linked = false;
    // In the owner's index by address. A pushed reference waits for the
    // next invalidation to be indexed (see ZedezivVM::IndexPending).
    bool m_indexed = false;
    int32_t m_type = 0;
    // The owner's index slot of the address, while the record heads the
    // address's chain.
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    uint32_t m_slot = kNoSlot;
    // The owner's lists link records without owning them.
    nCObject* m_prev = nullptr;
    nCObject* m_next = nullptr;
    // Held as Hold says for the kind: a reference, a watch or nothing.
    void* m_object = nullptr;
    // The owner's chain of records holding the same address.
    nCObject* m_sameNext = nullptr;
    nCObject* m_samePrev = nullptr;
};

// True for the kinds whose every reference holds one count.
bool IsCountedType(int32_t type);

// Pushes a new "CObject" instance for the object. False, nothing pushed and
// one log line when the class is missing.
bool PushNativeReference(HSQUIRRELVM vm, void* object, int32_t type, bool managed);
// Every reference to one object must carry one address, whatever its type,
// or invalidation would miss some: items of every kind go by their nMItem,
// shared objects by their nSharedObject. Pointers to derived kinds convert
// here, before they lose their type.
class nMItem;
class nSharedObject;
bool PushItemReference(HSQUIRRELVM vm, nMItem* item, int32_t type);
bool PushSharedReference(HSQUIRRELVM vm, nSharedObject* object, int32_t type, bool managed);

// Builds a script array of unmanaged references with one look-up of the VM
// and its class for all of them: a native returning a list pays, per
// reference, only for its record and instance.
class NativeReferenceArray
{
public:
    // Pushes the new, empty array.
    explicit NativeReferenceArray(HSQUIRRELVM vm);
    NativeReferenceArray(const NativeReferenceArray&) = delete;
    NativeReferenceArray& operator=(const NativeReferenceArray&) = delete;

    // False, nothing appended and one log line when out of memory.
    bool Append(void* object, int32_t type);
    // Leaves the array on top, where the stack was when building began.
    void Finish();
    // Drops the array: the stack is as before building began.
    void Drop();

private:
    HSQUIRRELVM m_vm;
    SQInteger m_top;
    ZedezivVM* m_owner; // borrowed: the VM whose stack this guards
};

// Reads the "CObject" at a stack index; expected type 0 accepts any. The
// library's error, none (no record) or the type-mismatch text is left as the
// VM's last error on failure.
bool GetNativeReference(HSQUIRRELVM vm, SQInteger index, int32_t expectedType, void** object);
bool GetNativeReferenceType(HSQUIRRELVM vm, SQInteger index, int32_t* type);
SQInteger ReleaseNativeReferenceHook(SQUserPointer record, SQInteger size);
// A new record of the VM's owner, linked into its list; null when out of
// memory.
nCObject* NewLinkedRecord(HSQUIRRELVM vm);
// The "CObject" class a reference of the VM is an instance of changed (the
// class was declared, again or for the first time, and sits at index).
void NoteReferenceClass(HSQUIRRELVM vm, SQInteger index);
// The descriptor of "CObject", whose address is the class's type tag.
struct NativeClassDescriptor;
extern const NativeClassDescriptor g_cobjectClass;
