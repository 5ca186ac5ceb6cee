#pragma once

#include <cstdint>
#include <type_traits>

#include "core/nSharedObject.h"
#include "core/nString.h"
#include "core/nWatchedObject.h"
#include "script/base/ObjectType.h"

// The C++ side of every engine type a script can hold, declared once per
// objectType:
//     template <> struct NativeKind<objectTypeGroup> : NativeKindOf<nGroup, nSharedObject> {};
// Object is the class natives see; Stand is the class whose address every
// reference to the object carries, whatever kind it is held as (items by
// their nMItem, shared objects by their nSharedObject), so invalidation by
// address finds them all. How the reference keeps from outliving its object
// is ReferenceDeath(objectType), checked here against Stand.
// A kind may be declared by the library that sees its class (sounds and
// the mixer in the script API, over audio). Beside the classes, a kind may
// declare what only that library can do with its objects:
//     static void Delete(void* stand);    // a managed reference let go
//     static void Describe(const void* stand, nString& out); // the debugger's text
// A family lists the kinds it brings (KindHooksOf) and each VM carrying the
// family picks them up.
template <int32_t Type>
struct NativeKind;

template <typename ObjectClass, typename StandClass>
struct NativeKindOf
{
    using Object = ObjectClass;
    using Stand = StandClass;
};

// The kind a bare C++ class stands for when a native names it as a
// parameter or result (nScene& is a Scene3d). Classes held under several
// kinds (nMItem) name theirs through NativeRef<Type> instead.
template <typename Object>
struct NativeDefaultKind;

template <int32_t Type>
struct NativeKindCheck
{
    using Kind = NativeKind<Type>;
    static constexpr nReferenceDeath kDeath = ReferenceDeath(Type);
    static_assert(kDeath != nReferenceDeath::NoObject, "this objectType carries no object");
    static_assert(kDeath != nReferenceDeath::Counted || std::is_same_v<typename Kind::Stand, nSharedObject>,
                  "counted references hold their object by its nSharedObject");
    static_assert(kDeath != nReferenceDeath::SharedDeath || std::is_same_v<typename Kind::Stand, nSharedObject>,
                  "a shared object announces its death by its nSharedObject address");
    static_assert(kDeath != nReferenceDeath::WatchedDeath || std::is_same_v<typename Kind::Stand, nWatchedObject>,
                  "a watched object announces its death by its nWatchedObject address");
    static_assert(std::is_base_of_v<typename Kind::Stand, typename Kind::Object> ||
                      std::is_same_v<typename Kind::Stand, typename Kind::Object>,
                  "the stand-in address must be a base of the object");
    static constexpr bool kValid = true;
};

// The address a reference carries for the object, and back. Only the
// adapter's results make references (NativeFunction.h): the address is
// theirs.
namespace native_detail {
template <int32_t Type>
void* StandOf(typename NativeKind<Type>::Object* object)
{
    static_assert(NativeKindCheck<Type>::kValid);
    using Stand = typename NativeKind<Type>::Stand;
    return static_cast<void*>(static_cast<Stand*>(object));
}
} // namespace native_detail

template <int32_t Type>
typename NativeKind<Type>::Object* NativeObjectOf(void* stand)
{
    static_assert(NativeKindCheck<Type>::kValid);
    using Stand = typename NativeKind<Type>::Stand;
    using Object = typename NativeKind<Type>::Object;
    return static_cast<Object*>(static_cast<Stand*>(stand));
}

// Deletes the object behind a managed reference (the address it carries).
using nManagedDeleter = void (*)(void* stand);
// The debugger's one-line text for the object behind a reference.
using nObjectDescriber = void (*)(const void* stand, nString& out);

// What a kind's declaration adds to a VM that carries its family.
struct nKindHooks
{
    int32_t type = objectTypeUndefined;
    nManagedDeleter deleter = nullptr;
    nObjectDescriber describer = nullptr;
};

template <int32_t Type>
constexpr nKindHooks KindHooksOf()
{
    using Kind = NativeKind<Type>;
    constexpr bool kDeletes = requires { Kind::Delete(static_cast<void*>(nullptr)); };
    static_assert(kDeletes == (GetManagedLifetime(Type) == nManagedLifetime::Deleted),
                  "a kind whose managed references are deleted declares Delete; no other kind does");
    nKindHooks hooks;
    hooks.type = Type;
    if constexpr (kDeletes)
        hooks.deleter = &Kind::Delete;
    if constexpr (requires(nString& out) { Kind::Describe(static_cast<const void*>(nullptr), out); })
        hooks.describer = &Kind::Describe;
    return hooks;
}
