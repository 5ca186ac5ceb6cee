#pragma once

#include <cstddef>
#include <cstdint>

#include <squirrel.h>

// The rows below are static tables: every pointer in them names a literal or
// another static table.

// One method of a native class: a positive count requires exactly that many
// parameters ("this" included), a negative one at least that many, 0 none;
// a null typemask checks no types.
struct NativeMethod
{
    const char* name;
    SQFUNCTION native;
    SQInteger paramCheck;
    const char* typemask;
};

// A native class; its address is the class's type tag unless it names
// another class's (a full class standing in for a bare one every reader
// checks). The method table ends with a row whose name is null.
struct NativeClassDescriptor
{
    const char* name;
    const char* baseName;
    const NativeMethod* methods;
    const NativeClassDescriptor* typeTag = nullptr;
};

inline SQUserPointer NativeClassTag(const NativeClassDescriptor& descriptor)
{
    return const_cast<NativeClassDescriptor*>(descriptor.typeTag ? descriptor.typeTag : &descriptor);
}

// What the generic sweep and the manifest know of a native's parameters
// (made by the adapter in NativeFunction.h).
struct NativeParam
{
    enum class Kind : uint8_t
    {
        Value,             // read by its own rule; the sweep passes a default
        Reference,         // a non-null reference of objectType
        NullableReference, // the same, a reference to null accepted
        Unread,
        SceneOrInstance,   // a Scene3d reference or an Item reference to an instance

    };
    Kind kind = Kind::Value;
    int32_t objectType = 0;
    // For instances of value classes: the root-table class the sweep builds
    // a default from ("Vector", "Matrix4"...).
    const char* className = nullptr;
    // The typemask letters of the values the reader takes (NativeLetters):
    // a row whose typemask lets another through does not build.
    const char* letters = nullptr;
};

// Typemask letters readers take: any value (every type letter), an
// instance ("CObject" references, value classes), numbers, integers (which
// read a bool as 0 or 1 too), a bool, a string, and a rectangle (any value
// with its four keys).
namespace NativeLetters {
inline constexpr const char* kAny = "abcfginoprstuvxy";
inline constexpr const char* kInstance = "x";
inline constexpr const char* kNumber = "ifn";
inline constexpr const char* kInteger = "ifnb";
inline constexpr const char* kBool = "b";
inline constexpr const char* kString = "s";
inline constexpr const char* kRect = "xt";
} // namespace NativeLetters

struct NativeSignatureInfo
{
    const NativeParam* params;
    uint32_t count;
};

// One row of a family's natives, made by Native<F>(name, typemask): the
// count comes from the typemask. Aliases are rows sharing a native.
struct NativeFunctionRow
{
    const char* name;
    const char* typemask;
    SQFUNCTION native;
    // Null for a native written by hand (tests, benches).
    const NativeSignatureInfo* signature = nullptr;
};

// One root-table constant.
struct NativeConstantRow
{
    enum class Kind : uint8_t
    {
        Integer,
        Float,
    };
    const char* name;
    Kind kind;
    SQInteger integer;
    SQFloat real;
};

constexpr NativeConstantRow IntegerConstant(const char* name, SQInteger value)
{
    return {name, NativeConstantRow::Kind::Integer, value, 0.0f};
}
constexpr NativeConstantRow FloatConstant(const char* name, SQFloat value)
{
    return {name, NativeConstantRow::Kind::Float, 0, value};
}

// A "CObject" of the type without an object ("NullItem").
struct NativeNullReferenceRow
{
    const char* name;
    int32_t objectType;
};

// Sees every registration into one VM, in order; the manifest test gives
// one to the VM it opens (ZedezivVM::SetRegistrationObserver).
class NativeRegistrationObserver
{
public:
    virtual ~NativeRegistrationObserver() = default;
    virtual void OnFunction(const NativeFunctionRow& row) = 0;
    virtual void OnClass(const NativeClassDescriptor& descriptor) = 0;
    virtual void OnConstant(const NativeConstantRow& row) = 0;
    virtual void OnNullReference(const NativeNullReferenceRow& row) = 0;
};

// The plain native in the root table under its name, requiring exactly as
// many parameters as the typemask has entries. A later registration of the
// name replaces the earlier one.
void RegisterNativeFunction(HSQUIRRELVM vm, SQFUNCTION native, const char* name, const char* typemask);
void RegisterNativeRow(HSQUIRRELVM vm, const NativeFunctionRow& row);
// False, with the stack as it was, for a missing base or a failed creation.
bool DeclareNativeClass(HSQUIRRELVM vm, const NativeClassDescriptor& descriptor);

// Tables, registered in row order.
void RegisterNatives(HSQUIRRELVM vm, const NativeFunctionRow* rows, size_t count);
void RegisterConstants(HSQUIRRELVM vm, const NativeConstantRow* rows, size_t count);
void RegisterNullReferences(HSQUIRRELVM vm, const NativeNullReferenceRow* rows, size_t count);
template <size_t N>
void RegisterNatives(HSQUIRRELVM vm, const NativeFunctionRow (&rows)[N])
{
    RegisterNatives(vm, rows, N);
}
template <size_t N>
void RegisterConstants(HSQUIRRELVM vm, const NativeConstantRow (&rows)[N])
{
    RegisterConstants(vm, rows, N);
}
template <size_t N>
void RegisterNullReferences(HSQUIRRELVM vm, const NativeNullReferenceRow (&rows)[N])
{
    RegisterNullReferences(vm, rows, N);
}

// A new instance of a root-table class without running its constructor,
// holding the pointer and hook. False with the stack restored on failure.
bool PushNativeInstance(HSQUIRRELVM vm, const char* className, SQUserPointer userPointer, SQRELEASEHOOK releaseHook);
// A new instance of a root-table class, with or without its constructor;
// the failure is reported as a binding error.
bool InstantiateScriptClass(HSQUIRRELVM vm, const char* className, bool runConstructor);
// Logs "Binding error: <text>" with the script call stack; always false.
bool ReportBindingError(HSQUIRRELVM vm, const char* text);
