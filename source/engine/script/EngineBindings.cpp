#include "script/EngineBindings.h"

#include <string>

#include "platform/Platform.h"
#include "script/CoreNatives.h"
#include "script/NativeBinding.h"
#include "script/NativeValues.h"
#include "script/nCObject.h"
#include "script/base/ObjectType.h"

namespace {

ScriptBindingRegistrar s_families[int(ScriptBindingFamily::Count)] = {};

void RunFamily(HSQUIRRELVM vm, ScriptBindingFamily family)
{
    if (ScriptBindingRegistrar registrar = s_families[int(family)])
        registrar(vm);
}

// The published words differ from the type names for a few kinds, and
// seven kinds have none.
const NativeConstantRow kObjectTypeConstants[] = {
    IntegerConstant("objectTypeUndefined", objectTypeUndefined),
    IntegerConstant("objectTypeDeleted", objectTypeDeleted),
    IntegerConstant("objectTypeEngine", objectTypeEngine),
    IntegerConstant("objectTypeResourceCache", objectTypeResourceSet),
    IntegerConstant("objectTypeProject", objectTypeProject),
    IntegerConstant("objectTypeRenderer", objectTypeRenderer),
    IntegerConstant("objectTypeRaytracer", objectTypeRaytracer),
    IntegerConstant("objectTypeMixer", objectTypeMixer),
    IntegerConstant("objectTypeScene", objectTypeScene3d),
    IntegerConstant("objectTypeClock", objectTypeClock),
    IntegerConstant("objectTypeFont", objectTypeFont),
    IntegerConstant("objectTypeRasterFont", objectTypeRasterFont),
    IntegerConstant("objectTypeUI", objectTypeScene2d),
    IntegerConstant("objectTypeUICursor", objectTypeUICursor),
    IntegerConstant("objectTypeWindow", objectTypeWindow),
    IntegerConstant("objectTypeWidget", objectTypeWidget),
    IntegerConstant("objectTypeSizerWidget", objectTypeSizerWidget),
    IntegerConstant("objectTypeContainerWidget", objectTypeContainerWidget),
    IntegerConstant("objectTypeSpacerWidget", objectTypeSpacerWidget),
    IntegerConstant("objectTypeCanvasWidget", objectTypeCanvasWidget),
    IntegerConstant("objectTypeTextWidget", objectTypeTextWidget),
    IntegerConstant("objectTypeBitmapWidget", objectTypeBitmapWidget),
    IntegerConstant("objectTypeCheckWidget", objectTypeCheckWidget),
    IntegerConstant("objectTypePicture", objectTypePicture),
    IntegerConstant("objectTypeGroup", objectTypeGroup),
    IntegerConstant("objectTypeItem", objectTypeItem),
    IntegerConstant("objectTypeCamera", objectTypeCamera),
    IntegerConstant("objectTypeObject", objectTypeObject),
    IntegerConstant("objectTypeLight", objectTypeLight),
    IntegerConstant("objectTypeInstance", objectTypeInstance),
    IntegerConstant("objectTypeMotion", objectTypeMotion),
    IntegerConstant("objectTypeTrigger", objectTypeTrigger),
    IntegerConstant("objectTypePath", objectTypePath),
    IntegerConstant("objectTypeSound", objectTypeSound),
    IntegerConstant("objectTypeTexture", objectTypeTexture),
    IntegerConstant("objectTypeGeometry", objectTypeGeometry),
    IntegerConstant("objectTypeMaterial", objectTypeMaterial),
    IntegerConstant("objectTypeColShape", objectTypeColShape),
    IntegerConstant("objectTypeConstraint", objectTypeConstraint),
    IntegerConstant("objectTypeMetafile", objectTypeMetafile),
    IntegerConstant("objectTypeMetatag", objectTypeMetatag),
    IntegerConstant("objectTypeHidDevice", objectTypeInputDevice),
    IntegerConstant("objectTypeEditorPlugin", objectTypeEditorPlugin),
    IntegerConstant("objectTypeProjectScene", objectTypeProjectScene),
    IntegerConstant("objectTypeProjectLayer", objectTypeProjectLayer),
    IntegerConstant("objectTypeAnimationSource", objectTypeAutomationSource),
    IntegerConstant("objectTypeAnimationSourceGroup", objectTypeAutomationSourceGroup),
};

void RegisterEngineTypeConstants(HSQUIRRELVM vm)
{
    std::string names[objectTypeCount];
    NativeConstantRow rows[objectTypeCount];
    for (int32_t type = 0; type < objectTypeCount; ++type)
    {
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

} // namespace

void InstallScriptBindingFamily(ScriptBindingFamily family, ScriptBindingRegistrar registrar)
{
    if (family >= ScriptBindingFamily::GeometryTemplateClass && family < ScriptBindingFamily::Count)
        s_families[int(family)] = registrar;
}

void RegisterObjectTypeConstants(HSQUIRRELVM vm)
{
    RegisterConstants(vm, kObjectTypeConstants);
}

void RegisterEngineBindings(HSQUIRRELVM vm)
{
    RegisterCoreNatives(vm);
    const NativeConstantRow clock[] = {
        IntegerConstant("SystemClockFrequency", Bv::Platform::Get()->GetTickFrequency()),
    };
    RegisterConstants(vm, clock);
    RegisterEngineTypeConstants(vm);
    DeclareNativeClass(vm, g_cobjectClass);
    RunFamily(vm, ScriptBindingFamily::GeometryTemplateClass);
    RunFamily(vm, ScriptBindingFamily::Matrix3Class);
    RunFamily(vm, ScriptBindingFamily::Matrix4Class);
    DeclareNativeClass(vm, GetValueClass(nValueClass::Vector));
    DeclareNativeClass(vm, GetValueClass(nValueClass::UV));
    for (int family = int(ScriptBindingFamily::ClockReset); family < int(ScriptBindingFamily::Count); ++family)
        RunFamily(vm, ScriptBindingFamily(family));
}
