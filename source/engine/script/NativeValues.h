#pragma once

#include <cstdint>

#include <squirrel.h>

#include "core/nMinMax.h"
#include "core/nVector.h"
#include "core/tVector2.h"

struct NativeClassDescriptor;

// A rectangle as natives exchange it: start and end corners.
struct nScriptRect
{
    int32_t sx;
    int32_t sy;
    int32_t ex;
    int32_t ey;
};

// The native classes holding maths records. The runtime declares bare ones
// (no methods) unless the VM's script API brings its full classes, which
// carry the bare ones' type tags: every reader checks those.
extern const NativeClassDescriptor g_bareVectorClass;
extern const NativeClassDescriptor g_bareUVClass;

// The payloads of "Vector" and "UV" instances: one allocation and one
// release hook serve every maker, so any instance's payload can be freed
// and replaced by any method. Null when out of memory.
nVector* NewVectorPayload(const nVector& value);
SQInteger VectorReleaseHook(SQUserPointer payload, SQInteger size);
tVector2<float>* NewUVPayload(const tVector2<float>& value);
SQInteger UVReleaseHook(SQUserPointer payload, SQInteger size);

// Script integers are 64-bit; 32-bit engine values keep the low 32 bits
// (two's complement, so 0xFFFFFFFF and -1 give the same bits). Floats
// truncate toward zero, saturating at the target's range, NaN giving 0.
int32_t ScriptIntegerToI32(SQInteger value);
uint32_t ScriptIntegerToU32(SQInteger value);
int32_t ScriptFloatToI32(double value);
uint32_t ScriptFloatToU32(double value);
int64_t ScriptFloatToI64(double value);

// A "Vector" built by running the script class's constructor, then setting
// x, y, z, w. False, with a binding error logged and nothing pushed, when
// it cannot be made.
bool NewScriptVector(HSQUIRRELVM vm, float x, float y, float z, float w);
// A "Vector" holding a copy, constructor not run.
bool PushVector(HSQUIRRELVM vm, const nVector& v);
bool PushUV(HSQUIRRELVM vm, const tVector2<float>& uv);
// The value at a stack index; false (with the library's "invalid type tag"
// as last error) for anything but an instance of the class.
bool GetVectorArg(HSQUIRRELVM vm, SQInteger index, nVector& out);
bool GetUVArg(HSQUIRRELVM vm, SQInteger index, tVector2<float>& out);
// "MinMax" and "Rect" are script classes of the core script; false with a
// binding error logged and nothing pushed when they cannot be made.
bool PushMinMax(HSQUIRRELVM vm, const nMinMax& box);
bool PushRect(HSQUIRRELVM vm, const nScriptRect& rect);
// Reads sx, sy, ex, ey as numbers, truncated (saturating) to integers; false
// with the VM's last error set when a member is missing or not a number.
bool GetRectArg(HSQUIRRELVM vm, SQInteger index, nScriptRect& out);
