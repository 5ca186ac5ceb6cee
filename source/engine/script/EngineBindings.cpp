/*
 * Registers the script API into a VM. RegisterEngineBindings declares CObject before the program's
 * class families, and Vector and UV after them. When the api leaves Vector or UV null, it falls
 * back to the runtime's bare value classes. RegisterObjectTypeConstants is a separate step: it
 * publishes a constant only for kinds whose row carries a word.
 */
#include "script/EngineBindings.h"

#include <string>

#include "platform/Platform.h"
#include "script/CoreNatives.h"
#include "script/NativeBinding.h"
#include "script/NativeValues.h"
#include "script/nCObject.h"
#include "script/base/ObjectType.h"

namespace {

void RegisterEngineTypeConstants(HSQUIRRELVM vm)
{
    // The names are kept in an array that lives through RegisterConstants, because the rows are
    // built from their c_str pointers.
    std::string names[objectTypeCount];
    NativeConstantRow rows[objectTypeCount];
    for (int32_t type = 0; type < objectTypeCount; ++type)
    {
        // Spaces are dropped from the type name, so a name "Foo Bar" gives "EngineTypeFooBar".
        names[type] = "EngineType";
        for (const char* c = ObjectTypeName(type); *c; ++c)
        {
            if (*c != ' ')
                names[type] += *c;
        }
        rows[type] = IntegerConstant(names[type].c_str(), type);
    }
    RegisterConstants(vm, rows, objectTypeCount);
}

void RunFamilies(HSQUIRRELVM vm, std::span<const nScriptFamily> families)
{
    for (const nScriptFamily& family : families)
    {
        // A family may carry only kind hooks and no registrar; it registers nothing here.
        if (family.registrar)
            family.registrar(vm);
    }
}

} // namespace

void RegisterObjectTypeConstants(HSQUIRRELVM vm)
{
    // The kinds' rows give the words; the seven without one are skipped.
    NativeConstantRow rows[kPublishedObjectTypeCount];
    size_t count = 0;
    for (int32_t type = 0; type < objectTypeCount; ++type)
    {
        if (const char* word = ObjectKindRow(type).published)
            rows[count++] = IntegerConstant(word, type);
    }
    RegisterConstants(vm, rows, count);
}

void RegisterEngineBindings(HSQUIRRELVM vm, const nScriptApi& api)
{
    RegisterCoreNatives(vm);
    const NativeConstantRow clock[] = {
        IntegerConstant("SystemClockFrequency", Bv::Platform::Get()->GetTickFrequency()),
    };
    RegisterConstants(vm, clock);
    RegisterEngineTypeConstants(vm);
    DeclareNativeClass(vm, g_cobjectClass);
    RunFamilies(vm, api.classes);
    DeclareNativeClass(vm, api.vectorClass ? *api.vectorClass : g_bareVectorClass);
    DeclareNativeClass(vm, api.uvClass ? *api.uvClass : g_bareUVClass);
    RunFamilies(vm, api.families);
}
