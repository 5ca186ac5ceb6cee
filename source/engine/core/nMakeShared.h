#pragma once
// The two ends of a shared object's life that its count would otherwise
// have to be read for: making one with its first reference taken, and
// letting go of a fresh one (count 0) that its maker did not share.

#include <new>
#include <utility>

#include "core/nSharedPtr.h"

// Makes a shared object and hands out its first reference: dropping the
// pointer frees the object unless another owner has taken one meanwhile.
// Null when the object cannot be allocated.
template <class T, class... Args>
nSharedPtr<T> nMakeShared(Args&&... args)
{
    return nSharedPtr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// Lets go of a fresh object (a factory's, count 0): taking and dropping a
// reference frees it unless someone has taken one since.
template <class T>
void nReleaseFresh(T* object)
{
    const nSharedPtr<T> last(object);
}
