// The ISL compiler's blocks without inputs and its geometry streams; the
// operators are in nISLShaderTreeCompilerOperators.cpp.
#include "video/nISLShaderTreeCompiler.h"

#include <new>

#include "core/Log.h"
#include "video/nISLRecord.h"
#include "video/nShader.h"
#include "video/nShaderBlocks.h"

using nISLRecord::HasOutput;
using nISLRecord::IsScalarOrVector;
using nISLRecord::Var;

// Each input is compiled with the caller's own stage mask, in input order. On the first null it
// returns false at once, leaving out[0..i-1] filled, out[i] null and the later slots unwritten.
// For example, count 3 with input 1 failing gives out[0] set, out[1] null and out[2] untouched.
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

// The block is recorded first, then named, then declared as a one-element uniform for the given
// stages, and only then typed. It returns null only when AddCompiledBlock does.
nCShaderBlock* nISLShaderTreeCompiler::EmitUniform(nShaderBlock* block, uint32_t stages, const char* stem,
                                                   uint32_t type, int32_t semantic)
{
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    NewVariableName(stem, record);
    // The uniform takes the record's variable text as its name, so a later FindInput(semantic,
    // Var(record)) finds this entry; that is how Constant, Color and Texture store values on it.
    m_target->AddInput(record->variable.GetText(), type, semantic, ShaderInputUniform, stages, 1);
    record->type = type;
    return record;
}

// ---- Blocks without inputs ----

nCShaderBlock* nISLShaderTreeCompiler::CompileConstant(nShaderBlock* block, uint32_t stages)
{
    const auto* constant = static_cast<const nConstantShaderBlock*>(block);
    // Only float, vec2 to vec4, mat3 and mat4 are accepted. Any other value type is still
    // recorded, but no uniform is declared and null is returned.
    if (!IsScalarOrVector(constant->GetValueType()) && constant->GetValueType() != ShaderTypeMat3 &&
        constant->GetValueType() != ShaderTypeMat4)
    {
        // A uniform without a GLSL type would be used undeclared.
        AddCompiledBlock(block, stages);
        Bv::Log::Error() << "Unknown constant.\n";
        return nullptr;
    }
    nCShaderBlock* record = EmitUniform(block, stages, "const", constant->GetValueType(), SemConstant);
    if (!record)
        return nullptr;
    // Copies the block's first four values into the declared input, looked up by SemConstant and
    // the name EmitUniform just gave it. The const_cast is needed because FindInput hands back a
    // const entry.
    if (nShaderInput* input = const_cast<nShaderInput*>(m_target->FindInput(SemConstant, Var(record))))
        for (int i = 0; i < 4; ++i)
            input->value[i] = constant->GetValue()[i];
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileColor(nShaderBlock* block, uint32_t stages)
{
    // A vec4 uniform under SemConstant, like a constant, whose four stored values are the block's
    // color components.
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
    // Indexed by the block's parameter 0..6: four vec4 colours (diffuse, specular, self, ambient),
    // then three floats. For example, param 4 declares a float uniform under
    // SemMaterialGlossiness.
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
    // The name is assigned before the range check, so even an unknown parameter yields a named
    // record.
    NewVariableName("mat_param", record);
    const int32_t param = static_cast<const nMaterialParamShaderBlock*>(block)->GetParam();
    // For example, param 7 or -1 returns that named record with no uniform declared on the target.
    if (param < 0 || param > 6)
        return record; // type none: users of it report the failure
    m_target->AddInput(Var(record), kParams[param].type, kParams[param].semantic, ShaderInputUniform, stages, 1);
    record->type = kParams[param].type;
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileMaterialTexture(nShaderBlock* block, uint32_t stages)
{
    const int32_t slot = static_cast<const nMaterialTextureShaderBlock*>(block)->GetSlot();
    // Slot n declares a sampler2D under SemMaterialTexture0 + n; for example, slot 3 gives
    // SemMaterialTexture0 + 3. Outside 0..7 the block is still recorded, but null is returned.
    if (slot < 0 || slot > 7)
    {
        // Semantics 57..64 are the only material textures there are.
        AddCompiledBlock(block, stages);
        Bv::Log::Error() << "Invalid material texture slot (" << slot << ").\n";
        return nullptr;
    }
    return EmitUniform(block, stages, "mat_tex", ShaderTypeSampler2D, SemMaterialTexture0 + slot);
}

nCShaderBlock* nISLShaderTreeCompiler::CompileTexture(nShaderBlock* block, uint32_t stages)
{
    const auto* texture = static_cast<const nTextureShaderBlock*>(block);
    uint32_t type = ShaderTypeSampler2D;
    int32_t semantic = SemTexture2D;
    // Any kind other than 3D or cube stays a 2D sampler under SemTexture2D.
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
    // The block's path is stored on the uniform found by the semantic chosen above and the
    // record's name.
    if (nShaderInput* input = const_cast<nShaderInput*>(m_target->FindInput(semantic, Var(record))))
        input->texture = texture->GetPath();
    return record;
}

nCShaderBlock* nISLShaderTreeCompiler::CompileRenderBuffer(nShaderBlock*, uint32_t)
{
    return nullptr;
}

// This and the following five scene values are single uniforms that differ only in the stem, type
// and semantic passed to EmitUniform.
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
    // The block is recorded before the stage check, so a failure still leaves its record behind.
    nCShaderBlock* record = AddCompiledBlock(block, stages);
    if (!record)
        return nullptr;
    if (!(stages & ShaderStagePixel))
    {
        Bv::Log::Error() << "Screen UV is only known in the pixel stage.\n";
        return nullptr;
    }
    NewVariableName("screen_uv", record);
    // gl_FragCoord.xy holds window coordinates in pixels, so the value is not divided by the
    // viewport size.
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
    // The position attribute is a vec3 read only in the vertex stage; the statement widens it with
    // w = 1.0, so (2, 3, 4) becomes (2, 3, 4, 1).
    m_target->AddInput("a_position", ShaderTypeVec3, SemPosition, ShaderInputAttribute, ShaderStageVertex, 1);
    // When the pixel stage needs the value, the variable is a varying declared on the program, so
    // the vertex statement only assigns it. Otherwise a local of the same name is declared. The
    // other streams follow the same split.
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
    // Channel n reads attribute "a_uvn" under SemUV0 + n; for example, channel 1 gives "a_uv1". On
    // a bad channel the record stays, unnamed, and null is returned.
    if (channel < 0 || channel > 2)
    {
        Bv::Log::Error() << "Invalid UV channel (" << channel << ").\n";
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
    // The vertex colour is read as a vec4 attribute under SemVertexColor.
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
        // A throwaway record used only to draw a fresh name for the varying, so the raw attribute
        // and the normalized value get separate variables.
        nCShaderBlock varying;
        NewVariableName("varying_normal", &varying);
        NewVariableName("normal", record);
        m_target->AddVarying(Var(&varying), "vec3");
        AppendStatement(ShaderStageVertex, nString::Format("%s = %s;\n", Var(&varying), "a_normal"));
        // Interpolation shortens unit vectors, so normalizing happens after the varying, in each
        // requested stage.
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
    // Up to 48 bone matrices, in a uniform array, and four indices with their weights per vertex.
    m_target->AddInput("bone_mtx", ShaderTypeMat4, SemBoneMatrix, ShaderInputUniform, ShaderStageVertex, 48);
    m_target->AddInput("bone_idx", ShaderTypeVec4, SemBoneIndex, ShaderInputAttribute, ShaderStageVertex, 1);
    m_target->AddInput("bone_w", ShaderTypeVec4, SemBoneWeight, ShaderInputAttribute, ShaderStageVertex, 1);
    // The four weighted bone matrices are summed. For example, indices (3, 7, 0, 0) with weights
    // (0.5, 0.5, 0, 0) give half of bone 3 plus half of bone 7. The text ends in ";\n", so the
    // formats below add no terminator.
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
    // On allocation failure null is returned without a log, after this block's record has already
    // been added.
    nGeometryNormalShaderBlock* normalBlock = new (std::nothrow) nGeometryNormalShaderBlock();
    if (!normalBlock)
        return nullptr;
    normalBlock->SetFlag(true);
    // The normal is compiled with the same stages, so its statement precedes the frame that reads
    // it. A normal without a name or type fails the whole frame.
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
        // Arguments are the tangent, the bitangent and the normal, in that order, with the two
        // attributes normalized where they are used.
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
