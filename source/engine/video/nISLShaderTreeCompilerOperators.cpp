// The ISL compiler's operators: samplers, arithmetic, functions, packing,
// swizzles and builds over the records of their inputs.
#include "video/nISLShaderTreeCompiler.h"

#include "core/Log.h"
#include "video/nISLRecord.h"
#include "video/nShader.h"
#include "video/nShaderBlocks.h"

namespace {

using nISLRecord::HasOutput;
using nISLRecord::IsScalarOrVector;
using nISLRecord::Var;

// Returns the type's name by value, so a caller can take GetText() inside one expression. The name
// comes from nShaderTreeCompiler::TypeName.
nString TypeText(uint32_t type)
{
    nString name;
    nShaderTreeCompiler::TypeName(name, type);
    return name;
}

// Gives the component count of a float or vector type, from 1 to 4. Any other type, matrices and
// samplers included, gives 0, which swizzle and build treat as having nothing to select.
int ComponentCount(uint32_t type)
{
    switch (type)
    {
    case ShaderTypeFloat: return 1;
    case ShaderTypeVec2: return 2;
    case ShaderTypeVec3: return 3;
    case ShaderTypeVec4: return 4;
    default: return 0;
    }
}

// Component letters indexed from 0. Swizzle selectors 1 to 4 index this as selector - 1, and build
// selectors 2 to 5 index it as selector - 2.
const char kComponents[] = "xyzw";

} // namespace

// ---- Operators ----

nCShaderBlock* nISLShaderTreeCompiler::CompileTextureSampler(nShaderBlock* block, uint32_t stages)
{
    // Every operator gets the record first and then compiles its inputs. It names the record's
    // variable and sets its type only after all of its checks have passed.
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[2];
    if (!record || !CompileInputs(block, stages, in, 2))
        return nullptr;
    // The texture's own type picks the function, and the coordinates must
    // have the size that function takes.
    const char* function = nullptr;
    // The accepted pairs are sampler2D with vec2, and sampler3D or samplerCube with vec3. A cube
    // sampler given vec2 coordinates, for example, leaves function null and is rejected below. The
    // result is a vec4 for every accepted pair.
    if (in[0]->type == ShaderTypeSampler2D && in[1]->type == ShaderTypeVec2)
        function = "texture2D";
    else if (in[0]->type == ShaderTypeSampler3D && in[1]->type == ShaderTypeVec3)
        function = "texture3D";
    else if (in[0]->type == ShaderTypeSamplerCube && in[1]->type == ShaderTypeVec3)
        function = "textureCube";
    if (!function || !HasOutput(in[0]) || !HasOutput(in[1]))
    {
        Bv::Log::Error() << "Invalid input to the texture sampler block.\n";
        return nullptr;
    }
    NewVariableName("texel", record);
    AppendStatement(stages, nString::Format("vec4 %s = %s(%s, %s);\n", Var(record), function, Var(in[0]), Var(in[1])));
    record->type = ShaderTypeVec4;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileMix(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[3];
    if (!record || !CompileInputs(block, stages, in, 3))
        return nullptr;
    // The two blended values must share one type, and that type becomes the result type.
    const uint32_t type = in[0]->type;
    if (type != in[1]->type)
    {
        Bv::Log::Error() << "Cannot mix blocks, output do not match.\n";
        return nullptr;
    }
    if (!HasOutput(in[0]) || !HasOutput(in[1]) || !HasOutput(in[2]))
    {
        Bv::Log::Error() << "Block has no output.\n";
        return nullptr;
    }
    if (!IsScalarOrVector(type))
    {
        Bv::Log::Error() << "Cannot mix blocks, incorrect type (" << type << ").\n";
        return nullptr;
    }
    // The factor is either one float applied to every component, or a value of the blended type
    // that gives a factor per component. These match GLSL's mix overloads.
    if (in[2]->type != ShaderTypeFloat && in[2]->type != type)
    {
        Bv::Log::Error() << "Cannot mix blocks, incorrect factor type (" << in[2]->type << ").\n";
        return nullptr;
    }
    NewVariableName("mix", record);
    // The operands are passed as mix(in[1], in[0], factor), so factor 0.0 yields in[1] and 1.0
    // yields in[0]. With factor 0.25 the result is 0.75 * in[1] + 0.25 * in[0].
    AppendStatement(stages, nString::Format("%s %s = mix(%s, %s, %s);\n", TypeText(type).GetText(), Var(record),
                                            Var(in[1]), Var(in[0]), Var(in[2])));
    record->type = type;
    return record;
}

// Shared by add, subtract and divide. Both inputs must have the same float or vector type, which
// the result keeps, and one infix statement is emitted. verb only shapes the error messages, stem
// seeds the variable name, and op is placed between in[0] and in[1].
nCShaderBlock* nISLShaderTreeCompiler::EmitArithmetic(nShaderBlock* block, uint32_t stages, const char* verb,
                                                      const char* stem, const char* op)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[2];
    if (!record || !CompileInputs(block, stages, in, 2))
        return nullptr;
    const uint32_t type = in[0]->type;
    if (type != in[1]->type)
    {
        Bv::Log::Error() << "Cannot " << verb << " blocks, output do not match.\n";
        return nullptr;
    }
    if (!HasOutput(in[0]) || !HasOutput(in[1]))
    {
        Bv::Log::Error() << "Block has no output.\n";
        return nullptr;
    }
    if (!IsScalarOrVector(type))
    {
        Bv::Log::Error() << "Cannot " << verb << " blocks (" << type << ").\n";
        return nullptr;
    }
    NewVariableName(stem, record);
    // Operands keep input order, so subtract gives in[0] - in[1] and divide gives in[0] / in[1].
    // For vec3 inputs a and b, divide emits "vec3 <name> = a / b;".
    AppendStatement(stages, nString::Format("%s %s = %s %s %s;\n", TypeText(type).GetText(), Var(record), Var(in[0]),
                                            op, Var(in[1])));
    record->type = type;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileAdd(nShaderBlock* block, uint32_t stages)
{
    return EmitArithmetic(block, stages, "add", "add", "+");
}

nCShaderBlock* nISLShaderTreeCompiler::CompileSubtract(nShaderBlock* block, uint32_t stages)
{
    return EmitArithmetic(block, stages, "subtract", "sub", "-");
}

nCShaderBlock* nISLShaderTreeCompiler::CompileDivide(nShaderBlock* block, uint32_t stages)
{
    return EmitArithmetic(block, stages, "divide", "div", "/");
}

nCShaderBlock* nISLShaderTreeCompiler::CompileMultiply(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[2];
    if (!record || !CompileInputs(block, stages, in, 2))
        return nullptr;
    // The two types are ordered by their enum value, so the vector-and-matrix pair can be checked
    // whichever input holds the matrix.
    const uint32_t lo = in[0]->type < in[1]->type ? in[0]->type : in[1]->type;
    const uint32_t hi = in[0]->type < in[1]->type ? in[1]->type : in[0]->type;
    // When the types are equal, any float, vector, mat3 or mat4 may multiply by itself, while
    // ShaderTypeNone and samplers fail. When they differ, only vec3 with mat3 or vec4 with mat4
    // pass, in either order; float times vec3, for example, is refused.
    if (lo == hi)
    {
        if (lo == ShaderTypeNone || !HasOutput(in[0]) || !HasOutput(in[1]))
        {
            Bv::Log::Error() << "Block has no output.\n";
            return nullptr;
        }
        if (!IsScalarOrVector(lo) && lo != ShaderTypeMat3 && lo != ShaderTypeMat4)
        {
            Bv::Log::Error() << "Cannot multiply textures.\n";
            return nullptr;
        }
    }
    else if (!((lo == ShaderTypeVec3 && hi == ShaderTypeMat3) || (lo == ShaderTypeVec4 && hi == ShaderTypeMat4)) ||
             !HasOutput(in[0]) || !HasOutput(in[1]))
    {
        Bv::Log::Error() << "Cannot multiply blocks, output do not match.\n";
        return nullptr;
    }
    NewVariableName("mul", record);
    // Any matrix operand goes through n_mtx_mul, mat4 by mat4 included, and plain "*" is used only
    // for scalars and vectors. Arguments keep input order, so a mat4 in[0] with a vec4 in[1] emits
    // "vec4 <name> = n_mtx_mul(m, v);".
    const char* format = (hi == ShaderTypeMat3 || hi == ShaderTypeMat4) ? "%s %s = n_mtx_mul(%s, %s);\n"
                                                                        : "%s %s = %s * %s;\n";
    AppendStatement(stages, nString::Format(format, TypeText(lo).GetText(), Var(record), Var(in[0]), Var(in[1])));
    // lo is the result type: the vector for a mixed pair, otherwise the shared type.
    record->type = lo;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileDot(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[2];
    if (!record || !CompileInputs(block, stages, in, 2))
        return nullptr;
    if (in[0]->type != in[1]->type)
    {
        Bv::Log::Error() << "Cannot compute dot operator, output do not match.\n";
        return nullptr;
    }
    if (!HasOutput(in[0]) || !HasOutput(in[1]) || !IsScalarOrVector(in[0]->type))
    {
        Bv::Log::Error() << "Block has no output.\n";
        return nullptr;
    }
    NewVariableName("dot", record);
    // The result is a float for every accepted input type, and float inputs are accepted as well
    // as vectors.
    AppendStatement(stages, nString::Format("float %s = dot(%s, %s);\n", Var(record), Var(in[0]), Var(in[1])));
    record->type = ShaderTypeFloat;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileCross(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[2];
    if (!record || !CompileInputs(block, stages, in, 2))
        return nullptr;
    // Both inputs must be vec3 with outputs. Anything else is refused before a name is taken or a
    // statement is emitted.
    if (in[0]->type != ShaderTypeVec3 || in[1]->type != ShaderTypeVec3 || !HasOutput(in[0]) || !HasOutput(in[1]))
    {
        Bv::Log::Error() << "Cannot only compute cross product on Vector3.\n";
        return nullptr;
    }
    NewVariableName("cross", record);
    AppendStatement(stages, nString::Format("vec3 %s = cross(%s, %s);\n", Var(record), Var(in[0]), Var(in[1])));
    record->type = ShaderTypeVec3;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileClamp(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[3];
    if (!record || !CompileInputs(block, stages, in, 3))
        return nullptr;
    // GLSL has clamp(T, T, T) and clamp(T, float, float) only.
    const uint32_t type = in[0]->type;
    // The bounds pass when both match the value's type or both are floats. Mixed bounds, such as
    // one float and one vec3, fail. A vec3 value with float bounds emits "vec3 <name> = clamp(v,
    // lo, hi);".
    const bool bounds = (in[1]->type == type && in[2]->type == type) ||
                        (in[1]->type == ShaderTypeFloat && in[2]->type == ShaderTypeFloat);
    if (!IsScalarOrVector(type) || !bounds || !HasOutput(in[0]) || !HasOutput(in[1]) || !HasOutput(in[2]))
    {
        Bv::Log::Error() << "Cannot clamp block, the bounds do not match the input.\n";
        return nullptr;
    }
    NewVariableName("clamp", record);
    AppendStatement(stages, nString::Format("%s %s = clamp(%s, %s, %s);\n", TypeText(type).GetText(), Var(record),
                                            Var(in[0]), Var(in[1]), Var(in[2])));
    record->type = type;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileNormalize(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[1];
    if (!record || !CompileInputs(block, stages, in, 1))
        return nullptr;
    // Accepts a float or vector input; the normalized value keeps that type.
    if (!HasOutput(in[0]) || !IsScalarOrVector(in[0]->type))
    {
        Bv::Log::Error() << "Block has no output.\n";
        return nullptr;
    }
    NewVariableName("normalized", record);
    AppendStatement(stages, nString::Format("%s %s = normalize(%s);\n", TypeText(in[0]->type).GetText(), Var(record),
                                            Var(in[0])));
    record->type = in[0]->type;
    return record;
}

// Shared by sin and cos. It takes exactly one float input, so a vector is refused rather than
// evaluated per component, and it emits "float <name> = function(x);".
nCShaderBlock* nISLShaderTreeCompiler::EmitFloatFunction(nShaderBlock* block, uint32_t stages, const char* stem,
                                                         const char* function)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[1];
    if (!record || !CompileInputs(block, stages, in, 1))
        return nullptr;
    if (in[0]->type != ShaderTypeFloat || !HasOutput(in[0]))
    {
        Bv::Log::Error() << "Incompatible source type.\n";
        return nullptr;
    }
    NewVariableName(stem, record);
    AppendStatement(stages, nString::Format("float %s = %s(%s);\n", Var(record), function, Var(in[0])));
    record->type = ShaderTypeFloat;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileSinus(nShaderBlock* block, uint32_t stages)
{
    return EmitFloatFunction(block, stages, "sin", "sin");
}

nCShaderBlock* nISLShaderTreeCompiler::CompileCosinus(nShaderBlock* block, uint32_t stages)
{
    return EmitFloatFunction(block, stages, "cos", "cos");
}

nCShaderBlock* nISLShaderTreeCompiler::CompilePow(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[2];
    if (!record || !CompileInputs(block, stages, in, 2))
        return nullptr;
    // Base and exponent must both be floats. Each has its own error, so the log shows which input
    // failed.
    if (in[0]->type != ShaderTypeFloat || !HasOutput(in[0]))
    {
        Bv::Log::Error() << "Incompatible value type.\n";
        return nullptr;
    }
    if (in[1]->type != ShaderTypeFloat || !HasOutput(in[1]))
    {
        Bv::Log::Error() << "Incompatible power type.\n";
        return nullptr;
    }
    NewVariableName("pow", record);
    AppendStatement(stages, nString::Format("float %s = pow(%s, %s);\n", Var(record), Var(in[0]), Var(in[1])));
    record->type = ShaderTypeFloat;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileAbs(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[1];
    if (!record || !CompileInputs(block, stages, in, 1))
        return nullptr;
    const uint32_t type = in[0]->type;
    if (!IsScalarOrVector(type) || !HasOutput(in[0]))
    {
        Bv::Log::Error() << "Incompatible value type.\n";
        return nullptr;
    }
    NewVariableName("abs", record);
    // Only vec4 is handled specially. Input (-0.5, 2.0, -3.0, 0.0) becomes (0.5, 2.0, 3.0, 1.0): w
    // is replaced, not made absolute.
    if (type == ShaderTypeVec4)
        // The fourth component is kept at 1.0, as stored materials expect.
        AppendStatement(stages, nString::Format("vec4 %s = vec4(abs(%s.xyz), 1.0);\n", Var(record), Var(in[0])));
    else
        AppendStatement(stages,
                        nString::Format("%s %s = abs(%s);\n", TypeText(type).GetText(), Var(record), Var(in[0])));
    record->type = type;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileUnpackColorToVector(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[1];
    if (!record || !CompileInputs(block, stages, in, 1))
        return nullptr;
    NewVariableName("unpacked_vector", record);
    const char* format = nullptr;
    // Maps the colour range [0, 1] to [-1, 1] as (c - 0.5) * 2, so 0.75 becomes 0.5 and 0.0
    // becomes -1.0. For vec4 the w term subtracts 0 and multiplies by 1, so w is unchanged. vec2
    // and every other type have no format and fail.
    switch (in[0]->type)
    {
    case ShaderTypeFloat: format = "float %s = (%s - 0.5) * 2.0;\n"; break;
    case ShaderTypeVec3: format = "vec3 %s = (%s - vec3(0.5, 0.5, 0.5)) * vec3(2.0, 2.0, 2.0);\n"; break;
    case ShaderTypeVec4: format = "vec4 %s = (%s - vec4(0.5, 0.5, 0.5, 0.0)) * vec4(2.0, 2.0, 2.0, 1.0);\n"; break;
    default: break;
    }
    if (!format || !HasOutput(in[0]))
    {
        Bv::Log::Error() << "Invalid input to unpack to vector.\n";
        return nullptr;
    }
    AppendStatement(stages, nString::Format(format, Var(record), Var(in[0])));
    record->type = in[0]->type;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompilePackVectorToColor(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[1];
    if (!record || !CompileInputs(block, stages, in, 1))
        return nullptr;
    NewVariableName("packed_vector", record);
    const char* format = nullptr;
    // Inverse of the unpack: (v + 1) * 0.5 maps -1.0 to 0.0 and 1.0 to 1.0, so unpacking a packed
    // value restores it. w again passes through unchanged.
    switch (in[0]->type)
    {
    case ShaderTypeFloat: format = "float %s = (%s + 1.0) * 0.5;\n"; break;
    case ShaderTypeVec3: format = "vec3 %s = (%s + vec3(1.0, 1.0, 1.0)) * vec3(0.5, 0.5, 0.5);\n"; break;
    case ShaderTypeVec4: format = "vec4 %s = (%s + vec4(1.0, 1.0, 1.0, 0.0)) * vec4(0.5, 0.5, 0.5, 1.0);\n"; break;
    default: break;
    }
    if (!format || !HasOutput(in[0]))
    {
        Bv::Log::Error() << "Invalid input to pack to vector.\n";
        return nullptr;
    }
    AppendStatement(stages, nString::Format(format, Var(record), Var(in[0])));
    record->type = in[0]->type;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileSwizzle(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[1];
    if (!record || !CompileInputs(block, stages, in, 1))
        return nullptr;
    const auto* swizzle = static_cast<const nSwizzleShaderBlock*>(block);
    // The result type comes from the swizzle block itself; the input type only limits which
    // selectors are valid.
    const uint32_t type = block->GetOutputType();
    if (type == ShaderTypeNone || !HasOutput(in[0]))
    {
        Bv::Log::Error() << "Invalid swizzle, no output.\n";
        return nullptr;
    }
    NewVariableName("swizzle", record);
    const nString typeName = TypeText(type);
    // The statement is built here and appended only once it is whole, so a
    // failing swizzle leaves no partial line behind.
    nString statement;
    // With output vec2 and selectors 1, 1, 0, 0, this emits "vec2 <name> = vec2(f,f);". Zero
    // selectors are skipped wherever they occur, and any selector other than 0 or 1 fails.
    if (in[0]->type == ShaderTypeFloat)
    {
        // A float is repeated once per selector; only "x" exists on it.
        statement = nString::Format("%s %s = %s(", typeName.GetText(), Var(record), typeName.GetText());
        int written = 0;
        for (uint32_t i = 0; i < 4; ++i)
        {
            const int32_t selector = swizzle->GetSelector(i);
            if (selector == 0)
                continue;
            if (selector != 1)
            {
                Bv::Log::Error() << "Impossible swizzle.\n";
                return nullptr;
            }
            if (written++ > 0)
                statement += ",";
            statement += in[0]->variable;
        }
        statement += ")";
    }
    else
    {
        // Here the input must be a vector, and each selector must run from 1 to its component
        // count. On a vec3, selector 4 (w) is refused, while selectors 3, 1, 0, 0 append ".zx".
        const int components = ComponentCount(in[0]->type);
        if (components == 0)
        {
            Bv::Log::Error() << "Invalid component to swizzle.\n";
            return nullptr;
        }
        statement = nString::Format("%s %s = %s.", typeName.GetText(), Var(record), Var(in[0]));
        for (uint32_t i = 0; i < 4; ++i)
        {
            const int32_t selector = swizzle->GetSelector(i);
            if (selector == 0)
                continue;
            if (selector < 0 || selector > components)
            {
                Bv::Log::Error() << "Invalid component to swizzle.\n";
                return nullptr;
            }
            const char letter[2] = {kComponents[selector - 1], 0};
            statement += letter;
        }
    }
    statement += ";\n";
    AppendStatement(stages, statement);
    record->type = type;
    return record;
}

// Each of up to four slots holds either a constant or one input. Selector 0 or 1 emits "0.0" or
// "1.0" without touching the input. A higher selector compiles input i and takes component
// selector - 2 from it, but a float input is used whole whatever its selector.
nCShaderBlock* nISLShaderTreeCompiler::CompileBuild(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    const auto* build = static_cast<const nBuildShaderBlock*>(block);
    nString parts[4];
    int count = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        const int32_t selector = build->GetSelector(i);
        if (selector == 0 || selector == 1)
        {
            parts[count++] = selector == 0 ? "0.0" : "1.0";
            continue;
        }
        // A non-constant selector whose input is null ends the build, and later selectors are
        // ignored. Selectors 2, 4, 0, 5 with inputs r, r, none, none give vec3(r.x, r.z, 0.0).
        if (!block->GetInput(i))
            break;
        const nCShaderBlock* input = CompileBlock(block->GetInput(i), stages);
        if (!input)
            return nullptr;
        if (!HasOutput(input))
        {
            Bv::Log::Error() << "Block has no output.\n";
            return nullptr;
        }
        if (input->type == ShaderTypeFloat)
        {
            parts[count++] = input->variable;
            continue;
        }
        const int component = selector - 2;
        // component 0 to 3 maps to x to w and must exist on the input, so selector 4 (z) on a vec2
        // fails.
        if (component < 0 || component > 3 || component >= ComponentCount(input->type))
        {
            Bv::Log::Error() << "Invalid component to build.\n";
            return nullptr;
        }
        parts[count++] = nString::Format("%s.%c", Var(input), kComponents[component]);
    }
    // With no slots, the record is returned with no variable name, statement or type set here.
    if (count == 0)
        return record;
    NewVariableName("built", record);
    nString statement;
    switch (count)
    {
    case 1: statement = nString::Format("float %s = %s;\n", Var(record), parts[0].GetText()); break;
    case 2:
        statement = nString::Format("vec2 %s = vec2(%s, %s);\n", Var(record), parts[0].GetText(), parts[1].GetText());
        break;
    case 3:
        statement = nString::Format("vec3 %s = vec3(%s, %s, %s);\n", Var(record), parts[0].GetText(),
                                    parts[1].GetText(), parts[2].GetText());
        break;
    default:
        statement = nString::Format("vec4 %s = vec4(%s, %s, %s, %s);\n", Var(record), parts[0].GetText(),
                                    parts[1].GetText(), parts[2].GetText(), parts[3].GetText());
        break;
    }
    AppendStatement(stages, statement);
    // count is 1 to 4 here, so count - 1 always picks an entry; two slots give ShaderTypeVec2.
    static const uint32_t kTypes[] = {ShaderTypeFloat, ShaderTypeVec2, ShaderTypeVec3, ShaderTypeVec4};
    record->type = kTypes[count - 1];
    return record;
}
