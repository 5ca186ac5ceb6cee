/*
 * Exposes the platform's input devices to scripts as natives, along with integer constants for
 * device types, input indices and key codes. Every device lookup goes through FindDevice, which
 * asks the platform for its current input system on each call. A script therefore sees whichever
 * system is bound at that moment and gets a null device when none is. The per-device natives take
 * a device reference and forward to the device's own key and value queries, and DeviceKeyPressed
 * combines the current and previous key states. RegisterInputBindings installs the native table
 * and then the constant table, and RegisterFileInputBindings puts the file natives ahead of both.
 */
#include "script/api/InputBindings.h"

#include "core/nList.h"
#include "core/nString.h"
#include "platform/Platform.h"
#include "platform/input/nInputDevice.h"
#include "platform/input/nInputSystem.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/FileBindings.h"

namespace {

// Null (a reference without an object) while no viewer has bound an input
// system, and for a name no device has.
nInputDevice* FindDevice(const char* name)
{
    // The input system is fetched again on every call, so a viewer that binds or unbinds one
    // between two script calls is seen at the very next lookup.
    nInputSystem* input = Bv::Platform::Get()->GetInputSystem();
    return input ? input->GetDevice(name) : nullptr;
}

// The mouse and keyboard lookups use the fixed names "mouse" and "keyboard", so they return null
// on any input system whose devices carry other names.
nInputDevice* GetMouseDevice()
{
    return FindDevice("mouse");
}

nInputDevice* GetKeyboardDevice()
{
    return FindDevice("keyboard");
}

// The device name reaches FindDevice as the script gave it, and the row's ".s" mask asks for a
// string argument.
nInputDevice* GetInputDevice(const char* name)
{
    return FindDevice(name);
}

// Builds one array and reports one pushed value. With no input system bound, no name is listed,
// and the script still receives an array, just an empty one.
NativePushed GetDeviceList(NativeCallContext& ctx)
{
    nList<nString> names;
    if (nInputSystem* input = Bv::Platform::Get()->GetInputSystem())
        input->GetDeviceList(names, 0);
    HSQUIRRELVM vm = ctx.GetVM();
    // The array is pushed first so it sits at -2 while each name is pushed above it at -1.
    // sq_arrayappend pops the name into the array, leaving the array on top for the next name.
    sq_newarray(vm, 0);
    // The list is walked from head along next pointers, so the array keeps the order in which the
    // input system listed its devices.
    for (auto* node = names.GetHead(); node; node = node->next)
    {
        // A length of -1 makes Squirrel measure the text up to its terminating null.
        sq_pushstring(vm, node->value.GetText(), -1);
        sq_arrayappend(vm, -2);
    }
    // One value left on the stack: the array.
    return {1};
}

// The strength is not clamped or checked here; it reaches the device exactly as the script passed
// it.
void DeviceSetEffect(nInputDevice& device, float strength)
{
    device.SetEffect(strength);
}

bool DeviceIsKeyDown(nInputDevice& device, int32_t key)
{
    return device.IsKeyDown(key);
}

bool DeviceWasKeyDown(nInputDevice& device, int32_t key)
{
    return device.WasKeyDown(key);
}

// True only in the poll in which the key went down.
bool DeviceKeyPressed(nInputDevice& device, int32_t key)
{
    // Compares two polls. Example: a key down now and up at the previous poll gives true; held
    // across both polls it gives false, because WasKeyDown is then true as well.
    return device.IsKeyDown(key) && !device.WasKeyDown(key);
}

// The value comes in under the mask letter 'n', so a script may pass an integer or a float. The
// device's bool answer is handed back to the script unchanged.
bool DeviceInputSetValue(nInputDevice& device, int32_t input, float value)
{
    return device.SetValue(input, value);
}

float DeviceInputValue(nInputDevice& device, int32_t input)
{
    return device.GetValue(input);
}

// Paired with DeviceInputValue, this lets a script take the difference between the device's
// current and last value of one input, for example how far an axis moved.
float DeviceInputLastValue(nInputDevice& device, int32_t input)
{
    return device.GetLastValue(input);
}

// Each row binds a function to its script name and a Squirrel type mask. The leading '.' accepts
// any receiver, 'x' an instance (the device reference), 'i' an integer, 'f' a float, 'n' an
// integer or float, and 's' a string.
const NativeFunctionRow kNatives[] = {
    Native<GetMouseDevice>("GetMouseDevice", "."),
    Native<GetKeyboardDevice>("GetKeyboardDevice", "."),
    Native<GetInputDevice>("GetInputDevice", ".s"),
    Native<GetDeviceList>("GetDeviceList", "."),
    Native<DeviceSetEffect>("DeviceSetEffect", ".xf"),
    Native<DeviceIsKeyDown>("DeviceIsKeyDown", ".xi"),
    Native<DeviceWasKeyDown>("DeviceWasKeyDown", ".xi"),
    Native<DeviceKeyPressed>("DeviceKeyPressed", ".xi"),
    Native<DeviceInputSetValue>("DeviceInputSetValue", ".xin"),
    Native<DeviceInputValue>("DeviceInputValue", ".xi"),
    Native<DeviceInputLastValue>("DeviceInputLastValue", ".xi"),
};

// Device types, input indices (axes, then buttons), key codes: the input
// system's own values (nInputDevice.h), in the scripts' order of groups.
const NativeConstantRow kConstants[] = {
    IntegerConstant("DeviceTypeKeyboard", 1),
    IntegerConstant("DeviceTypeMouse", 2),
    IntegerConstant("DeviceTypeGame", 3),
    IntegerConstant("DeviceAxisX", 1),
    IntegerConstant("DeviceAxisY", 2),
    IntegerConstant("DeviceAxisZ", 3),
    IntegerConstant("DeviceAxisS", 4),
    IntegerConstant("DeviceAxisT", 5),
    IntegerConstant("DeviceAxisR", 6),
    IntegerConstant("DeviceAxisRotX", 7),
    IntegerConstant("DeviceAxisRotY", 8),
    IntegerConstant("DeviceAxisRotZ", 9),
    IntegerConstant("DeviceAxisRotS", 10),
    IntegerConstant("DeviceAxisRotT", 11),
    IntegerConstant("DeviceAxisRotR", 12),
    IntegerConstant("DeviceButton0", 13),
    IntegerConstant("DeviceButton1", 14),
    IntegerConstant("DeviceButton2", 15),
    IntegerConstant("DeviceButton3", 16),
    IntegerConstant("DeviceButton4", 17),
    IntegerConstant("DeviceButton5", 18),
    IntegerConstant("DeviceButton6", 19),
    IntegerConstant("DeviceButton7", 20),
    IntegerConstant("DeviceButton8", 21),
    IntegerConstant("DeviceButton9", 22),
    IntegerConstant("DeviceButton10", 23),
    IntegerConstant("DeviceButton11", 24),
    IntegerConstant("DeviceButton12", 25),
    IntegerConstant("DeviceButton13", 26),
    IntegerConstant("DeviceButton14", 27),
    IntegerConstant("DeviceButton15", 28),
    IntegerConstant("KeyLShift", 1),
    IntegerConstant("KeyRShift", 2),
    IntegerConstant("KeyLCtrl", 3),
    IntegerConstant("KeyRCtrl", 4),
    IntegerConstant("KeyLAlt", 5),
    IntegerConstant("KeyRAlt", 6),
    IntegerConstant("KeyLWin", 7),
    IntegerConstant("KeyRWin", 8),
    IntegerConstant("KeyTab", 9),
    IntegerConstant("KeyCapsLock", 10),
    IntegerConstant("KeySpace", 11),
    IntegerConstant("KeyBackspace", 12),
    IntegerConstant("KeyReturn", 40),
    IntegerConstant("KeyAdd", 51),
    IntegerConstant("KeySub", 52),
    IntegerConstant("KeyMul", 53),
    IntegerConstant("KeyDiv", 54),
    IntegerConstant("KeyEnter", 55),
    IntegerConstant("KeyInsert", 13),
    IntegerConstant("KeySuppr", 14),
    IntegerConstant("KeyHome", 15),
    IntegerConstant("KeyEnd", 16),
    IntegerConstant("KeyPageUp", 17),
    IntegerConstant("KeyPageDown", 18),
    IntegerConstant("KeyUpArrow", 19),
    IntegerConstant("KeyDownArrow", 20),
    IntegerConstant("KeyLeftArrow", 21),
    IntegerConstant("KeyRightArrow", 22),
    IntegerConstant("KeyEscape", 23),
    IntegerConstant("KeyF1", 24),
    IntegerConstant("KeyF2", 25),
    IntegerConstant("KeyF3", 26),
    IntegerConstant("KeyF4", 27),
    IntegerConstant("KeyF5", 28),
    IntegerConstant("KeyF6", 29),
    IntegerConstant("KeyF7", 30),
    IntegerConstant("KeyF8", 31),
    IntegerConstant("KeyF9", 32),
    IntegerConstant("KeyF10", 33),
    IntegerConstant("KeyF11", 34),
    IntegerConstant("KeyF12", 35),
    IntegerConstant("KeyPrintScreen", 36),
    IntegerConstant("KeyScrollLock", 37),
    IntegerConstant("KeyPause", 38),
    IntegerConstant("KeyNumLock", 39),
    IntegerConstant("KeyNumpad0", 41),
    IntegerConstant("KeyNumpad1", 42),
    IntegerConstant("KeyNumpad2", 43),
    IntegerConstant("KeyNumpad3", 44),
    IntegerConstant("KeyNumpad4", 45),
    IntegerConstant("KeyNumpad5", 46),
    IntegerConstant("KeyNumpad6", 47),
    IntegerConstant("KeyNumpad7", 48),
    IntegerConstant("KeyNumpad8", 49),
    IntegerConstant("KeyNumpad9", 50),
    IntegerConstant("KeyA", 56),
    IntegerConstant("KeyB", 57),
    IntegerConstant("KeyC", 58),
    IntegerConstant("KeyD", 59),
    IntegerConstant("KeyE", 60),
    IntegerConstant("KeyF", 61),
    IntegerConstant("KeyG", 62),
    IntegerConstant("KeyH", 63),
    IntegerConstant("KeyI", 64),
    IntegerConstant("KeyJ", 65),
    IntegerConstant("KeyK", 66),
    IntegerConstant("KeyL", 67),
    IntegerConstant("KeyM", 68),
    IntegerConstant("KeyN", 69),
    IntegerConstant("KeyO", 70),
    IntegerConstant("KeyP", 71),
    IntegerConstant("KeyQ", 72),
    IntegerConstant("KeyR", 73),
    IntegerConstant("KeyS", 74),
    IntegerConstant("KeyT", 75),
    IntegerConstant("KeyU", 76),
    IntegerConstant("KeyV", 77),
    IntegerConstant("KeyW", 78),
    IntegerConstant("KeyX", 79),
    IntegerConstant("KeyY", 80),
    IntegerConstant("KeyZ", 81),
    IntegerConstant("KeyButton0", 82),
    IntegerConstant("KeyButton1", 83),
    IntegerConstant("KeyButton2", 84),
    IntegerConstant("KeyButton3", 85),
    IntegerConstant("KeyButton4", 86),
    IntegerConstant("KeyButton5", 87),
    IntegerConstant("KeyButton6", 88),
    IntegerConstant("KeyButton7", 89),
    IntegerConstant("KeyButton8", 90),
    IntegerConstant("KeyButton9", 91),
    IntegerConstant("KeyButton10", 92),
    IntegerConstant("KeyButton11", 93),
    IntegerConstant("KeyButton12", 94),
    IntegerConstant("KeyButton13", 95),
    IntegerConstant("KeyButton14", 96),
    IntegerConstant("KeyButton15", 97),
    IntegerConstant("KeyButton16", 98),
    IntegerConstant("KeyButton17", 99),
    IntegerConstant("KeyButton18", 100),
    IntegerConstant("KeyButton19", 101),
    IntegerConstant("KeyButton20", 102),
    IntegerConstant("KeyButton21", 103),
    IntegerConstant("KeyButton22", 104),
    IntegerConstant("KeyButton23", 105),
    IntegerConstant("KeyButton24", 106),
    IntegerConstant("KeyButton25", 107),
    IntegerConstant("KeyButton26", 108),
    IntegerConstant("KeyButton27", 109),
    IntegerConstant("KeyButton28", 110),
    IntegerConstant("KeyButton29", 111),
    IntegerConstant("KeyButton30", 112),
    IntegerConstant("KeyBack", 113),
    IntegerConstant("KeyStart", 114),
    IntegerConstant("KeySelect", 115),
    IntegerConstant("KeyL1", 116),
    IntegerConstant("KeyL2", 117),
    IntegerConstant("KeyL3", 118),
    IntegerConstant("KeyR1", 119),
    IntegerConstant("KeyR2", 120),
    IntegerConstant("KeyR3", 121),
    IntegerConstant("KeyCrossUp", 122),
    IntegerConstant("KeyCrossDown", 123),
    IntegerConstant("KeyCrossLeft", 124),
    IntegerConstant("KeyCrossRight", 125),
};

} // namespace

// Registers the eleven natives of kNatives, then the constants of kConstants, into the given VM.
void RegisterInputBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kNatives);
    RegisterConstants(vm, kConstants);
}

// The file family is registered first, then the input natives and their constants, all into the
// same VM.
void RegisterFileInputBindings(HSQUIRRELVM vm)
{
    RegisterFileBindings(vm);
    RegisterInputBindings(vm);
}
