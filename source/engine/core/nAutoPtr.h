#pragma once

// Owns one object outright and deletes it when replaced, reset or destroyed.
template <class T>
class nAutoPtr
{
public:
    nAutoPtr() = default;
    nAutoPtr(T* object) : m_object(object) {}
    ~nAutoPtr() { Reset(); }

    nAutoPtr(const nAutoPtr&) = delete;
    nAutoPtr& operator=(const nAutoPtr&) = delete;
    nAutoPtr(nAutoPtr&& other) noexcept : m_object(other.Detach()) {}
    nAutoPtr& operator=(nAutoPtr&& other) noexcept
    {
        if (this != &other)
            *this = other.Detach();
        return *this;
    }

    // The same object changes nothing; otherwise the held one is deleted
    // (through its virtual destructor when it has one).
    T* operator=(T* object)
    {
        if (object == m_object)
            return object;
        T* old = m_object;
        m_object = object;
        delete old;
        return object;
    }

    void Reset()
    {
        T* old = m_object;
        m_object = nullptr;
        delete old;
    }

    // Returns the object and forgets it without deleting.
    T* Detach()
    {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    T* Get() const { return m_object; }
    bool IsValid() const { return m_object != nullptr; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    operator T*() const { return m_object; }

private:
    T* m_object = nullptr;
};
