#pragma once
// One node of a shader tree: a source of a value or an operation on the
// values of other blocks. Each block has a fixed number of inputs, each input
// accepts a set of value types, and each block reports the type it produces.

#include <cstdint>
#include <unordered_map>

#include "core/nString.h"
#include "video/nShader.h"

enum nShaderBlockType : int32_t
{
    BlockNone = 0,
    BlockGeometryVertex = 1,
    BlockGeometryNormal = 2,
    BlockGeometryUV = 3,
    BlockGeometrySkinning = 4,
    BlockGeometryRGB = 5,
    BlockGeometryTangentFrame = 6,
    BlockRenderBuffer = 7,
    BlockTexture = 8,
    BlockTextureSampler = 9,
    BlockConstant = 10,
    BlockColor = 11,
    BlockMaterialParameter = 12,
    BlockMaterialTexture = 13,
    BlockScreenUV = 14,
    BlockViewVector = 15,
    BlockViewport = 16,
    BlockNormalViewMatrix = 17,
    BlockNormalMatrix = 18,
    BlockModelViewMatrix = 19,
    BlockModelMatrix = 20,
    BlockMix = 21,
    BlockAdd = 22,
    BlockMultiply = 23,
    BlockSubtract = 24,
    BlockDivide = 25,
    BlockDot = 26,
    BlockCross = 27,
    BlockClamp = 28,
    BlockNormalize = 29,
    BlockSwizzle = 30,
    BlockBuild = 31,
    BlockSinus = 32,
    BlockCosinus = 33,
    BlockPow = 34,
    BlockAbs = 35,
    BlockUnpackColorToVector = 36,
    BlockPackVectorToColor = 37,
    BlockClock = 38,
    BlockTypeCount = 39,
};

// The name that stands for a block type in ShaderMap files; "Invalid" for a
// number outside 0..38.
const char* GetShaderBlockTypeName(int32_t type);
// The type whose name is exactly `name` among 1..38; BlockNone when none is.
int32_t FindShaderBlockType(const char* name);

// The texts are literals of the block tables.
struct nShaderBlockPort
{
    const char* name;
    const char* description;
    uint32_t mask;
};

class nShaderBlock;

// Output types worked out during one walk of a graph. Blocks shared by
// several inputs are asked once, so a chain of operators that each use the
// previous one twice costs one visit per block instead of 2^depth; a block
// met again while its own type is being worked out (a cycle) reports none.
class nShaderTypeMemo
{
public:
    std::unordered_map<const nShaderBlock*, uint32_t> types;
};

class nShaderBlock
{
public:
    static constexpr uint32_t kMaxInputs = 4;

    explicit nShaderBlock(int32_t type);
    virtual ~nShaderBlock() = default;
    nShaderBlock(const nShaderBlock&) = delete;
    nShaderBlock& operator=(const nShaderBlock&) = delete;

    virtual uint32_t GetInputCount() const;
    virtual nShaderBlock* GetInput(uint32_t index) const;
    // Refused when index is out of range or the block's output type shares
    // no bit with the port's mask; null always disconnects.
    virtual bool SetInput(uint32_t index, nShaderBlock* block);
    // The same check with the caller's memo, for readers linking many
    // blocks: the caller drops the memo when a block it holds changes.
    bool SetInput(uint32_t index, nShaderBlock* block, nShaderTypeMemo& memo);
    virtual const nShaderBlockPort* GetInputInfo(uint32_t index) const;
    virtual const nShaderBlockPort* GetOutputInfo() const;
    uint32_t GetOutputType() const;
    uint32_t GetOutputType(nShaderTypeMemo& memo) const;
    virtual nString GetDisplayName() const;
    virtual nString GetVariableStem() const;

    bool IsEquivalent(const nShaderBlock* other) const;

    int32_t GetType() const { return m_type; }
    float position[2] = {0.0f, 0.0f};

protected:
    // The fixed output of the class's table row; rule-based classes override.
    virtual uint32_t ComputeOutputType(nShaderTypeMemo& memo) const;
    uint32_t InputType(uint32_t index, nShaderTypeMemo& memo) const;

    nShaderBlock* m_inputs[kMaxInputs] = {nullptr, nullptr, nullptr, nullptr};

private:
    int32_t m_type;
};

// A new block of the given type with its defaults; null for 0, an unknown
// number or an allocation failure.
nShaderBlock* CreateShaderBlock(int32_t type);
