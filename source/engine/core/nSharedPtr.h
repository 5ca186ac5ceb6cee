#pragma once

#include "core/nSharedObject.h"

// Holds one reference on a shared object. A copy takes its own reference;
// assigning retains the new object before releasing the old one, so assigning
// an object that only the old one keeps alive never deletes it.
template <class T>
class nSharedPtr
{
public:
    nSharedPtr() = default;
    nSharedPtr(T* object) : m_object(object) { Retain(m_object); }
    nSharedPtr(const nSharedPtr& other) : m_object(other.m_object) { Retain(m_object); }
    nSharedPtr(nSharedPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    template <class U>
    nSharedPtr(const nSharedPtr<U>& other) : m_object(other.Get())
    {
        Retain(m_object);
    }
    ~nSharedPtr() { Drop(m_object); }

    T* operator=(T* object)
    {
        if (object == m_object)
            return object;
        Retain(object);
        T* old = m_object;
        m_object = object;
        Drop(old);
        return object;
    }
    nSharedPtr& operator=(const nSharedPtr& other)
    {
        *this = other.m_object;
        return *this;
    }
    nSharedPtr& operator=(nSharedPtr&& other) noexcept
    {
        if (this != &other)
        {
            T* old = m_object;
            m_object = other.m_object;
            other.m_object = nullptr;
            Drop(old);
        }
        return *this;
    }

    T* Get() const { return m_object; }
    bool IsValid() const { return m_object != nullptr; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    operator T*() const { return m_object; }

    // Takes over a reference the caller already holds, without taking another
    // (the counterpart of Detach).
    static nSharedPtr Adopt(T* object)
    {
        nSharedPtr held;
        held.m_object = object;
        return held;
    }

    // Gives up the reference without releasing it; the caller now owns it.
    T* Detach()
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

private:
    static void Retain(T* object)
    {
        if (object)
            static_cast<nSharedObject*>(object)->AddRef();
    }
    static void Drop(T* object)
    {
        if (object)
            static_cast<nSharedObject*>(object)->Release();
    }

    T* m_object = nullptr;
};
