/*
 * Declares the GLSL-emitting compiler, which overrides one Compile operation per shader block kind
 * of nShaderTreeCompiler. A typical operation adds a compiled record for its block, gives it a
 * fresh variable name, declares on the target program the uniforms, attributes or varyings it
 * reads, and appends the statement that defines the variable in the requested stages. The record's
 * type is set last on the success path, so a record left typeless tells its users the block
 * failed. The private helpers hold the steps that several operations share.
 */
#pragma once
// The GLSL emit operations of the shader-tree compiler: what each block kind
// declares on the program and the statement it writes.

#include "video/nShaderTreeCompiler.h"

// Every operation takes the block and a stage mask and returns the block's compiled record, or
// null after logging why. Geometry streams are read in the vertex stage and reach the pixel stage
// through varyings.
class nISLShaderTreeCompiler : public nShaderTreeCompiler
{
public:
    nISLShaderTreeCompiler() = default;
    ~nISLShaderTreeCompiler() override = default;

    // Blocks without inputs map to one uniform or attribute each. Constant, colour and texture
    // blocks also store their value or path on the declared input.
    nCShaderBlock* CompileConstant(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileColor(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileMaterialParameter(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileMaterialTexture(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileGeometryVertex(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileGeometryUV(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileGeometryNormal(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileGeometrySkinning(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileGeometryRGB(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileGeometryTangentFrame(nShaderBlock* block, uint32_t stages) override;
    // Returns null for every render-buffer block, without adding a record.
    nCShaderBlock* CompileRenderBuffer(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileTexture(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileTextureSampler(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileMix(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileAdd(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileSubtract(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileMultiply(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileDivide(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileDot(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileCross(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileClamp(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileNormalize(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileSwizzle(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileBuild(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileCosinus(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileSinus(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompilePow(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileAbs(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileUnpackColorToVector(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompilePackVectorToColor(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileClock(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileScreenUV(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileViewVector(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileViewport(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileNormalViewMatrix(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileNormalMatrix(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileModelViewMatrix(nShaderBlock* block, uint32_t stages) override;
    nCShaderBlock* CompileModelMatrix(nShaderBlock* block, uint32_t stages) override;
    // Adds nothing of its own; the base class does the whole finish.
    nShader* Finish() override { return nShaderTreeCompiler::Finish(); }

private:
    // Compiles the block's first `count` inputs into `out`; false at the
    // first that gives nothing (its own operation has logged why).
    bool CompileInputs(nShaderBlock* block, uint32_t stages, nCShaderBlock** out, uint32_t count);
    // A uniform named after the record's new variable.
    nCShaderBlock* EmitUniform(nShaderBlock* block, uint32_t stages, const char* stem, uint32_t type,
                               int32_t semantic);
    // Add, Subtract and Divide.
    nCShaderBlock* EmitArithmetic(nShaderBlock* block, uint32_t stages, const char* verb, const char* stem,
                                  const char* op);
    // Sinus and Cosinus.
    nCShaderBlock* EmitFloatFunction(nShaderBlock* block, uint32_t stages, const char* stem, const char* function);
};
