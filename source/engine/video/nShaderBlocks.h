/*
 * Declares one class for each block type on top of nShaderBlock. Classes without parameters come
 * from the two macros and only pass their type number to the base constructor. The others add
 * parameter fields with getters and setters, and some replace GetVariableStem or
 * ComputeOutputType. GetOutputType calls ComputeOutputType with the walk's memo, and the operator
 * rules read their inputs' types through InputType. The tree reader picks a class with static_cast
 * on GetType(), so each constructor must pass the type number that matches its class.
 */
#pragma once
// The block catalogue: one class per block type. Classes without parameters
// only name their type; the rest add their parameters and, for operators,
// the rule that gives their output type.

#include "video/nShaderBlock.h"

// A block class that only names its type on top of its base.
#define ZZ_TYPED_SHADER_BLOCK(Class, Base, Type)                                                                       \
    class Class : public Base                                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        Class() : Base(Type) {}                                                                                        \
    };
// These blocks keep the base ComputeOutputType, so their output type is the fixed one from their
// table row and never depends on what is linked to them.
#define ZZ_PLAIN_SHADER_BLOCK(Class, Type) ZZ_TYPED_SHADER_BLOCK(Class, nShaderBlock, Type)

// The tree reader and writer have no parameter case for these types, so only the type name and
// position are saved for them.
ZZ_PLAIN_SHADER_BLOCK(nGeometryVertexShaderBlock, BlockGeometryVertex)
ZZ_PLAIN_SHADER_BLOCK(nGeometrySkinningShaderBlock, BlockGeometrySkinning)
ZZ_PLAIN_SHADER_BLOCK(nGeometryVertexColorShaderBlock, BlockGeometryRGB)
ZZ_PLAIN_SHADER_BLOCK(nGeometryTangentFrameShaderBlock, BlockGeometryTangentFrame)
ZZ_PLAIN_SHADER_BLOCK(nScreenUVShaderBlock, BlockScreenUV)
ZZ_PLAIN_SHADER_BLOCK(nViewVectorShaderBlock, BlockViewVector)
ZZ_PLAIN_SHADER_BLOCK(nViewportShaderBlock, BlockViewport)
ZZ_PLAIN_SHADER_BLOCK(nNormalViewMatrixShaderBlock, BlockNormalViewMatrix)
ZZ_PLAIN_SHADER_BLOCK(nNormalMatrixShaderBlock, BlockNormalMatrix)
ZZ_PLAIN_SHADER_BLOCK(nModelViewMatrixShaderBlock, BlockModelViewMatrix)
ZZ_PLAIN_SHADER_BLOCK(nModelMatrixShaderBlock, BlockModelMatrix)
ZZ_PLAIN_SHADER_BLOCK(nClockShaderBlock, BlockClock)
ZZ_PLAIN_SHADER_BLOCK(nSinusShaderBlock, BlockSinus)
ZZ_PLAIN_SHADER_BLOCK(nCosinusShaderBlock, BlockCosinus)
ZZ_PLAIN_SHADER_BLOCK(nPowShaderBlock, BlockPow)

class nGeometryNormalShaderBlock : public nShaderBlock
{
public:
    // The flag is not written to or read from a ShaderMap, so a block that is saved and loaded
    // again comes back with it false.
    nGeometryNormalShaderBlock() : nShaderBlock(BlockGeometryNormal) {}
    // Set on the normal blocks that the material builder and the tangent
    // frame create themselves; nothing in the compiled code depends on it.
    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

private:
    bool m_flag = false;
};

class nGeometryUVShaderBlock : public nShaderBlock
{
public:
    // The reader calls SetChannel only when the "Channel" tag holds an int; otherwise the channel
    // stays at its constructor value.
    explicit nGeometryUVShaderBlock(int32_t channel = 0) : nShaderBlock(BlockGeometryUV), m_channel(channel) {}
    int32_t GetChannel() const { return m_channel; }
    void SetChannel(int32_t channel) { m_channel = channel; }
    nString GetVariableStem() const override;

private:
    int32_t m_channel;
};

class nRenderBufferShaderBlock : public nShaderBlock
{
public:
    nRenderBufferShaderBlock() : nShaderBlock(BlockRenderBuffer) {}
    int32_t GetBuffer() const { return m_buffer; }
    void SetBuffer(int32_t buffer) { m_buffer = buffer; }

private:
    // Saved as "Buffer" and read back only from an int tag, so a missing or mistyped tag leaves it
    // at 0.
    int32_t m_buffer = 0;
};

// Texture kinds of the texture blocks.
enum nShaderTextureKind : int32_t
{
    // The tree writer uses these values as indexes into its names "2D", "3D" and "Cube", and
    // writes any other value as "2D". For example, after SetKind(5) the block is written as "2D"
    // and reads back as ShaderTexture2D.
    ShaderTexture2D = 0,
    ShaderTexture3D = 1,
    ShaderTextureCube = 2,
};

class nTextureShaderBlock : public nShaderBlock
{
public:
    nTextureShaderBlock() : nShaderBlock(BlockTexture) {}
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    const nString& GetPath() const { return m_path; }
    // An empty path is not written, and a missing "Texture" tag leaves the path as it is, so empty
    // and missing paths read back the same.
    void SetPath(const char* path) { m_path = path; }
    nString GetVariableStem() const override;

private:
    int32_t m_kind = ShaderTexture2D;
    nString m_path;
};

class nTextureSamplerShaderBlock : public nShaderBlock
{
public:
    nTextureSamplerShaderBlock() : nShaderBlock(BlockTextureSampler) {}
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    nString GetVariableStem() const override;

protected:
    // Replaces the fixed table output; the override's body decides what the sampler produces.
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;

private:
    int32_t m_kind = ShaderTexture2D;
};

class nConstantShaderBlock : public nShaderBlock
{
public:
    nConstantShaderBlock() : nShaderBlock(BlockConstant) {}
    // Sets the four values before the type; neither step checks the other.
    nConstantShaderBlock(uint32_t valueType, float x, float y, float z, float w) : nShaderBlock(BlockConstant)
    {
        SetValue(x, y, z, w);
        m_valueType = valueType;
    }
    const float* GetValue() const { return m_value; }
    void SetValue(float x, float y, float z, float w)
    {
        m_value[0] = x;
        m_value[1] = y;
        m_value[2] = z;
        m_value[3] = w;
    }
    uint32_t GetValueType() const { return m_valueType; }
    // The reader stores an int tag here through uint32_t without a range check. For example, -1
    // becomes 0xFFFFFFFF.
    void SetValueType(uint32_t type) { m_valueType = type; }
    // The value type's stem followed by the four values, so that programs
    // differing only in a constant are not taken for one another.
    nString GetVariableStem() const override;

protected:
    // The output is the stored type alone and no input is consulted, so the memo goes unused.
    // After SetValueType, any memo that holds this block or a block using it must be dropped.
    uint32_t ComputeOutputType(nShaderTypeMemo&) const override { return m_valueType; }

private:
    // The reader starts from these current values and lets the "Value" tag overwrite them, then
    // stores the four results.
    float m_value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t m_valueType = ShaderTypeNone;
};

class nColorShaderBlock : public nShaderBlock
{
public:
    nColorShaderBlock() : nShaderBlock(BlockColor) {}
    const float* GetColor() const { return m_color; }
    void SetColor(float r, float g, float b, float a)
    {
        m_color[0] = r;
        m_color[1] = g;
        m_color[2] = b;
        m_color[3] = a;
    }
    // "Color" followed by the four components (see the Constant block).
    nString GetVariableStem() const override;

private:
    // Opaque white until the reader or SetColor replaces it. The reader also starts from the
    // current components.
    float m_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

class nMaterialParamShaderBlock : public nShaderBlock
{
public:
    explicit nMaterialParamShaderBlock(int32_t param = 0) : nShaderBlock(BlockMaterialParameter), m_param(param) {}
    int32_t GetParam() const { return m_param; }
    void SetParam(int32_t param) { m_param = param; }
    nString GetVariableStem() const override;

protected:
    // The memo parameter has no name, so the result comes from the block's own state and not from
    // its inputs.
    uint32_t ComputeOutputType(nShaderTypeMemo&) const override;

private:
    int32_t m_param;
};

class nMaterialTextureShaderBlock : public nShaderBlock
{
public:
    // Slot and kind are saved as "Slot" and "Type". A "Type" tag that is missing or unknown reads
    // back as ShaderTexture2D.
    explicit nMaterialTextureShaderBlock(int32_t slot = 0) : nShaderBlock(BlockMaterialTexture), m_slot(slot) {}
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    int32_t GetSlot() const { return m_slot; }
    void SetSlot(int32_t slot) { m_slot = slot; }
    nString GetVariableStem() const override;

private:
    int32_t m_kind = ShaderTexture2D;
    int32_t m_slot;
};

// Operators with two inputs (A, B) and the constructors that connect them
// without a type check.
class nMixOperatorShaderBlock : public nShaderBlock
{
public:
    nMixOperatorShaderBlock() : nShaderBlock(BlockMix) {}
    // The third input, k, is connected together with the two operands.
    nMixOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b, nShaderBlock* k);

protected:
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;
};

// Add, Subtract and Divide: both inputs of one type.
class nSameTypeOperatorShaderBlock : public nShaderBlock
{
public:
    using nShaderBlock::nShaderBlock;
    // Sets up the block as the given operator type and connects a and b. The inherited
    // nShaderBlock(int32_t) constructor serves the default constructors of Add, Subtract and
    // Divide.
    nSameTypeOperatorShaderBlock(int32_t type, nShaderBlock* a, nShaderBlock* b);

protected:
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;
};

class nAddOperatorShaderBlock : public nSameTypeOperatorShaderBlock
{
public:
    nAddOperatorShaderBlock() : nSameTypeOperatorShaderBlock(BlockAdd) {}
    nAddOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b) : nSameTypeOperatorShaderBlock(BlockAdd, a, b) {}
};

class nSubOperatorShaderBlock : public nSameTypeOperatorShaderBlock
{
public:
    nSubOperatorShaderBlock() : nSameTypeOperatorShaderBlock(BlockSubtract) {}
    nSubOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b) : nSameTypeOperatorShaderBlock(BlockSubtract, a, b) {}
};

class nDivOperatorShaderBlock : public nSameTypeOperatorShaderBlock
{
public:
    nDivOperatorShaderBlock() : nSameTypeOperatorShaderBlock(BlockDivide) {}
    nDivOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b) : nSameTypeOperatorShaderBlock(BlockDivide, a, b) {}
};

class nMulOperatorShaderBlock : public nShaderBlock
{
public:
    nMulOperatorShaderBlock() : nShaderBlock(BlockMultiply) {}
    nMulOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b);

protected:
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;
};

class nDotOperatorShaderBlock : public nShaderBlock
{
public:
    nDotOperatorShaderBlock() : nShaderBlock(BlockDot) {}
    nDotOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b);

protected:
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;
};

class nCrossOperatorShaderBlock : public nShaderBlock
{
public:
    // There is no connecting constructor, so inputs arrive only through SetInput, which checks
    // them against the port masks.
    nCrossOperatorShaderBlock() : nShaderBlock(BlockCross) {}

protected:
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;
};

class nClampShaderBlock : public nShaderBlock
{
public:
    nClampShaderBlock() : nShaderBlock(BlockClamp) {}

protected:
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;
};

// Normalize, Abs, Unpack and Pack: the input's type.
class nUnaryOperatorShaderBlock : public nShaderBlock
{
public:
    using nShaderBlock::nShaderBlock;

protected:
    // The result is whatever InputType reports for input 0. With the memo, a block met again
    // inside its own walk reports none instead of recursing.
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override { return InputType(0, memo); }
};

// The macro's Base argument sends the type number through the inherited constructor of
// nUnaryOperatorShaderBlock.
ZZ_TYPED_SHADER_BLOCK(nNormalizeOperatorShaderBlock, nUnaryOperatorShaderBlock, BlockNormalize)
ZZ_TYPED_SHADER_BLOCK(nAbsShaderBlock, nUnaryOperatorShaderBlock, BlockAbs)
ZZ_TYPED_SHADER_BLOCK(nUnpackColorToVectorShaderBlock, nUnaryOperatorShaderBlock, BlockUnpackColorToVector)
ZZ_TYPED_SHADER_BLOCK(nPackVectorToColorShaderBlock, nUnaryOperatorShaderBlock, BlockPackVectorToColor)

// Swizzle selectors: 0 none, 1 x, 2 y, 3 z, 4 w.
class nSwizzleShaderBlock : public nShaderBlock
{
public:
    nSwizzleShaderBlock() : nShaderBlock(BlockSwizzle) {}
    nSwizzleShaderBlock(nShaderBlock* input, int32_t x, int32_t y, int32_t z);
    // An index past 3 gives 0, which means "none" for a swizzle and "constant 0" for a build.
    int32_t GetSelector(uint32_t i) const { return i < 4 ? m_selectors[i] : 0; }
    // Indexes past 3 are ignored, and the selector value is not checked. The writer writes a value
    // outside "nxyzw" as '?', which the reader treats as the end of the mask.
    void SetSelector(uint32_t i, int32_t selector)
    {
        if (i < 4)
            m_selectors[i] = selector;
    }
    nString GetVariableStem() const override;

protected:
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;

private:
    // The reader uses "nnnn" when Param has no "Swizzle" tag, which gives these same zeros. A mask
    // of "xyzn" reads as 1, 2, 3, 0.
    int32_t m_selectors[4] = {0, 0, 0, 0};
};

// Build selectors: 0 constant 0, 1 constant 1, 2..5 component x..w of the
// input in the same position.
class nBuildShaderBlock : public nShaderBlock
{
public:
    nBuildShaderBlock() : nShaderBlock(BlockBuild) {}
    // Connects x, y and z as inputs 0 to 2 and sets the four selectors s0 to s3.
    nBuildShaderBlock(nShaderBlock* x, nShaderBlock* y, nShaderBlock* z, int32_t s0, int32_t s1, int32_t s2, int32_t s3);
    int32_t GetSelector(uint32_t i) const { return i < 4 ? m_selectors[i] : 0; }
    void SetSelector(uint32_t i, int32_t selector)
    {
        if (i < 4)
            m_selectors[i] = selector;
    }
    nString GetVariableStem() const override;

protected:
    uint32_t ComputeOutputType(nShaderTypeMemo& memo) const override;

private:
    // Written as "xyzw" (indexes 2 to 5 in "01xyzw"). A saved block keeps this, but a Param
    // without a "Build" tag reads with the fallback "0000", which gives all zeros. Only a block
    // with no Param at all keeps these defaults.
    int32_t m_selectors[4] = {2, 3, 4, 5};
};

#undef ZZ_PLAIN_SHADER_BLOCK
#undef ZZ_TYPED_SHADER_BLOCK
