#include "video/nISLShaderTreeCompiler.h"

#include <new>

#include "core/Log.h"
#include "video/nShader.h"
#include "video/nShaderBlocks.h"

namespace {

const char* Var(const nCShaderBlock* record)
{
    return record->variable.GetText() ? record->variable.GetText() : "";
}

// A record that can be used in an expression: named and typed.
bool HasOutput(const nCShaderBlock* record)
{
    return record->type != ShaderTypeNone && !record->variable.IsTextEmpty();
}

bool IsScalarOrVector(uint32_t type)
{
    return type == ShaderTypeFloat || type == ShaderTypeVec2 || type == ShaderTypeVec3 || type == ShaderTypeVec4;
}

nString TypeText(uint32_t type)
{
    nString name;
    nShaderTreeCompiler::TypeName(name, type);
    return name;
}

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

const char kComponents[] = "xyzw";

} // namespace

bool nISLShaderTreeCompiler::CompileInputs(nShaderBlock* block, uint32_t stages, nCShaderBlock** out, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        out[i] = CompileBlock(block->GetInput(i), stages);
        if (!out[i])
            return false;
    }
    return true;
}

nCShaderBlock* nISLShaderTreeCompiler::EmitUniform(nShaderBlock* block, uint32_t stages, const char* stem,
                                                   uint32_t type, int32_t semantic)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    NewVariableName(stem, record);
    m_target->AddInput(record->variable.GetText(), type, semantic, ShaderInputUniform, stages, 1);
    record->type = type;
    return record;
}

// ---- Blocks without inputs ----

nCShaderBlock* nISLShaderTreeCompiler::CompileConstant(nShaderBlock* block, uint32_t stages)
{
    const auto* constant = static_cast<const nConstantShaderBlock*>(block);
    if (!IsScalarOrVector(constant->GetValueType()) && constant->GetValueType() != ShaderTypeMat3 &&
        constant->GetValueType() != ShaderTypeMat4)
    {
        // A uniform without a GLSL type would be used undeclared.
        AddCompiledBlock(block, stages);
        Bv::Log::Out() << "[!] Unknown constant.\n";
        return nullptr;
    }
    nCShaderBlock* record = EmitUniform(block, stages, "const", constant->GetValueType(), SemConstant);
    if (!record)
        return nullptr;
    if (nShaderInput* input = const_cast<nShaderInput*>(m_target->FindInput(SemConstant, Var(record))))
        for (int i = 0; i < 4; ++i)
            input->value[i] = constant->GetValue()[i];
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileColor(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = EmitUniform(block, stages, "color", ShaderTypeVec4, SemConstant);
    if (!record)
        return nullptr;
    const float* color = static_cast<const nColorShaderBlock*>(block)->GetColor();
    if (nShaderInput* input = const_cast<nShaderInput*>(m_target->FindInput(SemConstant, Var(record))))
        for (int i = 0; i < 4; ++i)
            input->value[i] = color[i];
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileMaterialParameter(nShaderBlock* block, uint32_t stages)
{
    static const struct
    {
        uint32_t type;
        int32_t semantic;
    } kParams[] = {{ShaderTypeVec4, SemMaterialDiffuse},    {ShaderTypeVec4, SemMaterialSpecular},
                   {ShaderTypeVec4, SemMaterialSelf},       {ShaderTypeVec4, SemMaterialAmbient},
                   {ShaderTypeFloat, SemMaterialGlossiness}, {ShaderTypeFloat, SemMaterialOpacity},
                   {ShaderTypeFloat, SemMaterialReflection}};
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    NewVariableName("mat_param", record);
    const int32_t param = static_cast<const nMaterialParamShaderBlock*>(block)->GetParam();
    if (param < 0 || param > 6)
        return record; // type none: users of it report the failure
    m_target->AddInput(Var(record), kParams[param].type, kParams[param].semantic, ShaderInputUniform, stages, 1);
    record->type = kParams[param].type;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileMaterialTexture(nShaderBlock* block, uint32_t stages)
{
    const int32_t slot = static_cast<const nMaterialTextureShaderBlock*>(block)->GetSlot();
    if (slot < 0 || slot > 7)
    {
        // Semantics 57..64 are the only material textures there are.
        AddCompiledBlock(block, stages);
        Bv::Log::Out() << "[!] Invalid material texture slot (" << slot << ").\n";
        return nullptr;
    }
    return EmitUniform(block, stages, "mat_tex", ShaderTypeSampler2D, SemMaterialTexture0 + slot);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileTexture(nShaderBlock* block, uint32_t stages)
{
    const auto* texture = static_cast<const nTextureShaderBlock*>(block);
    uint32_t type = ShaderTypeSampler2D;
    int32_t semantic = SemTexture2D;
    if (texture->GetKind() == ShaderTexture3D)
    {
        type = ShaderTypeSampler3D;
        semantic = SemTexture3D;
    }
    else if (texture->GetKind() == ShaderTextureCube)
    {
        type = ShaderTypeSamplerCube;
        semantic = SemTextureCube;
    }
    nCShaderBlock* record = EmitUniform(block, stages, "texture", type, semantic);
    if (!record)
        return nullptr;
    if (nShaderInput* input = const_cast<nShaderInput*>(m_target->FindInput(semantic, Var(record))))
        input->texture = texture->GetPath();
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileRenderBuffer(nShaderBlock*, uint32_t)
{
    return nullptr;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileClock(nShaderBlock* block, uint32_t stages)
{
    return EmitUniform(block, stages, "clock", ShaderTypeFloat, SemClock);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileViewVector(nShaderBlock* block, uint32_t stages)
{
    return EmitUniform(block, stages, "view_vector", ShaderTypeVec3, SemViewVector);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileViewport(nShaderBlock* block, uint32_t stages)
{
    return EmitUniform(block, stages, "viewport", ShaderTypeVec4, SemViewport);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileNormalViewMatrix(nShaderBlock* block, uint32_t stages)
{
    return EmitUniform(block, stages, "normal_view_matrix", ShaderTypeMat3, SemNormalViewMatrix);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileNormalMatrix(nShaderBlock* block, uint32_t stages)
{
    return EmitUniform(block, stages, "normal_matrix", ShaderTypeMat3, SemNormalMatrix);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileModelViewMatrix(nShaderBlock* block, uint32_t stages)
{
    return EmitUniform(block, stages, "model_view_matrix", ShaderTypeMat4, SemModelViewMatrix);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileModelMatrix(nShaderBlock* block, uint32_t stages)
{
    return EmitUniform(block, stages, "model_matrix", ShaderTypeMat4, SemModelMatrix);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileScreenUV(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    if (!(stages & ShaderStagePixel))
    {
        Bv::Log::Out() << "[!] Screen UV is only known in the pixel stage.\n";
        return nullptr;
    }
    NewVariableName("screen_uv", record);
    AppendStatement(stages, nString::Format("vec2 %s = gl_FragCoord.xy;\n", Var(record)));
    record->type = ShaderTypeVec2;
    return record;
}

// ---- Geometry streams: read in the vertex stage, passed to the pixel
// stage through a varying of the variable's name ----

nCShaderBlock* nISLShaderTreeCompiler::CompileGeometryVertex(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    NewVariableName("vertex", record);
    m_target->AddInput("a_position", ShaderTypeVec3, SemPosition, ShaderInputAttribute, ShaderStageVertex, 1);
    if (stages & ShaderStagePixel)
    {
        m_target->AddVarying(Var(record), "vec4");
        AppendStatement(ShaderStageVertex, nString::Format("%s = vec4(%s, 1.0);\n", Var(record), "a_position"));
    }
    else
        AppendStatement(ShaderStageVertex, nString::Format("vec4 %s = vec4(%s, 1.0);\n", Var(record), "a_position"));
    record->type = ShaderTypeVec4;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileGeometryUV(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    const int32_t channel = static_cast<const nGeometryUVShaderBlock*>(block)->GetChannel();
    if (channel < 0 || channel > 2)
    {
        Bv::Log::Out() << "[!] Invalid UV channel (" << channel << ").\n";
        return nullptr;
    }
    NewVariableName("uv", record);
    const nString attribute = nString::Format("a_uv%d", int(channel));
    m_target->AddInput(attribute.GetText(), ShaderTypeVec2, SemUV0 + channel, ShaderInputAttribute,
                       ShaderStageVertex, 1);
    if (stages & ShaderStagePixel)
    {
        m_target->AddVarying(Var(record), "vec2");
        AppendStatement(ShaderStageVertex, nString::Format("%s = %s;\n", Var(record), attribute.GetText()));
    }
    else
        AppendStatement(ShaderStageVertex, nString::Format("vec2 %s = %s;\n", Var(record), attribute.GetText()));
    record->type = ShaderTypeVec2;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileGeometryRGB(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    NewVariableName("vertex_color", record);
    m_target->AddInput("a_rgb", ShaderTypeVec4, SemVertexColor, ShaderInputAttribute, ShaderStageVertex, 1);
    if (stages & ShaderStagePixel)
    {
        m_target->AddVarying(Var(record), "vec4");
        AppendStatement(ShaderStageVertex, nString::Format("%s = %s;\n", Var(record), "a_rgb"));
    }
    else
        AppendStatement(ShaderStageVertex, nString::Format("vec4 %s = %s;\n", Var(record), "a_rgb"));
    record->type = ShaderTypeVec4;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileGeometryNormal(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    m_target->AddInput("a_normal", ShaderTypeVec3, SemNormal, ShaderInputAttribute, ShaderStageVertex, 1);
    if (stages & ShaderStagePixel)
    {
        nCShaderBlock varying;
        NewVariableName("varying_normal", &varying);
        NewVariableName("normal", record);
        m_target->AddVarying(Var(&varying), "vec3");
        AppendStatement(ShaderStageVertex, nString::Format("%s = %s;\n", Var(&varying), "a_normal"));
        AppendStatement(stages, nString::Format("vec3 %s = normalize(%s);\n", Var(record), Var(&varying)));
    }
    else
    {
        NewVariableName("normal", record);
        AppendStatement(ShaderStageVertex, nString::Format("vec3 %s = normalize(%s);\n", Var(record), "a_normal"));
    }
    record->type = ShaderTypeVec3;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileGeometrySkinning(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    NewVariableName("skin_mtx", record);
    m_target->AddInput("bone_mtx", ShaderTypeMat4, SemBoneMatrix, ShaderInputUniform, ShaderStageVertex, 48);
    m_target->AddInput("bone_idx", ShaderTypeVec4, SemBoneIndex, ShaderInputAttribute, ShaderStageVertex, 1);
    m_target->AddInput("bone_w", ShaderTypeVec4, SemBoneWeight, ShaderInputAttribute, ShaderStageVertex, 1);
    static const char* const kBlend =
        "bone_mtx[int(bone_idx.x)] * bone_w.x + bone_mtx[int(bone_idx.y)] * bone_w.y + "
        "bone_mtx[int(bone_idx.z)] * bone_w.z + bone_mtx[int(bone_idx.w)] * bone_w.w;\n";
    if (stages & ShaderStagePixel)
    {
        m_target->AddVarying(Var(record), "mat4");
        AppendStatement(ShaderStageVertex, nString::Format("%s = %s", Var(record), kBlend));
    }
    else
        AppendStatement(ShaderStageVertex, nString::Format("mat4 %s = %s", Var(record), kBlend));
    record->type = ShaderTypeMat4;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileGeometryTangentFrame(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    nGeometryNormalShaderBlock* normalBlock = new (std::nothrow) nGeometryNormalShaderBlock();
    if (!normalBlock)
        return nullptr;
    normalBlock->SetFlag(true);
    const nCShaderBlock* normal = CompileOwnedBlock(normalBlock, stages);
    if (!normal || !HasOutput(normal))
        return nullptr;
    NewVariableName("tangent_frame", record);
    m_target->AddInput("a_tangent", ShaderTypeVec3, SemTangent, ShaderInputAttribute, ShaderStageVertex, 1);
    m_target->AddInput("a_bitangent", ShaderTypeVec3, SemBitangent, ShaderInputAttribute, ShaderStageVertex, 1);
    if (stages & ShaderStagePixel)
    {
        m_target->AddVarying("_T", "vec3");
        m_target->AddVarying("_B", "vec3");
        AppendStatement(ShaderStageVertex, nString::Format("_T = %s;\n _B = %s;\n", "a_tangent", "a_bitangent"));
        AppendStatement(stages, nString::Format("mat3 %s = _build_mat3(normalize(_T), normalize(_B), %s);\n",
                                                Var(record), Var(normal)));
    }
    else
        AppendStatement(ShaderStageVertex,
                        nString::Format("mat3 %s = _build_mat3(normalize(a_tangent), normalize(a_bitangent), %s);\n",
                                        Var(record), Var(normal)));
    record->type = ShaderTypeMat3;
    return record;
}

// ---- Operators ----

nCShaderBlock* nISLShaderTreeCompiler::CompileTextureSampler(nShaderBlock* block, uint32_t stages)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[2];
    if (!record || !CompileInputs(block, stages, in, 2))
        return nullptr;
    // The texture's own type picks the function, and the coordinates must
    // have the size that function takes.
    const char* function = nullptr;
    if (in[0]->type == ShaderTypeSampler2D && in[1]->type == ShaderTypeVec2)
        function = "texture2D";
    else if (in[0]->type == ShaderTypeSampler3D && in[1]->type == ShaderTypeVec3)
        function = "texture3D";
    else if (in[0]->type == ShaderTypeSamplerCube && in[1]->type == ShaderTypeVec3)
        function = "textureCube";
    if (!function || !HasOutput(in[0]) || !HasOutput(in[1]))
    {
        Bv::Log::Out() << "[!] Invalid input to the texture sampler block.\n";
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
    const uint32_t type = in[0]->type;
    if (type != in[1]->type)
    {
        Bv::Log::Out() << "[!] Cannot mix blocks, output do not match.\n";
        return nullptr;
    }
    if (!HasOutput(in[0]) || !HasOutput(in[1]) || !HasOutput(in[2]))
    {
        Bv::Log::Out() << "[!] Block has no output.\n";
        return nullptr;
    }
    if (!IsScalarOrVector(type))
    {
        Bv::Log::Out() << "[!] Cannot mix blocks, incorrect type (" << type << ").\n";
        return nullptr;
    }
    if (in[2]->type != ShaderTypeFloat && in[2]->type != type)
    {
        Bv::Log::Out() << "[!] Cannot mix blocks, incorrect factor type (" << in[2]->type << ").\n";
        return nullptr;
    }
    NewVariableName("mix", record);
    AppendStatement(stages, nString::Format("%s %s = mix(%s, %s, %s);\n", TypeText(type).GetText(), Var(record),
                                            Var(in[1]), Var(in[0]), Var(in[2])));
    record->type = type;
    return record;
}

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
        Bv::Log::Out() << "[!] Cannot " << verb << " blocks, output do not match.\n";
        return nullptr;
    }
    if (!HasOutput(in[0]) || !HasOutput(in[1]))
    {
        Bv::Log::Out() << "[!] Block has no output.\n";
        return nullptr;
    }
    if (!IsScalarOrVector(type))
    {
        Bv::Log::Out() << "[!] Cannot " << verb << " blocks (" << type << ").\n";
        return nullptr;
    }
    NewVariableName(stem, record);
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
    const uint32_t lo = in[0]->type < in[1]->type ? in[0]->type : in[1]->type;
    const uint32_t hi = in[0]->type < in[1]->type ? in[1]->type : in[0]->type;
    if (lo == hi)
    {
        if (lo == ShaderTypeNone || !HasOutput(in[0]) || !HasOutput(in[1]))
        {
            Bv::Log::Out() << "[!] Block has no output.\n";
            return nullptr;
        }
        if (!IsScalarOrVector(lo) && lo != ShaderTypeMat3 && lo != ShaderTypeMat4)
        {
            Bv::Log::Out() << "[!] Cannot multiply textures.\n";
            return nullptr;
        }
    }
    else if (!((lo == ShaderTypeVec3 && hi == ShaderTypeMat3) || (lo == ShaderTypeVec4 && hi == ShaderTypeMat4)) ||
             !HasOutput(in[0]) || !HasOutput(in[1]))
    {
        Bv::Log::Out() << "[!] Cannot multiply blocks, output do not match.\n";
        return nullptr;
    }
    NewVariableName("mul", record);
    const char* format = (hi == ShaderTypeMat3 || hi == ShaderTypeMat4) ? "%s %s = n_mtx_mul(%s, %s);\n"
                                                                        : "%s %s = %s * %s;\n";
    AppendStatement(stages, nString::Format(format, TypeText(lo).GetText(), Var(record), Var(in[0]), Var(in[1])));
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
        Bv::Log::Out() << "[!] Cannot compute dot operator, output do not match.\n";
        return nullptr;
    }
    if (!HasOutput(in[0]) || !HasOutput(in[1]) || !IsScalarOrVector(in[0]->type))
    {
        Bv::Log::Out() << "[!] Block has no output.\n";
        return nullptr;
    }
    NewVariableName("dot", record);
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
    if (in[0]->type != ShaderTypeVec3 || in[1]->type != ShaderTypeVec3 || !HasOutput(in[0]) || !HasOutput(in[1]))
    {
        Bv::Log::Out() << "[!] Cannot only compute cross product on Vector3.\n";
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
    const bool bounds = (in[1]->type == type && in[2]->type == type) ||
                        (in[1]->type == ShaderTypeFloat && in[2]->type == ShaderTypeFloat);
    if (!IsScalarOrVector(type) || !bounds || !HasOutput(in[0]) || !HasOutput(in[1]) || !HasOutput(in[2]))
    {
        Bv::Log::Out() << "[!] Cannot clamp block, the bounds do not match the input.\n";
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
    if (!HasOutput(in[0]) || !IsScalarOrVector(in[0]->type))
    {
        Bv::Log::Out() << "[!] Block has no output.\n";
        return nullptr;
    }
    NewVariableName("normalized", record);
    AppendStatement(stages, nString::Format("%s %s = normalize(%s);\n", TypeText(in[0]->type).GetText(), Var(record),
                                            Var(in[0])));
    record->type = in[0]->type;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::EmitFloatFunction(nShaderBlock* block, uint32_t stages, const char* stem,
                                                         const char* function)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    nCShaderBlock* in[1];
    if (!record || !CompileInputs(block, stages, in, 1))
        return nullptr;
    if (in[0]->type != ShaderTypeFloat || !HasOutput(in[0]))
    {
        Bv::Log::Out() << "[!] Incompatible source type.\n";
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
    if (in[0]->type != ShaderTypeFloat || !HasOutput(in[0]))
    {
        Bv::Log::Out() << "[!] Incompatible value type.\n";
        return nullptr;
    }
    if (in[1]->type != ShaderTypeFloat || !HasOutput(in[1]))
    {
        Bv::Log::Out() << "[!] Incompatible power type.\n";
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
        Bv::Log::Out() << "[!] Incompatible value type.\n";
        return nullptr;
    }
    NewVariableName("abs", record);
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
    switch (in[0]->type)
    {
    case ShaderTypeFloat: format = "float %s = (%s - 0.5) * 2.0;\n"; break;
    case ShaderTypeVec3: format = "vec3 %s = (%s - vec3(0.5, 0.5, 0.5)) * vec3(2.0, 2.0, 2.0);\n"; break;
    case ShaderTypeVec4: format = "vec4 %s = (%s - vec4(0.5, 0.5, 0.5, 0.0)) * vec4(2.0, 2.0, 2.0, 1.0);\n"; break;
    default: break;
    }
    if (!format || !HasOutput(in[0]))
    {
        Bv::Log::Out() << "[!] Invalid input to unpack to vector.\n";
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
    switch (in[0]->type)
    {
    case ShaderTypeFloat: format = "float %s = (%s + 1.0) * 0.5;\n"; break;
    case ShaderTypeVec3: format = "vec3 %s = (%s + vec3(1.0, 1.0, 1.0)) * vec3(0.5, 0.5, 0.5);\n"; break;
    case ShaderTypeVec4: format = "vec4 %s = (%s + vec4(1.0, 1.0, 1.0, 0.0)) * vec4(0.5, 0.5, 0.5, 1.0);\n"; break;
    default: break;
    }
    if (!format || !HasOutput(in[0]))
    {
        Bv::Log::Out() << "[!] Invalid input to pack to vector.\n";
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
    const uint32_t type = block->GetOutputType();
    if (type == ShaderTypeNone || !HasOutput(in[0]))
    {
        Bv::Log::Out() << "[!] Invalid swizzle, no output.\n";
        return nullptr;
    }
    NewVariableName("swizzle", record);
    const nString typeName = TypeText(type);
    // The statement is built here and appended only once it is whole, so a
    // failing swizzle leaves no partial line behind.
    nString statement;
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
                Bv::Log::Out() << "[!] Impossible swizzle.\n";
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
        const int components = ComponentCount(in[0]->type);
        if (components == 0)
        {
            Bv::Log::Out() << "[!] Invalid component to swizzle.\n";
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
                Bv::Log::Out() << "[!] Invalid component to swizzle.\n";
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
        if (!block->GetInput(i))
            break;
        const nCShaderBlock* input = CompileBlock(block->GetInput(i), stages);
        if (!input)
            return nullptr;
        if (!HasOutput(input))
        {
            Bv::Log::Out() << "[!] Block has no output.\n";
            return nullptr;
        }
        if (input->type == ShaderTypeFloat)
        {
            parts[count++] = input->variable;
            continue;
        }
        const int component = selector - 2;
        if (component < 0 || component > 3 || component >= ComponentCount(input->type))
        {
            Bv::Log::Out() << "[!] Invalid component to build.\n";
            return nullptr;
        }
        parts[count++] = nString::Format("%s.%c", Var(input), kComponents[component]);
    }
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
    static const uint32_t kTypes[] = {ShaderTypeFloat, ShaderTypeVec2, ShaderTypeVec3, ShaderTypeVec4};
    record->type = kTypes[count - 1];
    return record;
}
