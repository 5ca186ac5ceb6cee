#pragma once
// Reading a compiled record while writing ISL text: shared by the halves of
// the ISL compiler.

#include <cstdint>

#include "video/nShader.h"
#include "video/nShaderTreeCompiler.h"

namespace nISLRecord {

inline const char* Var(const nCShaderBlock* record)
{
    return record->variable.GetText() ? record->variable.GetText() : "";
}

// A record that can be used in an expression: named and typed.
inline bool HasOutput(const nCShaderBlock* record)
{
    return record->type != ShaderTypeNone && !record->variable.IsTextEmpty();
}

inline bool IsScalarOrVector(uint32_t type)
{
    return type == ShaderTypeFloat || type == ShaderTypeVec2 || type == ShaderTypeVec3 || type == ShaderTypeVec4;
}

} // namespace nISLRecord
