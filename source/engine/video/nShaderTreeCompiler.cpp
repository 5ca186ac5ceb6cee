/*
 * Compiles a shader tree into vertex and pixel program text. CompileShaderTree walks each output
 * channel through the ISL compiler's CompileBlock, which returns an earlier record when one
 * matches and otherwise dispatches on block type to the derived class's Compile* method. Those
 * methods register records with AddCompiledBlock, name them with NewVariableName and emit code
 * with AppendStatement. Each channel's result variable is then assigned to its placeholder. The
 * collected statements are placed ahead of those assignments, and the signature becomes the
 * shader's name.
 */
#include "video/nShaderTreeCompiler.h"

#include <new>

#include "core/Log.h"
#include "video/GLSLSource.h"
#include "video/nISLShaderTreeCompiler.h"
#include "video/nShader.h"
#include "video/nShaderBlock.h"
#include "video/nShaderTree.h"

namespace {

// Blocks that distinct blocks of the same type can be equivalent to; every
// other type is equivalent only to itself.
bool SharesAcrossBlocks(int32_t type)
{
    // For these types FindCompiled also searches records of other blocks of the same type and
    // reuses one that IsEquivalent reports equal, so two equal texture blocks share one variable;
    // every other type matches only its own block pointer.
    switch (type)
    {
    case BlockGeometryVertex:
    case BlockGeometryNormal:
    case BlockGeometryUV:
    case BlockGeometrySkinning:
    case BlockGeometryRGB:
    case BlockGeometryTangentFrame:
    case BlockRenderBuffer:
    case BlockTexture:
    case BlockTextureSampler:
    case BlockMaterialParameter:
    case BlockScreenUV:
    case BlockViewVector:
    case BlockViewport:
    case BlockNormalViewMatrix:
    case BlockNormalMatrix:
    case BlockModelViewMatrix:
    case BlockModelMatrix:
    case BlockClock:
        return true;
    default:
        return false;
    }
}

// One output channel as the compile sees it: where its value goes in the source and which channel
// of the tree supplies it.
struct ChannelRow
{
    // Text in the stage source that later passes replace; the assignment written here targets it.
    const char* placeholder;
    uint32_t channel;
    // The type the placeholder is declared with by the source generator.
    uint32_t type;
};

// Only the vertex position is computed in the vertex stage.
const ChannelRow kVertexRows[] = {{"%out.vertex%", ChannelVertex, ShaderTypeVec4}};
// The modulate and reflection channels have no row, so CompileShaderTree does not compile them.
const ChannelRow kPixelRows[] = {
    {"%out.normal%", ChannelNormal, ShaderTypeVec3},         {"%out.diffuse%", ChannelDiffuse, ShaderTypeVec4},
    {"%out.specular%", ChannelSpecular, ShaderTypeVec4},     {"%out.glossiness%", ChannelGlossiness, ShaderTypeFloat},
    {"%out.constant%", ChannelConstant, ShaderTypeVec4},     {"%out.opacity%", ChannelOpacity, ShaderTypeFloat},
};

// Compiles one channel row into `source`; a result that cannot stand for
// the placeholder is left out, so the variant builder's default applies
// instead of a program the GPU compiler would reject.
void CompileRow(nShaderTreeCompiler& compiler, const nShaderTree& tree, const ChannelRow& row, uint32_t stages,
                nString& source)
{
    // An empty channel writes nothing, leaving the placeholder for the defaults.
    nShaderBlock* block = tree.GetChannel(row.channel);
    if (!block)
        return;
    const nCShaderBlock* result = compiler.CompileBlock(block, stages);
    if (!result)
        return;
    // A mismatched type, for example a vec4 block on the glossiness channel that expects a float,
    // or a record the derived compiler never named, is logged and dropped rather than assigned.
    if (result->type != row.type || result->variable.IsTextEmpty())
    {
        nString expected;
        nString given;
        nShaderTreeCompiler::TypeName(expected, row.type);
        // TypeName fails for types it does not name, including the 3D and cube samplers.
        if (!nShaderTreeCompiler::TypeName(given, result->type))
            given = "no value";
        Bv::Log::Error() << "Shader tree channel '" << GetOutputChannelName(row.channel) << "' expects " << expected
                         << ", its block gives " << given << ".\n";
        return;
    }
    // For the diffuse channel this writes "%out.diffuse% = <variable>;" to the stage's source.
    source += nString::Format("%s = %s;\n", row.placeholder, result->variable.GetText());
}

} // namespace

nShaderTreeCompiler::~nShaderTreeCompiler()
{
    // Reset empties the lists that hold the compiled records and the compiler's own blocks.
    Reset();
}

void nShaderTreeCompiler::Reset()
{
    // Restarts naming at counter zero and drops every record and lookup, so nothing from an
    // earlier compile is reused.
    m_signature.clear();
    m_vertexStatements.clear();
    m_fragmentStatements.clear();
    m_byBlock.clear();
    m_byType.clear();
    m_compiled.Clear();
    m_ownedBlocks.Clear();
    m_variableCounter = 0;
    m_target = nullptr;
    m_depth = 0;
}

void nShaderTreeCompiler::Begin(nShader* shader)
{
    // Begin must come before any CompileBlock, since earlier records would otherwise be matched
    // against the new tree.
    Reset();
    m_target = shader;
}

nShader* nShaderTreeCompiler::Finish()
{
    // Only logs; the statements stay with the compiler until a caller reads them.
    Bv::Log::Out() << "Done compiling shader tree '" << m_signature.c_str() << "'.\n";
    return m_target;
}

nCShaderBlock* nShaderTreeCompiler::FindCompiled(const nShaderBlock* block, uint32_t stages) const
{
    // The exact block in the same stage comes first; stages must match, so a block used by both
    // stages gets two records.
    const auto own = m_byBlock.find(Key{block, stages});
    if (own != m_byBlock.end())
        return own->second;
    if (!SharesAcrossBlocks(block->GetType()))
        return nullptr;
    const auto bucket = m_byType.find(block->GetType());
    if (bucket == m_byType.end())
        return nullptr;
    // A linear scan, but only over records of this one shareable type.
    for (nCShaderBlock* record : bucket->second)
        if (record->stages == stages && record->block->IsEquivalent(block))
            return record;
    return nullptr;
}

nCShaderBlock* nShaderTreeCompiler::CompileBlock(nShaderBlock* block, uint32_t stages)
{
    if (!block)
        return nullptr;
    // The stem is appended on every visit, including cached ones, so the signature follows the
    // order of the walk.
    const nString stem = block->GetVariableStem();
    if (stem.GetText())
        m_signature += stem.GetText();
    // The cache is checked before the depth limit, so an already compiled block is returned even
    // at the limit.
    if (nCShaderBlock* record = FindCompiled(block, stages))
        return record;
    // Refusing here bounds the recursion through the Compile* methods, which call CompileBlock on
    // their inputs.
    if (m_depth >= kMaxDepth)
    {
        Bv::Log::Error() << "Shader tree is too deep to compile.\n";
        return nullptr;
    }
    // The depth counts levels currently open and is restored after the dispatch, whichever branch
    // ran.
    ++m_depth;
    nCShaderBlock* result = nullptr;
    switch (block->GetType())
    {
    case BlockConstant: result = CompileConstant(block, stages); break;
    case BlockColor: result = CompileColor(block, stages); break;
    case BlockMaterialParameter: result = CompileMaterialParameter(block, stages); break;
    case BlockMaterialTexture: result = CompileMaterialTexture(block, stages); break;
    case BlockGeometryVertex: result = CompileGeometryVertex(block, stages); break;
    case BlockGeometryUV: result = CompileGeometryUV(block, stages); break;
    case BlockGeometryNormal: result = CompileGeometryNormal(block, stages); break;
    case BlockGeometrySkinning: result = CompileGeometrySkinning(block, stages); break;
    case BlockGeometryRGB: result = CompileGeometryRGB(block, stages); break;
    case BlockGeometryTangentFrame: result = CompileGeometryTangentFrame(block, stages); break;
    case BlockRenderBuffer: result = CompileRenderBuffer(block, stages); break;
    case BlockTexture: result = CompileTexture(block, stages); break;
    case BlockTextureSampler: result = CompileTextureSampler(block, stages); break;
    case BlockMix: result = CompileMix(block, stages); break;
    case BlockAdd: result = CompileAdd(block, stages); break;
    case BlockSubtract: result = CompileSubtract(block, stages); break;
    case BlockMultiply: result = CompileMultiply(block, stages); break;
    case BlockDivide: result = CompileDivide(block, stages); break;
    case BlockDot: result = CompileDot(block, stages); break;
    case BlockCross: result = CompileCross(block, stages); break;
    case BlockClamp: result = CompileClamp(block, stages); break;
    case BlockNormalize: result = CompileNormalize(block, stages); break;
    case BlockSwizzle: result = CompileSwizzle(block, stages); break;
    case BlockBuild: result = CompileBuild(block, stages); break;
    case BlockCosinus: result = CompileCosinus(block, stages); break;
    case BlockSinus: result = CompileSinus(block, stages); break;
    case BlockPow: result = CompilePow(block, stages); break;
    case BlockAbs: result = CompileAbs(block, stages); break;
    case BlockUnpackColorToVector: result = CompileUnpackColorToVector(block, stages); break;
    case BlockPackVectorToColor: result = CompilePackVectorToColor(block, stages); break;
    case BlockClock: result = CompileClock(block, stages); break;
    case BlockScreenUV: result = CompileScreenUV(block, stages); break;
    case BlockViewVector: result = CompileViewVector(block, stages); break;
    case BlockViewport: result = CompileViewport(block, stages); break;
    case BlockNormalViewMatrix: result = CompileNormalViewMatrix(block, stages); break;
    case BlockNormalMatrix: result = CompileNormalMatrix(block, stages); break;
    case BlockModelViewMatrix: result = CompileModelViewMatrix(block, stages); break;
    case BlockModelMatrix: result = CompileModelMatrix(block, stages); break;
    // An unknown type yields null, which callers treat like a missing input.
    default:
        Bv::Log::Error() << "Unsupported render block type (" << block->GetType()
                         << "), does not known how to compile.\n";
        break;
    }
    --m_depth;
    return result;
}

nCShaderBlock* nShaderTreeCompiler::AddCompiledBlock(nShaderBlock* block, uint32_t stages)
{
    // The record is created without a variable; the caller names it and sets its type.
    nCShaderBlock* record = new (std::nothrow) nCShaderBlock();
    if (!record)
        return nullptr;
    record->block = block;
    record->stages = stages;
    // A record that cannot join the list is deleted, so every returned record is in m_compiled.
    if (!m_compiled.InsertAfter(record, nullptr))
    {
        delete record;
        return nullptr;
    }
    // A record without a block is kept in the list but indexed nowhere, so FindCompiled never
    // returns it.
    if (block)
    {
        m_byBlock.emplace(Key{block, stages}, record);
        if (SharesAcrossBlocks(block->GetType()))
            m_byType[block->GetType()].push_back(record);
    }
    return record;
}

bool nShaderTreeCompiler::NewVariableName(const char* stem, nCShaderBlock* record)
{
    // Names are "n_", the stem and the running counter, so two blocks with the same stem still get
    // distinct names.
    const nString name = nString::Format("n_%s%d", stem ? stem : "n_var", int(m_variableCounter));
    ++m_variableCounter;
    if (record)
        record->variable = name;
    return true;
}

nCShaderBlock* nShaderTreeCompiler::CompileOwnedBlock(nShaderBlock* block, uint32_t stages)
{
    if (!block)
        return nullptr;
    // On insert failure the block is deleted here, as ownership already passed to the compiler.
    if (!m_ownedBlocks.InsertAfter(block, nullptr))
    {
        delete block;
        return nullptr;
    }
    return CompileBlock(block, stages);
}

bool nShaderTreeCompiler::TypeName(nString& out, uint32_t type)
{
    // GLSL's names, less the 3D and cube samplers, which the compiler does
    // not name.
    if (type != ShaderTypeSampler3D && type != ShaderTypeSamplerCube && GLSLTypeName(out, type))
        return true;
    // On failure the output is emptied, so callers never see a partial name.
    out.Clear();
    return false;
}

void nShaderTreeCompiler::AppendStatement(uint32_t stages, const nString& text)
{
    // A text with no buffer adds nothing.
    if (!text.GetText())
        return;
    // Any stage mask with the pixel bit set goes to the fragment statements, including one that
    // names both stages.
    if (stages & ShaderStagePixel)
        m_fragmentStatements += text.GetText();
    else
        m_vertexStatements += text.GetText();
}

bool CompileShaderTree(const nShaderTree& tree, nShader& shader)
{
    // The derived compiler supplies the Compile* methods; Begin resets it and binds the target
    // shader.
    nISLShaderTreeCompiler compiler;
    compiler.Begin(&shader);
    // The vertex channel runs in the vertex stage: its blocks write vertex
    // statements and read the attributes directly.
    for (const ChannelRow& row : kVertexRows)
        CompileRow(compiler, tree, row, ShaderStageVertex, shader.GetVertexSource());
    // Pixel channels compile after the vertex channel, so a pixel block equal to a vertex one
    // still gets its own pixel-stage record.
    for (const ChannelRow& row : kPixelRows)
        CompileRow(compiler, tree, row, ShaderStagePixel, shader.GetPixelSource());
    // A normal channel that is the interpolated vertex normal as it stands
    // lets a pass turn the normal in the vertex stage and carry one vector
    // where it would carry the normal and a matrix.
    const nShaderBlock* normal = tree.GetChannel(ChannelNormal);
    // The define is added only when the pixel source carries the normal placeholder text, so a
    // normal dropped for a type mismatch does not set it.
    if (normal && normal->GetType() == BlockGeometryNormal &&
        shader.GetPixelSource().Contains("%out.normal%"))
        shader.AddDefine("_GEOMETRY_NORMAL", ShaderStageVertex | ShaderStagePixel);
    shader.SetName(compiler.GetSignature());
    // The statements go before the placeholder assignments, so every variable is defined before an
    // assignment reads it.
    shader.GetVertexSource() = compiler.GetVertexStatements() + shader.GetVertexSource();
    shader.GetPixelSource() = compiler.GetFragmentStatements() + shader.GetPixelSource();
    return true;
}
