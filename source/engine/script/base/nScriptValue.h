#pragma once

#include <cstdint>
#include <memory>

#include "core/nVariant.h"

class nScriptObject;

// One value handed to or received from a script: a plain variant, a script
// object handle, or an engine object that the VM turns into a native
// reference. Lives on the stack around one VM operation.
class nScriptValue
{
public:
    enum Kind : int32_t
    {
        KindNone = 0,
        KindVariant = 1,
        KindObject = 2,
        KindUserPointer = 3,
    };

    nScriptValue();
    // Implicit: a variant is what most callers hand over.
    nScriptValue(const nVariant& value);
    explicit nScriptValue(bool value);
    explicit nScriptValue(int value);
    explicit nScriptValue(float value);
    explicit nScriptValue(const char* text);
    // Not owned: the handle stays its caller's.
    explicit nScriptValue(nScriptObject* object);
    nScriptValue(void* pointer, int32_t typeId);
    ~nScriptValue();
    nScriptValue(const nScriptValue&) = delete;
    nScriptValue& operator=(const nScriptValue&) = delete;

    nScriptValue& operator=(bool value);
    nScriptValue& operator=(int value);
    nScriptValue& operator=(float value);
    nScriptValue& operator=(const char* text);
    nScriptValue& operator=(const nVariant& value);
    // Takes ownership of the handle.
    nScriptValue& operator=(nScriptObject* object);
    void SetUserPointer(void* pointer, int32_t typeId);

    bool operator==(const nScriptValue& other) const;
    bool operator!=(const nScriptValue& other) const { return !(*this == other); }

    // Kind none; an owned handle is deleted.
    void Reset();
    // Hands an owned handle to the caller; the record keeps pointing at it
    // but no longer deletes it.
    nScriptObject* ReleaseObject();

    Kind GetKind() const { return m_kind; }
    const nVariant& GetVariant() const { return m_variant; }
    nScriptObject* GetObject() const { return m_object; }
    bool IsOwned() const { return m_ownedObject != nullptr; }
    void* GetUserPointer() const { return m_userPointer; }
    int32_t GetTypeId() const { return m_typeId; }

private:
    Kind m_kind = KindNone;
    nVariant m_variant;
    // The handle when the record took it; null when it is the caller's.
    std::unique_ptr<nScriptObject> m_ownedObject;
    nScriptObject* m_object = nullptr; // borrowed: m_ownedObject's or the caller's handle
    void* m_userPointer = nullptr;     // borrowed: the engine object a reference names
    int32_t m_typeId = 0;
};
