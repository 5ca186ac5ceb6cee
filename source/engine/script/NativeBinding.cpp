/*
 * Installs natives into a Squirrel VM's root table: plain functions, classes with methods, numeric
 * constants and null references. When the engine VM has a registration observer, it is told of
 * each one. The registering routines leave the stack at the height they found it, and the two
 * instance builders leave one new instance on top. Where a failure is checked, the saved top is
 * restored, and the bool routines return false.
 */
#include "script/NativeBinding.h"

#include <string>

#include "script/ZedezivVM.h"
#include "script/nCObject.h"
#include "script/nSquirrelVM.h"

namespace {

// The observer the engine VM running the registration was given, if any.
NativeRegistrationObserver* RegistrationObserverOf(HSQUIRRELVM vm)
{
    // Null when the Squirrel VM has no engine VM behind it, or when that VM has no observer.
    const ZedezivVM* owner = ZedezivVM::FromSquirrel(vm);
    return owner ? owner->GetRegistrationObserver() : nullptr;
}

} // namespace

void RegisterNativeFunction(HSQUIRRELVM vm, SQFUNCTION native, const char* name, const char* typemask)
{
    RegisterNativeRow(vm, NativeFunctionRow{name, typemask, native, nullptr});
}

void RegisterNativeRow(HSQUIRRELVM vm, const NativeFunctionRow& row)
{
    if (NativeRegistrationObserver* observer = RegistrationObserverOf(vm))
        observer->OnFunction(row);
    SQFUNCTION native = row.native;
    const char* name = row.name;
    const char* typemask = row.typemask;
    sq_pushroottable(vm);
    sq_pushstring(vm, name, -1);
    sq_newclosure(vm, native, 0);
    sq_setnativeclosurename(vm, -1, name);
    // SQ_MATCHTYPEMASKSTRING takes the parameter count from the typemask, one entry per parameter
    // with "this" first.
    sq_setparamscheck(vm, SQ_MATCHTYPEMASKSTRING, typemask);
    // Key and closure go into the root table at -3; the pop then removes the root table.
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
}

bool DeclareNativeClass(HSQUIRRELVM vm, const NativeClassDescriptor& descriptor)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, descriptor.name, -1);
    if (descriptor.baseName)
    {
        sq_pushstring(vm, descriptor.baseName, -1);
        // sq_get replaces the base name with its value in the root table, and that value must be a
        // class.
        if (SQ_FAILED(sq_get(vm, -3)) || sq_gettype(vm, -1) != OT_CLASS)
        {
            sq_settop(vm, top);
            return false;
        }
    }
    // With a base, sq_newclass consumes the base class, so both paths leave root, name, new class.
    if (SQ_FAILED(sq_newclass(vm, descriptor.baseName ? SQTrue : SQFalse)))
    {
        sq_settop(vm, top);
        return false;
    }
    // Only a class that was created is reported; the failures above return without the observer
    // seeing them.
    if (NativeRegistrationObserver* observer = RegistrationObserverOf(vm))
        observer->OnClass(descriptor);
    sq_settypetag(vm, -1, NativeClassTag(descriptor));
    // A null table adds no methods; otherwise rows stop at the first null name.
    for (const NativeMethod* row = descriptor.methods; row && row->name; ++row)
    {
        sq_pushstring(vm, row->name, -1);
        sq_newclosure(vm, row->native, 0);
        sq_setparamscheck(vm, row->paramCheck, row->typemask);
        sq_setnativeclosurename(vm, -1, row->name);
        sq_newslot(vm, -3, SQFalse);
    }
    // The engine VM keeps the reference class to push references without
    // looking it up by name.
    if (&descriptor == &g_cobjectClass)
        NoteReferenceClass(vm, -1);
    sq_newslot(vm, -3, SQFalse);
    sq_settop(vm, top);
    return true;
}

void RegisterNatives(HSQUIRRELVM vm, const NativeFunctionRow* rows, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        RegisterNativeRow(vm, rows[i]);
}

void RegisterConstants(HSQUIRRELVM vm, const NativeConstantRow* rows, size_t count)
{
    NativeRegistrationObserver* observer = RegistrationObserverOf(vm);
    // The root table is pushed once for all rows and popped after the last. Any kind but Float
    // pushes the integer field.
    sq_pushroottable(vm);
    for (size_t i = 0; i < count; ++i)
    {
        if (observer)
            observer->OnConstant(rows[i]);
        sq_pushstring(vm, rows[i].name, -1);
        if (rows[i].kind == NativeConstantRow::Kind::Float)
            sq_pushfloat(vm, rows[i].real);
        else
            sq_pushinteger(vm, rows[i].integer);
        sq_newslot(vm, -3, SQFalse);
    }
    sq_pop(vm, 1);
}

void RegisterNullReferences(HSQUIRRELVM vm, const NativeNullReferenceRow* rows, size_t count)
{
    NativeRegistrationObserver* observer = RegistrationObserverOf(vm);
    for (size_t i = 0; i < count; ++i)
    {
        if (observer)
            observer->OnNullReference(rows[i]);
        // Each row restores its own top, so a reference that cannot be pushed leaves no slot and
        // nothing on the stack. The observer has already seen the row.
        const SQInteger top = sq_gettop(vm);
        sq_pushroottable(vm);
        sq_pushstring(vm, rows[i].name, -1);
        if (PushNativeReference(vm, nullptr, rows[i].objectType, false))
            sq_newslot(vm, -3, SQFalse);
        sq_settop(vm, top);
    }
}

bool PushNativeInstance(HSQUIRRELVM vm, const char* className, SQUserPointer userPointer, SQRELEASEHOOK releaseHook)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, className, -1);
    if (SQ_FAILED(sq_get(vm, -2)) || SQ_FAILED(sq_createinstance(vm, -1)))
    {
        sq_settop(vm, top);
        return false;
    }
    // The stack is root, class, instance; removing -2 twice drops the class, then the root table.
    sq_remove(vm, -2);
    sq_remove(vm, -2);
    sq_setinstanceup(vm, -1, userPointer);
    sq_setreleasehook(vm, -1, releaseHook);
    return true;
}

bool InstantiateScriptClass(HSQUIRRELVM vm, const char* className, bool runConstructor)
{
    const SQInteger top = sq_gettop(vm);
    sq_pushroottable(vm);
    sq_pushstring(vm, className, -1);
    if (SQ_FAILED(sq_get(vm, -2)) || sq_gettype(vm, -1) != OT_CLASS)
    {
        sq_settop(vm, top);
        return ReportBindingError(vm, (std::string("Class '") + className + "' is not declared.").c_str());
    }
    if (runConstructor)
    {
        sq_pushroottable(vm);
        // Calling the class with the root table as "this" constructs the instance; sq_call pops
        // that argument and pushes the result above the class.
        if (SQ_FAILED(sq_call(vm, 1, SQTrue, SQTrue)))
        {
            sq_settop(vm, top);
            return ReportBindingError(vm, (std::string("Failed to instantiate class '") + className + "'.").c_str());
        }
    }
    else if (SQ_FAILED(sq_createinstance(vm, -1)))
    {
        sq_settop(vm, top);
        return ReportBindingError(vm, (std::string("Failed to instantiate class '") + className + "'.").c_str());
    }
    // The instance goes where the root table was.
    sq_remove(vm, -2);
    sq_remove(vm, -2);
    return true;
}

bool ReportBindingError(HSQUIRRELVM vm, const char* text)
{
    DumpCallStack((std::string("Binding error: ") + (text ? text : "")).c_str(), vm);
    return false;
}
