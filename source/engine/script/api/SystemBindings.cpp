#include "script/api/SystemBindings.h"

#include <memory>

#include "core/nRandom.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/linux/CursorCounter.h"
#include "script/NativeFunction.h"
#include "script/ZedezivVM.h"
#include "script/base/nIScriptBinding.h"
#include "video/nPluginManager.h"

namespace {

// A negative wait would be read as some 49 days by the host: none at all.
void SystemSleep(int32_t milliseconds)
{
    Bv::Platform::Get()->Sleep(milliseconds > 0 ? milliseconds : 0);
}

int64_t SystemGetClock()
{
    return Bv::Platform::Get()->GetTicks();
}

int32_t SystemGetClockFrequency()
{
    return Bv::Platform::Get()->GetTickFrequency();
}

// Scripts get the platform's locale from PlatformGetLocale.
const char* SystemGetLocale()
{
    return "STUB";
}

nString SystemGetPlatform()
{
    nString name;
    Bv::Platform::Get()->GetName(name);
    return name;
}

// 0 draws nothing: the generator does not move.
uint32_t SystemRand(uint32_t n)
{
    return n == 0 ? 0u : RandomInt(n);
}

void SystemSeedRand(uint32_t seed)
{
    SeedRandom(seed);
}

void SystemShowCursor(bool show)
{
    Bv::CursorCounter::Show(show);
}

// The mount holds the driver; a refused one goes with this hold.
bool SystemMountLocalPath(const char* prefix, const char* folder)
{
    nSharedPtr<Bv::IO::Base> driver(new Bv::IO::CFile(folder));
    return Bv::Platform::Get()->GetFileSystem()->Mount(driver.Get(), prefix);
}

bool SystemHasMountPoint(const char* prefix)
{
    return Bv::Platform::Get()->GetFileSystem()->FindMountPoint(prefix) != nullptr;
}

// Every export is looked up before the library receives the platform; a
// library that gives no interface is refused rather than called into.
NativeResult<bool> SystemLoadBindingPlugin(NativeCallContext& ctx, const char* path)
{
    using Manager = nPluginManager<nIScriptBinding>;
    ZedezivVM* vm = ZedezivVM::FromSquirrel(ctx.GetVM());
    std::unique_ptr<Manager::Plugin> record(vm ? Manager::Open(path, Manager::InterfaceExport::Required) : nullptr);
    std::unique_ptr<nIScriptBinding> binding(record ? Manager::CreateInterface(record.get()) : nullptr);
    if (!binding)
        return NativeFail("Failed to load binding library.");
    nIScriptBinding* registrar = binding.get();
    vm->AddBindingPlugin(std::move(record), std::move(binding));
    registrar->Register(vm);
    return true;
}

const NativeFunctionRow kNatives[] = {
    Native<SystemSleep>("SystemSleep", ".i"),
    Native<SystemGetClock>("SystemGetClock", "."),
    Native<SystemGetClockFrequency>("SystemGetClockFrequency", "."),
    Native<SystemGetLocale>("SystemGetLocale", "."),
    Native<SystemGetPlatform>("SystemGetPlatform", "."),
    Native<SystemRand>("SystemRand", ".n"),
    Native<SystemSeedRand>("SystemSeedRand", ".n"),
    Native<SystemShowCursor>("SystemShowCursor", ".b"),
    Native<SystemMountLocalPath>("SystemMountLocalPath", ".ss"),
    Native<SystemHasMountPoint>("SystemHasMountPoint", ".s"),
    Native<SystemLoadBindingPlugin>("SystemLoadBindingPlugin", ".s"),
};

const NativeConstantRow kHardwareButtons[] = {
    IntegerConstant("HardwareButtonHome", 0),
    IntegerConstant("HardwareButtonMenu", 1),
    IntegerConstant("HardwareButtonBack", 2),
};

} // namespace

void RegisterSystemBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kNatives);
    RegisterConstants(vm, kHardwareButtons);
}
