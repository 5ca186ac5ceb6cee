#pragma once
// Turns a shader tree into the statements of a GPU program: walks the block
// graph from the output channels, gives each compiled block a GLSL variable,
// declares the inputs and varyings the blocks need and writes one statement
// per block. Channel results are assigned to placeholders ("%out.diffuse%")
// that the variant builder and the GLSL generator complete.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/nAutoList.h"
#include "core/nString.h"

class nShader;
class nShaderBlock;
class nShaderTree;

// One compiled block. The stage says which stage's statements define the
// variable: a block used by both stages is compiled once for each.
struct nCShaderBlock
{
    nString variable;
    nShaderBlock* block = nullptr; // borrowed: the tree's block, or one of the compiler's own
    uint32_t type = 1;
    uint32_t stages = 2;
};

class nShaderTreeCompiler
{
public:
    // Deeper graphs are refused: the walk recurses once per level.
    static constexpr int kMaxDepth = 512;

    nShaderTreeCompiler() = default;
    virtual ~nShaderTreeCompiler();
    nShaderTreeCompiler(const nShaderTreeCompiler&) = delete;
    nShaderTreeCompiler& operator=(const nShaderTreeCompiler&) = delete;

    virtual nCShaderBlock* CompileConstant(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileColor(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileMaterialParameter(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileMaterialTexture(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileGeometryVertex(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileGeometryUV(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileGeometryNormal(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileGeometrySkinning(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileGeometryRGB(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileGeometryTangentFrame(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileRenderBuffer(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileTexture(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileTextureSampler(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileMix(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileAdd(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileSubtract(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileMultiply(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileDivide(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileDot(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileCross(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileClamp(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileNormalize(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileSwizzle(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileBuild(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileCosinus(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileSinus(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompilePow(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileAbs(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileUnpackColorToVector(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompilePackVectorToColor(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileClock(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileScreenUV(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileViewVector(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileViewport(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileNormalViewMatrix(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileNormalMatrix(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileModelViewMatrix(nShaderBlock* block, uint32_t stages) = 0;
    virtual nCShaderBlock* CompileModelMatrix(nShaderBlock* block, uint32_t stages) = 0;
    virtual nShader* Finish();

    void Reset();
    void Begin(nShader* shader);
    nCShaderBlock* CompileBlock(nShaderBlock* block, uint32_t stages);
    // A new record {no variable, block, type none} for the given stage.
    nCShaderBlock* AddCompiledBlock(nShaderBlock* block, uint32_t stages = 2);
    bool NewVariableName(const char* stem, nCShaderBlock* record);
    // The compiler keeps (and later deletes) the block, then compiles it.
    nCShaderBlock* CompileOwnedBlock(nShaderBlock* block, uint32_t stages);
    static bool TypeName(nString& out, uint32_t type);

    nString GetSignature() const { return nString(m_signature.c_str()); }
    nString GetVertexStatements() const { return nString(m_vertexStatements.c_str()); }
    nString GetFragmentStatements() const { return nString(m_fragmentStatements.c_str()); }
    nShader* GetTarget() const { return m_target; }
    const nAutoList<nCShaderBlock*>& GetCompiledBlocks() const { return m_compiled; }

protected:
    // Appends a statement to the statements of the stage it runs in.
    void AppendStatement(uint32_t stages, const nString& text);

    // Grown geometrically while the walk appends to them: a text that
    // reallocated at every statement would make compiling quadratic in the
    // number of blocks.
    std::string m_signature;
    int32_t m_variableCounter = 0;
    nShader* m_target = nullptr; // borrowed: the shader being compiled, for the compile's duration
    nAutoList<nShaderBlock*> m_ownedBlocks;
    nAutoList<nCShaderBlock*> m_compiled;
    std::string m_vertexStatements;
    std::string m_fragmentStatements;

private:
    nCShaderBlock* FindCompiled(const nShaderBlock* block, uint32_t stages) const;

    // Lookups over the compiled records, so that finding an earlier
    // equivalent record does not cost a walk of the whole list: by block
    // and stage, and per block type for the types whose distinct blocks can
    // be equivalent.
    struct Key
    {
        const nShaderBlock* block; // borrowed: a compiled record's block
        uint32_t stages;
        bool operator==(const Key& o) const { return block == o.block && stages == o.stages; }
    };
    struct KeyHash
    {
        size_t operator()(const Key& k) const { return std::hash<const void*>()(k.block) ^ (size_t(k.stages) << 1); }
    };
    std::unordered_map<Key, nCShaderBlock*, KeyHash> m_byBlock;
    std::unordered_map<int32_t, std::vector<nCShaderBlock*>> m_byType;
    int m_depth = 0;
};

bool CompileShaderTree(const nShaderTree& tree, nShader& shader);
