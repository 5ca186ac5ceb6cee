/*
 * Holds the catalogue of shader-graph block classes and the rules that give each block its output
 * type. A single table, indexed by block type, lists each class's names, fixed variable stem,
 * fixed output type and input ports with the type masks they accept. nShaderBlock reads that row
 * through InfoOf, and subclasses override the stem or the output rule when parameters or connected
 * inputs decide them. Output types are resolved on demand through an nShaderTypeMemo shared by one
 * query, which caches each block's result and cuts cycles. SetInput checks every connection
 * against the port's mask, and CreateShaderBlock builds a block from its type number.
 */
#include "video/nShaderBlock.h"

#include <cstring>
#include <new>

#include "core/Log.h"
#include "video/nShaderBlocks.h"

namespace {

// One row of the class table: the names shown and matched, how variables are named and typed, and
// the ports.
struct BlockClassInfo
{
    const char* typeName;
    const char* displayName;
    const char* stem;     // fixed stem; classes with parameters build their own
    uint32_t output;      // fixed output type, 0 when a rule decides
    // Number of leading entries of inputs that are real ports; GetInputCount and every index check
    // read it.
    uint32_t inputCount;
    // Each port's mask holds the nShaderValueType bits it accepts; a connection passes when the
    // source's output type shares at least one bit with it.
    nShaderBlockPort inputs[nShaderBlock::kMaxInputs];
    nShaderBlockPort outputPort;
};

// Float|Vec2|Vec3|Vec4 (4+8+16+32).
constexpr uint32_t kFloatToVec4 = 60;
// Float through Mat4 (4+8+16+32+64+128), so Multiply also takes matrices.
constexpr uint32_t kFloatToMat4 = 252;

#define NO_INPUTS {}
#define PORT(n, d, m) {n, d, m}
#define OUT(n, d) {n, d, 1}

// Row i describes block type i, so the rows must stay in the order of the block type enumeration
// that CreateShaderBlock switches on. Row 0 is the fallback for any type out of range; it has no
// inputs and outputs ShaderTypeNone. Other masks in use: 11 is ShaderTypeTexture, 24 is Vec2|Vec3,
// 56 is Vec2|Vec3|Vec4 and 52 is Float|Vec3|Vec4.
const BlockClassInfo kClasses[BlockTypeCount] = {
    {"None", nullptr, nullptr, 1, 0, NO_INPUTS, OUT(nullptr, nullptr)},
    {"Geometry Vertex", "Vertex Stream", "Vertex", 32, 0, NO_INPUTS, OUT("Vertex", "Vertex stream.")},
    {"Geometry Normal", "Normal Stream", "NormalSmooth", 16, 0, NO_INPUTS, OUT("Normal", "Normal stream.")},
    {"Geometry UV", "UV Stream", nullptr, 8, 0, NO_INPUTS, OUT("UV", "UV stream.")},
    {"Geometry Skinning", "Skinning Matrix", "SkinMtx", 128, 0, NO_INPUTS, OUT("Skinned", "Skinned vector.")},
    {"Geometry RGB", "Vertex Color Stream", "VertexColor", 16, 0, NO_INPUTS, OUT("Color", "Vertex color stream.")},
    {"Geometry Tangent Frame", "Tangent Frame", "TangentMtx", 64, 0, NO_INPUTS, OUT("Tangent", "Tangent frame.")},
    {"Render Buffer", "Render Buffer", "RenderBuffer", 11, 0, NO_INPUTS, OUT("Buffer", "Texture object.")},
    {"Texture", "Texture", nullptr, 11, 0, NO_INPUTS, OUT("Texture", "Texture object.")},
    {"Texture Sampler", "Texture Sampler", nullptr, 0, 2,
     {PORT("Texture", "Texture input.", 11), PORT("UV Stream", "UV stream input.", 24)},
     OUT("Texel", "Texture sample.")},
    {"Constant", "Constant", nullptr, 0, 0, NO_INPUTS, OUT("Constant", "Constant value.")},
    {"Color", "Color", nullptr, 32, 0, NO_INPUTS, OUT("Color", "RGBA Color.")},
    {"Material Parameter", "Material Parameter", nullptr, 0, 0, NO_INPUTS, OUT("Parameter", "Material parameter.")},
    {"Material Texture", "Material Texture", nullptr, 11, 0, NO_INPUTS, OUT("Slot", "Texture slot.")},
    {"Screen UV", "Screen UV", "ScreenUV", 8, 0, NO_INPUTS, OUT("Screen UV", "Screen position.")},
    {"View Vector", "View Vector", "ViewV", 16, 0, NO_INPUTS, OUT("World View", "View vector in world space.")},
    {"Viewport", "Viewport", "Viewport", 32, 0, NO_INPUTS, OUT("Viewport", "Viewport origin and dimension in 2d.")},
    {"Normal View Matrix", "Normal View Matrix", "NormalViewMatrix", 64, 0, NO_INPUTS,
     OUT("Normal View Matrix", "Normal view matrix.")},
    {"Normal Matrix ", "Normal Matrix ", "NormalMatrix", 64, 0, NO_INPUTS, OUT("Normal Matrix", "Normal matrix.")},
    {"Model View Matrix", "Model View Matrix ", "ModelViewMatrix", 128, 0, NO_INPUTS,
     OUT("Model View Matrix", "Model view matrix.")},
    {"Model Matrix", "Model Matrix", "ModelMatrix", 128, 0, NO_INPUTS, OUT("Model Matrix", "Model matrix.")},
    {"Mix", "Mix", "Mix", 0, 3,
     {PORT("Input A", "Source input A.", kFloatToVec4), PORT("Input B", "Source input B.", kFloatToVec4),
      PORT("Input K", "Source input K.", 4)},
     OUT("A*K+B*(1-K)", "Input A * Input K + Input B * (1.0 - Input K).")},
    {"Add", "Add", "Add", 0, 2,
     {PORT("Input A", "Source input A.", kFloatToVec4), PORT("Input B", "Source input B.", kFloatToVec4)},
     OUT("A+B", "Input A + Input B.")},
    {"Multiply", "Mul", "Mul", 0, 2,
     {PORT("Input A", "Source input A.", kFloatToMat4), PORT("Input B", "Source input B.", kFloatToMat4)},
     OUT("A*B", "Input A * Input B.")},
    {"Subtract", "Sub", "Sub", 0, 2,
     {PORT("Input A", "Source input A.", kFloatToVec4), PORT("Input B", "Source input B.", kFloatToVec4)},
     OUT("A-B", "Input A - Input B.")},
    {"Divide", "Div", "Div", 0, 2,
     {PORT("Input A", "Source input A.", kFloatToVec4), PORT("Input B", "Source input B.", kFloatToVec4)},
     OUT("A/B", "Input A / Input B.")},
    {"Dot", "Dot", "Dot", 0, 2,
     {PORT("Input A", "Source input A.", kFloatToVec4), PORT("Input B", "Source input B.", kFloatToVec4)},
     OUT("A.Dot(B)", "The cosinus of the angle between A and B.")},
    {"Cross", "Cross", "Cross", 0, 2,
     {PORT("Input A", "Source input A.", 16), PORT("Input B", "Source input B.", 16)},
     OUT("A.Cross(B)", "A vector perpendicular to both A and B.")},
    {"Clamp", "Clamp", "Clamp", 0, 3,
     {PORT("Input", "Source to clamp.", kFloatToVec4), PORT("Min", "Minimum value.", kFloatToVec4),
      PORT("Max", "Maximum value.", kFloatToVec4)},
     OUT("Clamped", "Clamped input.")},
    {"Normalize", "Normalize", "Norm", 0, 1, {PORT("Input", "Source input.", 56)},
     OUT("Normalized", "Normalized input.")},
    {"Swizzle", "Swizzle", nullptr, 0, 1, {PORT("Input", "Source input to extract components from.", kFloatToVec4)},
     OUT("Swizzled", "Swizzled input.")},
    {"Build", "Build", nullptr, 0, 4,
     {PORT("Input X", "Source component of the built vector.", kFloatToVec4),
      PORT("Input Y", "Source component of the built vector.", kFloatToVec4),
      PORT("Input Z", "Source component of the built vector.", kFloatToVec4),
      PORT("Input W", "Source component of the built vector.", kFloatToVec4)},
     OUT("Built", "Built vector.")},
    {"Sinus", "Sinus", "Sin", 4, 1, {PORT("Input", "Input value in radian.", 4)}, OUT("Sinus", "Sinus of input.")},
    {"Cosinus", "Cosinus", "Cos", 4, 1, {PORT("Input", "Input value in radian.", 4)},
     OUT("Cosinus", "Cosinus of input.")},
    {"Pow", "Pow", "Pow", 4, 2, {PORT("Value", "Input value.", 4), PORT("Power", "Power to raise value to.", 4)},
     OUT("Pow", "Value raised to power.")},
    {"Abs", "Abs", "Abs", 0, 1, {PORT("Value", "Input value.", kFloatToVec4)}, OUT("Abs", "Absolute value of input.")},
    {"Unpack color to vector", "Unpack Color", "UnpackColor", 0, 1,
     {PORT("Input", "Vector in the [0;1] range.", 52)}, OUT("Unpacked [-1;1]", "Vector in the [-1;1] range.")},
    {"Pack vector to color", "Pack Vector", "PackVector", 0, 1, {PORT("Input", "Vector in the [-1;1] range.", 52)},
     OUT("Packed [0;1]", "Vector in the [0;1] range.")},
    {"Clock", "Clock", "Clock", 4, 0, NO_INPUTS, OUT("Clock (s)", "System clock in second.")},
};

#undef NO_INPUTS
#undef PORT
#undef OUT

// Clamps a bad type to row 0, so every member reading the table works on any m_type. Such a block
// reports zero inputs, and SetInput then fails for every index.
const BlockClassInfo& InfoOf(int32_t type)
{
    return kClasses[(type > 0 && type < BlockTypeCount) ? type : 0];
}

// Maps a component count of 1 to 4 onto Float..Vec4; any other count, including 0, gives
// ShaderTypeNone.
uint32_t VectorTypeOfCount(int count)
{
    switch (count)
    {
    case 1: return ShaderTypeFloat;
    case 2: return ShaderTypeVec2;
    case 3: return ShaderTypeVec3;
    case 4: return ShaderTypeVec4;
    default: return ShaderTypeNone;
    }
}

// The stem is followed by all four values, so two blocks with the same stem and values name the
// same variable.
nString FormatValues(const char* stem, const float* v)
{
    // %.9g keeps every bit of a float, so two different values never share
    // a stem.
    return nString::Format("%s(%.9g,%.9g,%.9g,%.9g)", stem, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
}

} // namespace

// Negative or too-large types give "Invalid", while 0 gives row 0's name.
const char* GetShaderBlockTypeName(int32_t type)
{
    if (type < 0 || type >= BlockTypeCount)
        return "Invalid";
    return kClasses[type].typeName;
}

// The search starts at row 1, so the name "None" and a null name both end as BlockNone; the match
// is exact and case-sensitive.
int32_t FindShaderBlockType(const char* name)
{
    if (!name)
        return BlockNone;
    for (int32_t type = 1; type < BlockTypeCount; ++type)
        if (std::strcmp(kClasses[type].typeName, name) == 0)
            return type;
    return BlockNone;
}

nShaderBlock::nShaderBlock(int32_t type) : m_type(type) {}

uint32_t nShaderBlock::GetInputCount() const
{
    return InfoOf(m_type).inputCount;
}

nShaderBlock* nShaderBlock::GetInput(uint32_t index) const
{
    return index < GetInputCount() ? m_inputs[index] : nullptr;
}

// Convenience form with its own fresh memo, so each call re-derives the source's type from
// scratch.
bool nShaderBlock::SetInput(uint32_t index, nShaderBlock* block)
{
    nShaderTypeMemo memo;
    return SetInput(index, block, memo);
}

// A null block always passes the type check and clears the port. Otherwise the source's output
// type must share a bit with the port mask. Example: Mix's K port has mask 4 (Float), so a Vec4
// source (32) gives 32 & 4 = 0 and is refused. A block whose type cannot be resolved reports None
// (1); it is refused by the arithmetic ports (1 & 60 = 0) but accepted by a texture port (1 & 11 =
// 1).
bool nShaderBlock::SetInput(uint32_t index, nShaderBlock* block, nShaderTypeMemo& memo)
{
    if (index >= GetInputCount())
        return false;
    if (block && (block->GetOutputType(memo) & InfoOf(m_type).inputs[index].mask) == 0)
        return false;
    m_inputs[index] = block;
    return true;
}

const nShaderBlockPort* nShaderBlock::GetInputInfo(uint32_t index) const
{
    return index < GetInputCount() ? &InfoOf(m_type).inputs[index] : nullptr;
}

// Always a valid pointer, row 0's port for an out-of-range type.
const nShaderBlockPort* nShaderBlock::GetOutputInfo() const
{
    return &InfoOf(m_type).outputPort;
}

uint32_t nShaderBlock::GetOutputType() const
{
    nShaderTypeMemo memo;
    return GetOutputType(memo);
}

// The entry is inserted as 0 before the type is computed, and 0 means "being computed". If the
// walk comes back to this block through a cycle, the lookup finds 0 and answers ShaderTypeNone, so
// recursion ends. A finished result is never 0 (None is 1), so later lookups in the same memo
// return the cached type.
uint32_t nShaderBlock::GetOutputType(nShaderTypeMemo& memo) const
{
    auto [it, inserted] = memo.types.try_emplace(this, 0u);
    if (!inserted)
        return it->second != 0 ? it->second : uint32_t(ShaderTypeNone);
    const uint32_t type = ComputeOutputType(memo);
    // The map may have grown meanwhile: look the entry up again.
    memo.types[this] = type;
    return type;
}

// Default rule for classes whose type does not depend on inputs: the table's fixed output, or
// ShaderTypeNone where the row leaves it at 0.
uint32_t nShaderBlock::ComputeOutputType(nShaderTypeMemo&) const
{
    const uint32_t fixed = InfoOf(m_type).output;
    return fixed ? fixed : uint32_t(ShaderTypeNone);
}

// An empty port reads as ShaderTypeNone, and the output rules treat that like an unusable input.
uint32_t nShaderBlock::InputType(uint32_t index, nShaderTypeMemo& memo) const
{
    const nShaderBlock* input = GetInput(index);
    return input ? input->GetOutputType(memo) : uint32_t(ShaderTypeNone);
}

nString nShaderBlock::GetDisplayName() const
{
    return nString(InfoOf(m_type).displayName);
}

// Returns the fixed stem; classes whose row stem is null override this to build one from their
// parameters.
nString nShaderBlock::GetVariableStem() const
{
    return nString(InfoOf(m_type).stem);
}

// Blocks of the same type that read the same source with no parameters always match. Parameterised
// sources match when their parameter matches. A sampler matches when its kind matches and both of
// its inputs exist and match in turn. All other types fall to the default and match only
// themselves: Constant, Color, Material Texture and every operator.
bool nShaderBlock::IsEquivalent(const nShaderBlock* other) const
{
    if (other == this)
        return true;
    if (!other || other->m_type != m_type)
        return false;
    switch (m_type)
    {
    case BlockGeometryVertex:
    case BlockGeometryNormal:
    case BlockGeometrySkinning:
    case BlockGeometryRGB:
    case BlockGeometryTangentFrame:
    case BlockScreenUV:
    case BlockViewVector:
    case BlockViewport:
    case BlockNormalViewMatrix:
    case BlockNormalMatrix:
    case BlockModelViewMatrix:
    case BlockModelMatrix:
    case BlockClock:
        return true;
    case BlockGeometryUV:
        return static_cast<const nGeometryUVShaderBlock*>(this)->GetChannel() ==
               static_cast<const nGeometryUVShaderBlock*>(other)->GetChannel();
    case BlockRenderBuffer:
        return static_cast<const nRenderBufferShaderBlock*>(this)->GetBuffer() ==
               static_cast<const nRenderBufferShaderBlock*>(other)->GetBuffer();
    case BlockMaterialParameter:
        return static_cast<const nMaterialParamShaderBlock*>(this)->GetParam() ==
               static_cast<const nMaterialParamShaderBlock*>(other)->GetParam();
    case BlockTexture:
        return static_cast<const nTextureShaderBlock*>(this)->GetPath() ==
               static_cast<const nTextureShaderBlock*>(other)->GetPath();
    case BlockTextureSampler:
    {
        const auto* a = static_cast<const nTextureSamplerShaderBlock*>(this);
        const auto* b = static_cast<const nTextureSamplerShaderBlock*>(other);
        if (a->GetKind() != b->GetKind())
            return false;
        for (uint32_t i = 0; i < 2; ++i)
        {
            const nShaderBlock* ia = a->GetInput(i);
            const nShaderBlock* ib = b->GetInput(i);
            if (!ia || !ib || !ia->IsEquivalent(ib))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Allocation uses nothrow new, so the result is null on failure as well as for BlockNone or an
// unknown type; the caller owns the block.
nShaderBlock* CreateShaderBlock(int32_t type)
{
    switch (type)
    {
    case BlockGeometryVertex: return new (std::nothrow) nGeometryVertexShaderBlock();
    case BlockGeometryNormal: return new (std::nothrow) nGeometryNormalShaderBlock();
    case BlockGeometryUV: return new (std::nothrow) nGeometryUVShaderBlock();
    case BlockGeometrySkinning: return new (std::nothrow) nGeometrySkinningShaderBlock();
    case BlockGeometryRGB: return new (std::nothrow) nGeometryVertexColorShaderBlock();
    case BlockGeometryTangentFrame: return new (std::nothrow) nGeometryTangentFrameShaderBlock();
    case BlockRenderBuffer: return new (std::nothrow) nRenderBufferShaderBlock();
    case BlockTexture: return new (std::nothrow) nTextureShaderBlock();
    case BlockTextureSampler: return new (std::nothrow) nTextureSamplerShaderBlock();
    case BlockConstant: return new (std::nothrow) nConstantShaderBlock();
    case BlockColor: return new (std::nothrow) nColorShaderBlock();
    case BlockMaterialParameter: return new (std::nothrow) nMaterialParamShaderBlock();
    case BlockMaterialTexture: return new (std::nothrow) nMaterialTextureShaderBlock();
    case BlockScreenUV: return new (std::nothrow) nScreenUVShaderBlock();
    case BlockViewVector: return new (std::nothrow) nViewVectorShaderBlock();
    case BlockViewport: return new (std::nothrow) nViewportShaderBlock();
    case BlockNormalViewMatrix: return new (std::nothrow) nNormalViewMatrixShaderBlock();
    case BlockNormalMatrix: return new (std::nothrow) nNormalMatrixShaderBlock();
    case BlockModelViewMatrix: return new (std::nothrow) nModelViewMatrixShaderBlock();
    case BlockModelMatrix: return new (std::nothrow) nModelMatrixShaderBlock();
    case BlockMix: return new (std::nothrow) nMixOperatorShaderBlock();
    case BlockAdd: return new (std::nothrow) nAddOperatorShaderBlock();
    case BlockMultiply: return new (std::nothrow) nMulOperatorShaderBlock();
    case BlockSubtract: return new (std::nothrow) nSubOperatorShaderBlock();
    case BlockDivide: return new (std::nothrow) nDivOperatorShaderBlock();
    case BlockDot: return new (std::nothrow) nDotOperatorShaderBlock();
    case BlockCross: return new (std::nothrow) nCrossOperatorShaderBlock();
    case BlockClamp: return new (std::nothrow) nClampShaderBlock();
    case BlockNormalize: return new (std::nothrow) nNormalizeOperatorShaderBlock();
    case BlockSwizzle: return new (std::nothrow) nSwizzleShaderBlock();
    case BlockBuild: return new (std::nothrow) nBuildShaderBlock();
    case BlockSinus: return new (std::nothrow) nSinusShaderBlock();
    case BlockCosinus: return new (std::nothrow) nCosinusShaderBlock();
    case BlockPow: return new (std::nothrow) nPowShaderBlock();
    case BlockAbs: return new (std::nothrow) nAbsShaderBlock();
    case BlockUnpackColorToVector: return new (std::nothrow) nUnpackColorToVectorShaderBlock();
    case BlockPackVectorToColor: return new (std::nothrow) nPackVectorToColorShaderBlock();
    case BlockClock: return new (std::nothrow) nClockShaderBlock();
    default: return nullptr;
    }
}

// ---- Catalogue: stems and output rules ----

nString nGeometryUVShaderBlock::GetVariableStem() const
{
    // Channel number appended, for example channel 1 gives "UV1".
    return nString::Format("UV%d", int(m_channel));
}

nString nTextureShaderBlock::GetVariableStem() const
{
    // The path itself ends the stem, so two texture blocks share a stem only when their paths are
    // equal.
    return nString("Texture") + m_path;
}

nString nTextureSamplerShaderBlock::GetVariableStem() const
{
    return nString::Format("TexSampler%d", int(m_kind));
}

// Vec4 once both ports are connected; the inputs' types are not re-read here, since SetInput
// checked them against the port masks.
uint32_t nTextureSamplerShaderBlock::ComputeOutputType(nShaderTypeMemo&) const
{
    return (m_inputs[0] && m_inputs[1]) ? uint32_t(ShaderTypeVec4) : uint32_t(ShaderTypeNone);
}

// Only the value types listed have a stem; any other logs an error and falls back to "ConstUnk",
// still followed by the four values.
nString nConstantShaderBlock::GetVariableStem() const
{
    const char* stem;
    switch (m_valueType)
    {
    case ShaderTypeNone: stem = "ConstNone"; break;
    case ShaderTypeFloat: stem = "ConstFloat"; break;
    case ShaderTypeVec2: stem = "ConstVec2"; break;
    case ShaderTypeVec3: stem = "ConstVec3"; break;
    case ShaderTypeVec4: stem = "ConstVec4"; break;
    default:
        Bv::Log::Error() << "Unknown constant.\n";
        stem = "ConstUnk";
        break;
    }
    return FormatValues(stem, m_value);
}

nString nColorShaderBlock::GetVariableStem() const
{
    return FormatValues("Color", m_color);
}

nString nMaterialParamShaderBlock::GetVariableStem() const
{
    return nString::Format("MatParm%d", int(m_param));
}

// Parameters 4 to 6 give a Float, every other parameter a Vec4.
uint32_t nMaterialParamShaderBlock::ComputeOutputType(nShaderTypeMemo&) const
{
    return (m_param >= 4 && m_param <= 6) ? uint32_t(ShaderTypeFloat) : uint32_t(ShaderTypeVec4);
}

nString nMaterialTextureShaderBlock::GetVariableStem() const
{
    return nString::Format("MatTexture%d", int(m_slot));
}

nMixOperatorShaderBlock::nMixOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b, nShaderBlock* k)
    : nShaderBlock(BlockMix)
{
    m_inputs[0] = a;
    m_inputs[1] = b;
    m_inputs[2] = k;
}

// A and B must have the same type and K must be a Float, for example Vec3, Vec3, Float gives Vec3.
// Any empty port or mismatch gives None.
uint32_t nMixOperatorShaderBlock::ComputeOutputType(nShaderTypeMemo& memo) const
{
    if (!m_inputs[0] || !m_inputs[1] || !m_inputs[2])
        return ShaderTypeNone;
    const uint32_t a = InputType(0, memo);
    if (a != InputType(1, memo) || InputType(2, memo) != ShaderTypeFloat)
        return ShaderTypeNone;
    return a;
}

nSameTypeOperatorShaderBlock::nSameTypeOperatorShaderBlock(int32_t type, nShaderBlock* a, nShaderBlock* b)
    : nShaderBlock(type)
{
    m_inputs[0] = a;
    m_inputs[1] = b;
}

// Shared rule of the operators built on this class: both ports connected and of one type, which is
// also the result.
uint32_t nSameTypeOperatorShaderBlock::ComputeOutputType(nShaderTypeMemo& memo) const
{
    if (!m_inputs[0] || !m_inputs[1])
        return ShaderTypeNone;
    const uint32_t a = InputType(0, memo);
    return a == InputType(1, memo) ? a : uint32_t(ShaderTypeNone);
}

nMulOperatorShaderBlock::nMulOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b) : nShaderBlock(BlockMultiply)
{
    m_inputs[0] = a;
    m_inputs[1] = b;
}

// The order of the operands does not matter, since they are sorted into lo and hi. Two equal
// vector or float types give that type. Mat3 with Vec3 gives Vec3, and Mat4 with Vec4 gives Vec4:
// Mat4 (128) and Vec4 (32) sort to lo 32, hi 128, which gives Vec4. Two equal matrices or any
// other pair give None.
uint32_t nMulOperatorShaderBlock::ComputeOutputType(nShaderTypeMemo& memo) const
{
    if (!m_inputs[0] || !m_inputs[1])
        return ShaderTypeNone;
    const uint32_t a = InputType(0, memo);
    const uint32_t b = InputType(1, memo);
    const uint32_t lo = a < b ? a : b;
    const uint32_t hi = a < b ? b : a;
    if (lo == hi && (hi == ShaderTypeFloat || hi == ShaderTypeVec2 || hi == ShaderTypeVec3 || hi == ShaderTypeVec4))
        return hi;
    if (hi == ShaderTypeMat3 && lo == ShaderTypeVec3)
        return ShaderTypeVec3;
    if (hi == ShaderTypeMat4 && lo == ShaderTypeVec4)
        return ShaderTypeVec4;
    return ShaderTypeNone;
}

nDotOperatorShaderBlock::nDotOperatorShaderBlock(nShaderBlock* a, nShaderBlock* b) : nShaderBlock(BlockDot)
{
    m_inputs[0] = a;
    m_inputs[1] = b;
}

// Two inputs of the same type always give a Float, whatever that type is.
uint32_t nDotOperatorShaderBlock::ComputeOutputType(nShaderTypeMemo& memo) const
{
    if (!m_inputs[0] || !m_inputs[1])
        return ShaderTypeNone;
    return InputType(0, memo) == InputType(1, memo) ? uint32_t(ShaderTypeFloat) : uint32_t(ShaderTypeNone);
}

uint32_t nCrossOperatorShaderBlock::ComputeOutputType(nShaderTypeMemo& memo) const
{
    if (!m_inputs[0] || !m_inputs[1])
        return ShaderTypeNone;
    const uint32_t a = InputType(0, memo);
    return (a == InputType(1, memo) || a == ShaderTypeVec3) ? uint32_t(ShaderTypeVec3) : uint32_t(ShaderTypeNone);
}

// Example: a Vec3 input with Float bounds gives Vec3, and a Vec3 input with Vec3 bounds gives
// Vec3. A Vec3 input with Vec2 bounds, or bounds of two different types, gives None.
uint32_t nClampShaderBlock::ComputeOutputType(nShaderTypeMemo& memo) const
{
    if (!m_inputs[0] || !m_inputs[1] || !m_inputs[2])
        return ShaderTypeNone;
    // The two forms GLSL has: clamp(T, T, T) and clamp(T, float, float).
    const uint32_t v = InputType(0, memo);
    const uint32_t lo = InputType(1, memo);
    if (lo != InputType(2, memo) || v == ShaderTypeNone)
        return ShaderTypeNone;
    return (lo == v || lo == ShaderTypeFloat) ? v : uint32_t(ShaderTypeNone);
}

// The fourth selector is always zeroed, so a block built here counts at most three components.
nSwizzleShaderBlock::nSwizzleShaderBlock(nShaderBlock* input, int32_t x, int32_t y, int32_t z)
    : nShaderBlock(BlockSwizzle)
{
    m_inputs[0] = input;
    m_selectors[0] = x;
    m_selectors[1] = y;
    m_selectors[2] = z;
    m_selectors[3] = 0;
}

nString nSwizzleShaderBlock::GetVariableStem() const
{
    return nString::Format("Swizzle%d%d%d%d", int(m_selectors[0]), int(m_selectors[1]), int(m_selectors[2]),
                           int(m_selectors[3]));
}

// An input that cannot be resolved gives None. Otherwise the result has one component per non-zero
// selector: selectors (1, 2, 0, 0) give a count of 2, so Vec2, whatever the input's own width.
uint32_t nSwizzleShaderBlock::ComputeOutputType(nShaderTypeMemo& memo) const
{
    if (!m_inputs[0] || InputType(0, memo) == ShaderTypeNone)
        return ShaderTypeNone;
    int count = 0;
    for (int32_t selector : m_selectors)
        if (selector != 0)
            ++count;
    return VectorTypeOfCount(count);
}

nBuildShaderBlock::nBuildShaderBlock(nShaderBlock* x, nShaderBlock* y, nShaderBlock* z, int32_t s0, int32_t s1,
                                     int32_t s2, int32_t s3)
    : nShaderBlock(BlockBuild)
{
    m_inputs[0] = x;
    m_inputs[1] = y;
    m_inputs[2] = z;
    m_selectors[0] = s0;
    m_selectors[1] = s1;
    m_selectors[2] = s2;
    m_selectors[3] = s3;
}

nString nBuildShaderBlock::GetVariableStem() const
{
    return nString::Format("Build%d%d%d%d", int(m_selectors[0]), int(m_selectors[1]), int(m_selectors[2]),
                           int(m_selectors[3]));
}

// Selectors 0 and 1 each add a component without reading an input. Any other selector needs input
// i: an empty port stops the count there, and a port typed None fails the whole block. Example:
// selectors (2, 2, 0, 0) with x and y connected count 1, 2, 3, 4, which gives Vec4. With y empty
// instead, the count stops at 1, which gives Float.
uint32_t nBuildShaderBlock::ComputeOutputType(nShaderTypeMemo& memo) const
{
    int count = 0;
    for (uint32_t i = 0; i < 4; ++i)
    {
        if (m_selectors[i] == 0 || m_selectors[i] == 1)
        {
            ++count;
            continue;
        }
        if (!m_inputs[i])
            break;
        if (InputType(i, memo) == ShaderTypeNone)
            return ShaderTypeNone;
        ++count;
    }
    return VectorTypeOfCount(count);
}
