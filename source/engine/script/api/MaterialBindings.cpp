/*
 * Exposes render materials to scripts as flat natives that take the material as their first
 * argument. Colour and scalar fields of nBasicMaterial are bound through member-pointer templates,
 * one instantiation per field. Texture stages go through wrappers that check the index, and render
 * flags are bit masks paired with named integer constants. RegisterMaterialBindings installs the
 * natives, the NullMaterial reference and the constants into one VM.
 */
#include "script/api/MaterialBindings.h"

#include "core/nColor.h"
#include "core/nVector.h"
#include "resources/nBasicMaterial.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"
#include "video/nRenderData.h"

namespace {

// Shared by the texture getter and setter, so both fail with the same text for a bad stage.
constexpr const char* kInvalidSlot = "Invalid material texture slot index.";

// All four components are copied, so a colour's alpha reaches scripts as the Vector's w.
nVector VectorOf(const nColor& c)
{
    return nVector(c.r, c.g, c.b, c.a);
}

// All four components, NaN included, are stored as given.
nColor ColorOf(const nVector& v)
{
    return nColor(v.x, v.y, v.z, v.w);
}

// The sign is tested before the unsigned cast. With N stages, 0 to N - 1 pass, while -1 and N both
// fail.
bool IsStage(int32_t slot)
{
    return slot >= 0 && uint32_t(slot) < nRenderMaterial::kStageCount;
}

// Each colour and scalar of the block, read and written whole.
template <nColor nBasicMaterial::*Field>
nVector GetColor(nRenderMaterial& m)
{
    return VectorOf(m.*Field);
}

// The field is a template argument, so each table row is its own function. Applying a pointer to
// an nBasicMaterial member to an nRenderMaterial needs nRenderMaterial to derive from
// nBasicMaterial.
template <nColor nBasicMaterial::*Field>
void SetColor(nRenderMaterial& m, const nVector& v)
{
    m.*Field = ColorOf(v);
}

template <float nBasicMaterial::*Field>
float GetScalar(nRenderMaterial& m)
{
    return m.*Field;
}

// Values are stored as given with no clamping, so an opacity of 2 or a negative glossiness is
// kept.
template <float nBasicMaterial::*Field>
void SetScalar(nRenderMaterial& m, float value)
{
    m.*Field = value;
}

// An empty stage gives a reference to null.
NativeResult<nRenderTexture*> MaterialGetTexture(nRenderMaterial& m, int32_t slot)
{
    if (!IsStage(slot))
        return NativeFail(kInvalidSlot);
    return m.GetTexture(uint32_t(slot));
}

NativeResult<void> MaterialSetTexture(nRenderMaterial& m, int32_t slot, nRenderTexture& texture)
{
    if (!IsStage(slot))
        return NativeFail(kInvalidSlot);
    m.SetTexture(uint32_t(slot), &texture);
    return {};
}

const char* MaterialGetName(nRenderMaterial& m)
{
    const char* text = m.GetName().GetText();
    // An unnamed material's null text becomes an empty string, so scripts always get a string
    // back.
    return text ? text : "";
}

void MaterialFlagSet(nRenderMaterial& m, uint32_t bits, bool on)
{
    // Every bit of the mask is set or cleared together, and the other bits are left alone. For
    // example, flags 0b0101 with bits 0b0011 and on false give 0b0100.
    if (on)
        m.renderFlags |= bits;
    else
        m.renderFlags &= ~bits;
}

bool MaterialFlagGet(nRenderMaterial& m, uint32_t bits)
{
    // True when any bit of the mask is set, not only when all are: bits 0b0011 against flags
    // 0b0001 give true.
    return (m.renderFlags & bits) != 0;
}

// Check strings use Squirrel's parameter letters: '.' for the receiver, x for an instance, n for a
// number, i for an integer and b for a bool.
const NativeFunctionRow kMaterial[] = {
    Native<GetColor<&nBasicMaterial::diffuse>>("MaterialGetDiffuse", ".x"),
    Native<SetColor<&nBasicMaterial::diffuse>>("MaterialSetDiffuse", ".xx"),
    Native<GetColor<&nBasicMaterial::specular>>("MaterialGetSpecular", ".x"),
    Native<SetColor<&nBasicMaterial::specular>>("MaterialSetSpecular", ".xx"),
    Native<GetColor<&nBasicMaterial::self>>("MaterialGetSelf", ".x"),
    Native<SetColor<&nBasicMaterial::self>>("MaterialSetSelf", ".xx"),
    Native<GetColor<&nBasicMaterial::ambient>>("MaterialGetAmbient", ".x"),
    Native<SetColor<&nBasicMaterial::ambient>>("MaterialSetAmbient", ".xx"),
    Native<GetScalar<&nBasicMaterial::glossiness>>("MaterialGetGlossiness", ".x"),
    Native<SetScalar<&nBasicMaterial::glossiness>>("MaterialSetGlossiness", ".xn"),
    Native<GetScalar<&nBasicMaterial::opacity>>("MaterialGetOpacity", ".x"),
    Native<SetScalar<&nBasicMaterial::opacity>>("MaterialSetOpacity", ".xn"),
    Native<GetScalar<&nBasicMaterial::alphaThreshold>>("MaterialGetAlphaThreshold", ".x"),
    Native<SetScalar<&nBasicMaterial::alphaThreshold>>("MaterialSetAlphaThreshold", ".xn"),
    Native<GetScalar<&nBasicMaterial::depthBias>>("MaterialGetDepthBias", ".x"),
    Native<SetScalar<&nBasicMaterial::depthBias>>("MaterialSetDepthBias", ".xn"),
    Native<MaterialGetTexture>("MaterialGetTexture", ".xn"),
    Native<MaterialSetTexture>("MaterialSetTexture", ".xnx"),
    Native<MaterialGetName>("MaterialGetName", ".x"),
    Native<MaterialFlagSet>("MaterialFlagSet", ".xib"),
    Native<MaterialFlagGet>("MaterialFlagGet", ".xi"),
};

const NativeNullReferenceRow kMaterialNulls[] = {
    {"NullMaterial", objectTypeMaterial},
};

// These are the engine's render-flag bits, for the mask argument of MaterialFlagSet and
// MaterialFlagGet. OR them together to change or test several at once.
const NativeConstantRow kMaterialConstants[] = {
    IntegerConstant("MaterialRenderUnlit", nRenderFlagUnlit),
    IntegerConstant("MaterialRenderSmooth", nRenderFlagSmoothing),
    IntegerConstant("MaterialRenderNormalMapTangent", nRenderFlagNormalMapTangent),
    IntegerConstant("MaterialRenderNoFog", nRenderFlagNoFog),
    IntegerConstant("MaterialRenderDoubleSided", nRenderFlagDoubleSided),
    IntegerConstant("MaterialRenderWire", nRenderFlagWireframe),
    IntegerConstant("MaterialRenderVertexColor", nRenderFlagVertexColor),
    IntegerConstant("MaterialRenderParralax", nRenderFlagParralaxDisp),
    IntegerConstant("MaterialRenderToonShading", nRenderFlagToon),
    IntegerConstant("MaterialRenderNoDepthWrite", nRenderFlagNoZWrite),
    IntegerConstant("MaterialRenderNoDepthTest", nRenderFlagNoZTest),
    IntegerConstant("MaterialRenderAlphaSoftZ", nRenderFlagAlphaSoftZ),
    IntegerConstant("MaterialRenderAlphaInShadow", nRenderFlagAlphaInShadow),
};

} // namespace

void RegisterMaterialBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kMaterial);
    RegisterNullReferences(vm, kMaterialNulls);
    RegisterConstants(vm, kMaterialConstants);
}
