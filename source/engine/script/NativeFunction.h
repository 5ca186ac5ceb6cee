#pragma once

// Natives as plain C++ functions. A native's parameters say how each script
// argument is read, in order, stopping at the first that fails with the
// toolkit's text; its return type says what is pushed:
//
//     nVector GetPosition(PlacedItem item) { return item.part.GetPosition(); }
//     NativeResult<nGroup*> Load(nScene& scene, const char* path);
//     const NativeFunctionRow kRows[] = {
//         Native<GetPosition>("ItemGetPosition", ".x"),
//         Native<Load>("SceneLoad", ".xs"),
//         Native<Load>("SceneFromFile", ".xs"),   // an alias: a row on one function
//     };
//
// Parameters: X& (a non-null reference of X's declared kind), X* (the same,
// a reference to null accepted), NativeRef<Type> / NativeRefOrNull<Type>
// (a kind named explicitly), int32_t and uint32_t (low 32 bits), int64_t,
// float, bool, const char*, nVector, tVector2<float> (UV), nScriptRect,
// NativeUnread (a slot the native ignores), NativeArg (the raw script
// value), and family readers (a class with a static Read, see
// NativeArgTraits). A first parameter NativeCallContext& takes no slot.
// Each reader states the typemask letters whose values it takes: a row
// whose typemask lets another letter through fails the build, as a wrong
// count does ('.' lets anything through and fits every reader).
// Results: void, bool, the integers, float, const char* (null pushes
// null), nString, nVector, nMinMax, nScriptRect, tVector2<float>, X* (a reference of
// X's kind, null giving a reference to null), NativeRef<Type>, NativeRefList
// <Type>, NativeRefAmong<Types...> (a kind chosen at run time among kinds
// sharing one address), NativeShared<Type> (a new shared object the script
// comes to own), NativeOwned<Type> (a new object a managed reference owns),
// NativeHeld<R, Held...> (R pushed while objects stay held), NativeTable
// (named slots), std::optional<R> (nothing pushed when empty),
// std::variant<Rs...>, NativeObject (a script value), NativePushed (the
// native pushed a value that is no reference itself), and NativeResult<T>
// (T or a failure with its text). References are made here only.

#include <array>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <squirrel.h>

#include "core/nMinMax.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "core/tVector2.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/NativeKind.h"
#include "script/NativeTexts.h"
#include "script/NativeValues.h"
#include "script/ScriptEntryWatch.h"
#include "script/nCObject.h"

// ---------------------------------------------------------------------------
// References with their kind named.

template <int32_t Type>
struct NativeRef
{
    using Object = typename NativeKind<Type>::Object;
    static constexpr int32_t kType = Type;

    Object* object = nullptr; // borrowed: the engine's object the reference names
    // Only the natives whose text says so hand out managed references.
    bool managed = false;

    Object& operator*() const { return *object; }
    Object* operator->() const { return object; }
};

// A result that carries one count of a shared object until its reference
// takes its own: made for objects a native creates, whose only owner is
// the script. A managed reference keeps it alive; a push that fails frees
// it. The maker takes the count (AddRef) before returning.
template <int32_t Type>
struct NativeShared
{
    using Object = typename NativeKind<Type>::Object;
    Object* object = nullptr; // one count, handed to the pushed reference
    bool managed = true;
};

// A reference whose kind is picked at run time among kinds that carry one
// address for their objects (an item added as camera, light or object; a
// widget given back as the kind it came as). A kind outside the list is a
// programmer's mistake.
namespace native_detail {
template <int32_t First, int32_t... Others>
inline constexpr bool kShareOneAddress =
    ((std::is_same_v<typename NativeKind<First>::Object, typename NativeKind<Others>::Object> &&
      std::is_same_v<typename NativeKind<First>::Stand, typename NativeKind<Others>::Stand>) &&
     ...);
} // namespace native_detail

template <int32_t First, int32_t... Others>
struct NativeRefAmong
{
    using Object = typename NativeKind<First>::Object;
    static_assert(native_detail::kShareOneAddress<First, Others...>,
                  "kinds picked at run time share their object's class and the address their references carry");

    Object* object = nullptr; // borrowed: the engine's object the reference names
    int32_t type = First;

    static constexpr bool Lists(int32_t kind) { return kind == First || ((kind == Others) || ...); }
};

// A new object whose one owner is the script: its reference is managed, so
// the kind's deleter frees it with the last reference, and at once when no
// reference can be made.
template <int32_t Type>
struct NativeOwned
{
    using Object = typename NativeKind<Type>::Object;
    Object* object = nullptr; // the script's once pushed
};

// A result pushed while the objects it came from stay held: the holds go
// only after the push. Events a native runs may delete an object or its
// owner; the owner's death then reaches the reference just made.
template <typename R, typename... Held>
struct NativeHeld
{
    R value{};
    std::tuple<nSharedPtr<Held>...> holds;
};

// A parameter that accepts a reference to null: object may be null.
template <int32_t Type>
struct NativeRefOrNull
{
    using Object = typename NativeKind<Type>::Object;
    Object* object = nullptr; // borrowed from the script's reference for the call
};

// A list of references pushed as one script array.
template <int32_t Type>
struct NativeRefList
{
    std::vector<typename NativeKind<Type>::Object*> objects;
};

// A slot the native takes but never reads.
struct NativeUnread
{
};

// The script value itself, for natives that read tables, arrays, closures or
// several kinds of value.
struct NativeArg
{
    HSQUIRRELVM vm = nullptr;
    SQInteger index = 0;
    SQObjectType GetType() const { return sq_gettype(vm, index); }
};

// A script value to push (an instance, a table the engine holds).
struct NativeObject
{
    HSQOBJECT object;
};

// The native pushed its result through the context itself (1) or left none
// (0).
struct NativePushed
{
    SQInteger count;
};

// A script table of named slots, pushed in the order added. Keys are
// literals; texts are copied, so they may come from values that end with
// the native. Any slot that cannot be made fails the whole table with "Could
// not allocate native reference.".
class NativeTable
{
public:
    struct Reference
    {
        void* stand;
        int32_t type;
    };
    using Value = std::variant<std::monostate, bool, float, std::string, nVector, Reference>;
    struct Slot
    {
        const char* key;
        Value value;
    };
    static constexpr size_t kMaxSlots = 8;

    void Add(const char* key, bool value) { Put(key, Value(std::in_place_type<bool>, value)); }
    void Add(const char* key, float value) { Put(key, Value(std::in_place_type<float>, value)); }
    // Null pushes null.
    void Add(const char* key, const char* text)
    {
        Put(key, text ? Value(std::in_place_type<std::string>, text) : Value());
    }
    void Add(const char* key, const nVector& value) { Put(key, Value(std::in_place_type<nVector>, value)); }
    // A reference of the class's kind, or of a kind named explicitly.
    template <typename X>
        requires requires { NativeDefaultKind<std::remove_cv_t<X>>::kType; }
    void Add(const char* key, X* object)
    {
        constexpr int32_t kType = NativeDefaultKind<std::remove_cv_t<X>>::kType;
        Put(key, Reference{native_detail::StandOf<kType>(object), kType});
    }
    template <int32_t Type>
    void Add(const char* key, const NativeRef<Type>& ref)
    {
        Put(key, Reference{native_detail::StandOf<Type>(ref.object), Type});
    }

    const Slot* begin() const { return m_slots.data(); }
    const Slot* end() const { return m_slots.data() + m_count; }

private:
    void Put(const char* key, Value value)
    {
        assert(m_count < kMaxSlots && "a table result holds at most kMaxSlots slots");
        if (m_count < kMaxSlots)
            m_slots[m_count++] = Slot{key, std::move(value)};
    }

    std::array<Slot, kMaxSlots> m_slots{};
    size_t m_count = 0;
};

// A failure: the text becomes the script error and nothing is pushed.
struct NativeFailure
{
    std::string text;
};

inline NativeFailure NativeFail(const char* text)
{
    return NativeFailure{text ? text : ""};
}

template <typename T>
class NativeResult
{
public:
    NativeResult(T value) : m_value(std::move(value)) {}
    NativeResult(NativeFailure failure) : m_failed(true), m_error(std::move(failure.text)) {}

    bool Failed() const { return m_failed; }
    const std::string& GetError() const { return m_error; }
    T& GetValue() { return m_value; }

private:
    T m_value{};
    bool m_failed = false;
    std::string m_error;
};

template <>
class NativeResult<void>
{
public:
    NativeResult() = default;
    NativeResult(NativeFailure failure) : m_failed(true), m_error(std::move(failure.text)) {}

    bool Failed() const { return m_failed; }
    const std::string& GetError() const { return m_error; }

private:
    bool m_failed = false;
    std::string m_error;
};

// ---------------------------------------------------------------------------
// Argument readers. A specialisation gives Storage (what Read fills), Read
// (false after setting the script error), Get (the parameter from its
// storage) and kParam (with the typemask letters it takes).

template <typename T, typename = void>
struct NativeArgTraits;

namespace native_detail {

template <typename T>
concept HasDefaultKind = requires { NativeDefaultKind<std::remove_cv_t<T>>::kType; };

template <typename T>
concept FamilyReader = requires(NativeCallContext& ctx, T& out) {
    { T::Read(ctx, 1, out) } -> std::same_as<bool>;
    T::kParam;
};

// The reference at arg as its kind's object; null fails unless allowed.
template <int32_t Type>
bool ReadReference(NativeCallContext& ctx, int arg, typename NativeKind<Type>::Object*& out, bool nullable)
{
    void* stand = nullptr;
    if (!(nullable ? ctx.RefOrNull(arg, Type, stand) : ctx.Ref(arg, Type, stand)))
        return false;
    out = NativeObjectOf<Type>(stand);
    return true;
}

template <typename T, const char* const& Letters, NativeParam::Kind K = NativeParam::Kind::Value>
struct SimpleTraits
{
    using Storage = T;
    static constexpr NativeParam kParam{K, 0, nullptr, Letters};
    static T Get(Storage& s) { return s; }
};

} // namespace native_detail

// X&: a non-null reference of X's kind.
template <typename X>
    requires native_detail::HasDefaultKind<X>
struct NativeArgTraits<X&>
{
    static constexpr int32_t kType = NativeDefaultKind<std::remove_cv_t<X>>::kType;
    using Storage = typename NativeKind<kType>::Object*;
    static constexpr NativeParam kParam{NativeParam::Kind::Reference, kType, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, Storage& out)
    {
        return native_detail::ReadReference<kType>(ctx, arg, out, false);
    }
    static X& Get(Storage& s) { return *s; }
};

// X*: the same, a reference to null accepted.
template <typename X>
    requires native_detail::HasDefaultKind<X>
struct NativeArgTraits<X*>
{
    static constexpr int32_t kType = NativeDefaultKind<std::remove_cv_t<X>>::kType;
    using Storage = typename NativeKind<kType>::Object*;
    static constexpr NativeParam kParam{NativeParam::Kind::NullableReference, kType, nullptr,
                                        NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, Storage& out)
    {
        return native_detail::ReadReference<kType>(ctx, arg, out, true);
    }
    static X* Get(Storage& s) { return s; }
};

template <int32_t Type>
struct NativeArgTraits<NativeRef<Type>>
{
    using Storage = NativeRef<Type>;
    static constexpr NativeParam kParam{NativeParam::Kind::Reference, Type, nullptr, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, Storage& out)
    {
        return native_detail::ReadReference<Type>(ctx, arg, out.object, false);
    }
    static NativeRef<Type> Get(Storage& s) { return s; }
};

template <int32_t Type>
struct NativeArgTraits<NativeRefOrNull<Type>>
{
    using Storage = NativeRefOrNull<Type>;
    static constexpr NativeParam kParam{NativeParam::Kind::NullableReference, Type, nullptr,
                                        NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, Storage& out)
    {
        return native_detail::ReadReference<Type>(ctx, arg, out.object, true);
    }
    static NativeRefOrNull<Type> Get(Storage& s) { return s; }
};

// A family reader: a class that reads itself ("an item with a transform").
template <typename T>
    requires native_detail::FamilyReader<T>
struct NativeArgTraits<T>
{
    using Storage = T;
    static constexpr NativeParam kParam = T::kParam;
    static bool Read(NativeCallContext& ctx, int arg, Storage& out) { return T::Read(ctx, arg, out); }
    static T& Get(Storage& s) { return s; }
};

template <>
struct NativeArgTraits<int32_t> : native_detail::SimpleTraits<int32_t, NativeLetters::kInteger>
{
    static bool Read(NativeCallContext& ctx, int arg, int32_t& out) { return ctx.I32(arg, out); }
};
template <>
struct NativeArgTraits<uint32_t> : native_detail::SimpleTraits<uint32_t, NativeLetters::kInteger>
{
    static bool Read(NativeCallContext& ctx, int arg, uint32_t& out) { return ctx.U32(arg, out); }
};
template <>
struct NativeArgTraits<int64_t> : native_detail::SimpleTraits<int64_t, NativeLetters::kInteger>
{
    static bool Read(NativeCallContext& ctx, int arg, int64_t& out) { return ctx.I64(arg, out); }
};
template <>
struct NativeArgTraits<float> : native_detail::SimpleTraits<float, NativeLetters::kNumber>
{
    static bool Read(NativeCallContext& ctx, int arg, float& out) { return ctx.Float(arg, out); }
};
template <>
struct NativeArgTraits<bool> : native_detail::SimpleTraits<bool, NativeLetters::kBool>
{
    static bool Read(NativeCallContext& ctx, int arg, bool& out) { return ctx.Bool(arg, out); }
};
template <>
struct NativeArgTraits<const char*> : native_detail::SimpleTraits<const char*, NativeLetters::kString>
{
    static bool Read(NativeCallContext& ctx, int arg, const char*& out) { return ctx.String(arg, out); }
};
template <>
struct NativeArgTraits<nScriptRect> : native_detail::SimpleTraits<nScriptRect, NativeLetters::kRect>
{
    // Read from any value with the four keys; the core script's class is
    // the default the sweep passes.
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "Rect", NativeLetters::kRect};
    static bool Read(NativeCallContext& ctx, int arg, nScriptRect& out) { return ctx.Rect(arg, out); }
};
template <>
struct NativeArgTraits<NativeUnread> : native_detail::SimpleTraits<NativeUnread, NativeLetters::kAny, NativeParam::Kind::Unread>
{
    static bool Read(NativeCallContext&, int, NativeUnread&) { return true; }
};
template <>
struct NativeArgTraits<NativeArg> : native_detail::SimpleTraits<NativeArg, NativeLetters::kAny>
{
    static bool Read(NativeCallContext& ctx, int arg, NativeArg& out)
    {
        if (!ctx.HasArg(arg))
            return false;
        out = {ctx.GetVM(), SQInteger(arg) + 1};
        return true;
    }
};
template <>
struct NativeArgTraits<nVector>
{
    using Storage = nVector;
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "Vector", NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, nVector& out) { return ctx.Vector(arg, out); }
    static const nVector& Get(Storage& s) { return s; }
};
template <>
struct NativeArgTraits<const nVector&> : NativeArgTraits<nVector>
{
};
template <>
struct NativeArgTraits<tVector2<float>>
{
    using Storage = tVector2<float>;
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, "UV", NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, tVector2<float>& out) { return ctx.UV(arg, out); }
    static const tVector2<float>& Get(Storage& s) { return s; }
};
template <>
struct NativeArgTraits<const tVector2<float>&> : NativeArgTraits<tVector2<float>>
{
};

// A value class whose instances hold a heap payload (Matrix3, Matrix4...),
// described by Class: Value, kName, kFailure (the text when an instance
// cannot be made), PayloadAt (null for any other value) and Push.
template <typename Class>
struct NativePayloadArg
{
    using Value = typename Class::Value;
    using Storage = Value;
    static constexpr NativeParam kParam{NativeParam::Kind::Value, 0, Class::kName, NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, Value& out)
    {
        if (!ctx.HasArg(arg))
            return false;
        const Value* payload = Class::PayloadAt(ctx.GetVM(), SQInteger(arg) + 1);
        if (!payload)
        {
            ctx.ThrowError(NativeTexts::kInvalidInstanceType);
            return false;
        }
        out = *payload;
        return true;
    }
    static const Value& Get(Storage& s) { return s; }
};

// ---------------------------------------------------------------------------
// Results. A specialisation pushes the value and gives the native's return.

template <typename T, typename = void>
struct NativeReturnTraits;

namespace native_detail {

// Where every reference a native gives a script is made.
struct ReferencePush
{
    static SQInteger One(NativeCallContext& ctx, void* stand, int32_t type, bool managed = false)
    {
        return ctx.ReturnRef(stand, type, managed);
    }
    // The table's slots in order; the table goes again when one fails.
    static SQInteger Table(NativeCallContext& ctx, const NativeTable& table);
};

} // namespace native_detail

template <typename X>
    requires native_detail::HasDefaultKind<X>
struct NativeReturnTraits<X*>
{
    static SQInteger Push(NativeCallContext& ctx, X* object)
    {
        constexpr int32_t kType = NativeDefaultKind<std::remove_cv_t<X>>::kType;
        return native_detail::ReferencePush::One(ctx, native_detail::StandOf<kType>(object), kType);
    }
};
template <int32_t Type>
struct NativeReturnTraits<NativeRef<Type>>
{
    static SQInteger Push(NativeCallContext& ctx, const NativeRef<Type>& ref)
    {
        return native_detail::ReferencePush::One(ctx, native_detail::StandOf<Type>(ref.object), Type, ref.managed);
    }
};
template <int32_t First, int32_t... Others>
struct NativeReturnTraits<NativeRefAmong<First, Others...>>
{
    static SQInteger Push(NativeCallContext& ctx, const NativeRefAmong<First, Others...>& ref)
    {
        assert(ref.Lists(ref.type) && "a kind the result does not list");
        const int32_t type = ref.Lists(ref.type) ? ref.type : First;
        return native_detail::ReferencePush::One(ctx, native_detail::StandOf<First>(ref.object), type);
    }
};
template <int32_t Type>
struct NativeReturnTraits<NativeShared<Type>>
{
    static SQInteger Push(NativeCallContext& ctx, const NativeShared<Type>& fresh)
    {
        static_assert(std::is_same_v<typename NativeKind<Type>::Stand, nSharedObject>,
                      "only shared objects travel with a count");
        // A reference to null is never managed.
        const SQInteger pushed = native_detail::ReferencePush::One(ctx, native_detail::StandOf<Type>(fresh.object),
                                                                   Type, fresh.managed && fresh.object != nullptr);
        if (fresh.object)
            static_cast<nSharedObject*>(fresh.object)->Release();
        return pushed;
    }
};
template <int32_t Type>
struct NativeReturnTraits<NativeOwned<Type>>
{
    static SQInteger Push(NativeCallContext& ctx, const NativeOwned<Type>& fresh)
    {
        void* stand = native_detail::StandOf<Type>(fresh.object);
        // A reference to null is never managed.
        const SQInteger pushed = native_detail::ReferencePush::One(ctx, stand, Type, fresh.object != nullptr);
        static_assert(GetManagedLifetime(Type) == nManagedLifetime::Deleted,
                      "an owned result is of a kind whose last managed reference deletes it");
        // Not pushed: nothing will ever let go of it, so it goes here, as the
        // kind's own deleter would have.
        if (pushed != 1 && fresh.object)
            NativeKind<Type>::Delete(stand);
        return pushed;
    }
};
template <int32_t Type>
struct NativeReturnTraits<NativeRefList<Type>>
{
    static SQInteger Push(NativeCallContext& ctx, const NativeRefList<Type>& list)
    {
        NativeReferenceArray array(ctx.GetVM());
        for (typename NativeKind<Type>::Object* object : list.objects)
        {
            if (!array.Append(native_detail::StandOf<Type>(object), Type))
            {
                array.Drop();
                return ctx.ThrowError(NativeTexts::kCouldNotAllocateReference);
            }
        }
        array.Finish();
        return 1;
    }
};
template <typename R, typename... Held>
struct NativeReturnTraits<NativeHeld<R, Held...>>
{
    static SQInteger Push(NativeCallContext& ctx, NativeHeld<R, Held...>& held)
    {
        return NativeReturnTraits<R>::Push(ctx, held.value);
    }
};
template <>
struct NativeReturnTraits<NativeTable>
{
    static SQInteger Push(NativeCallContext& ctx, const NativeTable& table)
    {
        return native_detail::ReferencePush::Table(ctx, table);
    }
};
// Empty: the script gets null.
template <typename R>
struct NativeReturnTraits<std::optional<R>>
{
    static SQInteger Push(NativeCallContext& ctx, std::optional<R>& value)
    {
        return value ? NativeReturnTraits<R>::Push(ctx, *value) : 0;
    }
};
template <typename... Rs>
struct NativeReturnTraits<std::variant<Rs...>>
{
    static SQInteger Push(NativeCallContext& ctx, std::variant<Rs...>& value)
    {
        return std::visit(
            [&ctx](auto& held) -> SQInteger {
                return NativeReturnTraits<std::remove_cvref_t<decltype(held)>>::Push(ctx, held);
            },
            value);
    }
};

#define ZZ_NATIVE_RETURN(Type, Call)                                                                                   \
    template <>                                                                                                        \
    struct NativeReturnTraits<Type>                                                                                    \
    {                                                                                                                  \
        static SQInteger Push(NativeCallContext& ctx, const Type& value) { return ctx.Call(value); }                   \
    };
ZZ_NATIVE_RETURN(bool, ReturnBool)
ZZ_NATIVE_RETURN(int32_t, ReturnI32)
ZZ_NATIVE_RETURN(uint32_t, ReturnU32)
ZZ_NATIVE_RETURN(int64_t, ReturnInt)
ZZ_NATIVE_RETURN(float, ReturnFloat)
ZZ_NATIVE_RETURN(nVector, ReturnVector)
ZZ_NATIVE_RETURN(nMinMax, ReturnMinMax)
ZZ_NATIVE_RETURN(nScriptRect, ReturnRect)
ZZ_NATIVE_RETURN(tVector2<float>, ReturnUV)
#undef ZZ_NATIVE_RETURN

template <typename Class>
struct NativePayloadReturn
{
    static SQInteger Push(NativeCallContext& ctx, const typename Class::Value& value)
    {
        return Class::Push(ctx.GetVM(), value) ? 1 : ctx.ThrowError(Class::kFailure);
    }
};

template <>
struct NativeReturnTraits<const char*>
{
    static SQInteger Push(NativeCallContext& ctx, const char* text) { return ctx.ReturnString(text); }
};
// An engine string, copied into the VM before it goes.
template <>
struct NativeReturnTraits<nString>
{
    static SQInteger Push(NativeCallContext& ctx, const nString& text)
    {
        return ctx.ReturnString(text.GetText() ? text.GetText() : "");
    }
};
template <>
struct NativeReturnTraits<NativeObject>
{
    static SQInteger Push(NativeCallContext& ctx, const NativeObject& value)
    {
        sq_pushobject(ctx.GetVM(), value.object);
        return 1;
    }
};
template <>
struct NativeReturnTraits<NativePushed>
{
    static SQInteger Push(NativeCallContext&, const NativePushed& pushed) { return pushed.count; }
};
template <>
struct NativeReturnTraits<NativeFailure>
{
    static SQInteger Push(NativeCallContext& ctx, const NativeFailure& failure)
    {
        return ctx.ThrowError(failure.text.c_str());
    }
};
template <typename T>
struct NativeReturnTraits<NativeResult<T>>
{
    static SQInteger Push(NativeCallContext& ctx, NativeResult<T>& result)
    {
        if (result.Failed())
            return ctx.ThrowError(result.GetError().c_str());
        if constexpr (std::is_void_v<T>)
            return 0;
        else
            return NativeReturnTraits<T>::Push(ctx, result.GetValue());
    }
};

// ---------------------------------------------------------------------------
// The adapter.

namespace native_detail {

template <typename F>
struct Signature;

template <typename R, typename... Args>
struct Signature<R (*)(Args...)>
{
    using Result = R;
    using Params = std::tuple<Args...>;
    static constexpr bool kTakesContext =
        sizeof...(Args) > 0 && std::is_same_v<std::tuple_element_t<0, std::tuple<Args..., void>>, NativeCallContext&>;
};

template <bool TakesContext, typename... Args>
struct ScriptParams;

template <typename... Args>
struct ScriptParams<false, Args...>
{
    using Types = std::tuple<Args...>;
};
template <typename First, typename... Args>
struct ScriptParams<true, First, Args...>
{
    using Types = std::tuple<Args...>;
};

template <typename Tuple>
struct ParamTable;

template <typename... Ts>
struct ParamTable<std::tuple<Ts...>>
{
    static constexpr uint32_t kCount = sizeof...(Ts);
    // One entry more, so a native without parameters still has an array.
    static constexpr NativeParam kParams[sizeof...(Ts) + 1] = {NativeArgTraits<Ts>::kParam..., NativeParam{}};
    static constexpr NativeSignatureInfo kInfo{kParams, kCount};
    using Storage = std::tuple<typename NativeArgTraits<Ts>::Storage...>;
};

template <typename R, typename... Args>
struct Traits
{
    static constexpr bool kTakesContext = Signature<R (*)(Args...)>::kTakesContext;
    using ScriptTypes = typename ScriptParams<kTakesContext, Args...>::Types;
    using Table = ParamTable<ScriptTypes>;
};

// Reads every argument in parameter order, the first failure ending it.
template <typename Types, typename Storage, size_t... I>
bool ReadAll(NativeCallContext& ctx, int firstArg, Storage& storage, std::index_sequence<I...>)
{
    return (NativeArgTraits<std::tuple_element_t<I, Types>>::Read(ctx, firstArg + int(I), std::get<I>(storage)) &&
            ...);
}

template <auto F, typename R, typename... Args>
SQInteger Call(NativeCallContext& ctx, int firstArg)
{
    using T = Traits<R, Args...>;
    using Types = typename T::ScriptTypes;
    using Storage = typename T::Table::Storage;
    constexpr size_t kCount = std::tuple_size_v<Types>;
    Storage storage{};
    if (!ReadAll<Types>(ctx, firstArg, storage, std::make_index_sequence<kCount>{}))
        return SQ_ERROR;
    return [&]<size_t... I>(std::index_sequence<I...>) -> SQInteger {
        if constexpr (T::kTakesContext)
        {
            if constexpr (std::is_void_v<R>)
            {
                F(ctx, NativeArgTraits<std::tuple_element_t<I, Types>>::Get(std::get<I>(storage))...);
                return 0;
            }
            else
            {
                R result = F(ctx, NativeArgTraits<std::tuple_element_t<I, Types>>::Get(std::get<I>(storage))...);
                return NativeReturnTraits<R>::Push(ctx, result);
            }
        }
        else if constexpr (std::is_void_v<R>)
        {
            F(NativeArgTraits<std::tuple_element_t<I, Types>>::Get(std::get<I>(storage))...);
            return 0;
        }
        else
        {
            R result = F(NativeArgTraits<std::tuple_element_t<I, Types>>::Get(std::get<I>(storage))...);
            return NativeReturnTraits<R>::Push(ctx, result);
        }
    }(std::make_index_sequence<kCount>{});
}

template <auto F, int FirstArg, typename Fn = decltype(F)>
struct Thunk;

template <auto F, int FirstArg, typename R, typename... Args>
struct Thunk<F, FirstArg, R (*)(Args...)>
{
    using Table = typename Traits<R, Args...>::Table;
    static SQInteger Run(HSQUIRRELVM vm)
    {
        const ScriptEntryWatch::NativeMark inNative;
        NativeCallContext ctx(vm);
        return Call<F, R, Args...>(ctx, FirstArg);
    }
};

// Calls visit(entry, letter) for each letter of a typemask, entries counted
// from 0: letters joined by "|" form one entry, blanks separate. False as
// soon as visit gives false.
template <typename Visit>
constexpr bool EachTypemaskLetter(const char* mask, Visit visit)
{
    int entry = -1;
    bool joined = false;
    for (const char* c = mask; *c; ++c)
    {
        if (*c == ' ')
            continue;
        if (*c == '|')
        {
            joined = true;
            continue;
        }
        if (!joined)
            ++entry;
        joined = false;
        if (!visit(entry, *c))
            return false;
    }
    return true;
}

// Entries of a typemask. Also read at run time by the registration manifest.
constexpr int TypemaskEntries(const char* mask)
{
    int entries = 0;
    EachTypemaskLetter(mask, [&entries](int entry, char) {
        entries = entry + 1;
        return true;
    });
    return entries;
}

// True when each letter of every typemask entry names values the reader of
// its parameter takes; entry firstEntry is parameter 0, entries before it
// and past the parameters go unchecked. '.' lets every value through to the
// reader, which then refuses what it does not take, so it fits any. A
// reader stating no letters takes none.
constexpr bool TypemaskLettersFit(const char* mask, const NativeParam* params, uint32_t count, int firstEntry)
{
    return EachTypemaskLetter(mask, [=](int entry, char letter) {
        const int param = entry - firstEntry;
        if (param < 0 || param >= int(count) || letter == '.')
            return true;
        for (const char* taken = params[param].letters; taken && *taken; ++taken)
        {
            if (*taken == letter)
                return true;
        }
        return false;
    });
}

// Not constexpr: reaching it in a row's constant evaluation stops the build.
inline void TypemaskDisagreesWithParameters() {}
inline void TypemaskLetterNotReadByParameter() {}

} // namespace native_detail

// The SQFUNCTION running F: functions read their first script argument after
// the environment object (arg 1), methods their "this" (arg 0).
template <auto F>
inline constexpr SQFUNCTION NativeFunctionOf = &native_detail::Thunk<F, 1>::Run;
template <auto F>
inline constexpr SQFUNCTION NativeMethodOf = &native_detail::Thunk<F, 0>::Run;

// A row of a family's table, its typemask checked against F's parameters
// at compile time (the environment object is the typemask's first entry).
template <auto F>
consteval NativeFunctionRow Native(const char* name, const char* typemask)
{
    using Table = typename native_detail::Thunk<F, 1>::Table;
    if (native_detail::TypemaskEntries(typemask) != int(Table::kCount) + 1)
        native_detail::TypemaskDisagreesWithParameters();
    if (!native_detail::TypemaskLettersFit(typemask, Table::kParams, Table::kCount, 1))
        native_detail::TypemaskLetterNotReadByParameter();
    return {name, typemask, NativeFunctionOf<F>, &Table::kInfo};
}

// A method row: a positive count requires exactly that many parameters,
// "this" included, and must match F's; a negative one (at least -n) leaves
// the reading of the rest to F. A typemask may stop short of the count: the
// parameters past it are not checked by the VM (a "_set" value of any kind).
template <auto F>
consteval NativeMethod Method(const char* name, SQInteger paramCheck, const char* typemask)
{
    using Table = typename native_detail::Thunk<F, 0>::Table;
    if (paramCheck > 0 && paramCheck != SQInteger(Table::kCount))
        native_detail::TypemaskDisagreesWithParameters();
    if (typemask && paramCheck > 0 && native_detail::TypemaskEntries(typemask) > int(paramCheck))
        native_detail::TypemaskDisagreesWithParameters();
    if (typemask && !native_detail::TypemaskLettersFit(typemask, Table::kParams, Table::kCount, 0))
        native_detail::TypemaskLetterNotReadByParameter();
    return {name, NativeMethodOf<F>, paramCheck, typemask};
}
