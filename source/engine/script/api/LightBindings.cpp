/*
 * Script natives that read and write a light's parameter block and set its projection texture.
 * Each one takes the light through LightItem, which reads the script reference and casts its part
 * to nLight, throwing the object-is-null text when that fails. Setters write straight into the
 * parameters with no clamping, except that colours are stored with alpha 1. The light-type
 * constants are registered together with the natives.
 */
#include "script/api/LightBindings.h"

#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ItemPart.h"
#include "script/base/ObjectType.h"
#include "video/nRenderData.h"

namespace {

using LightItem = ItemPart<objectTypeLight, nLight, NativeTexts::kObjectIsNull>;

nVector ColorVector(const nColor& c)
{
    // Alpha passes through unchanged, so a colour written by a setter reads back with alpha 1.
    return nVector(c.r, c.g, c.b, c.a);
}

// Colours are stored opaque whatever the script's vector holds.
nColor OpaqueColor(const nVector& v)
{
    return nColor(v.x, v.y, v.z, 1.0f);
}

float LightGetDiffuseIntensity(LightItem l)
{
    return l->GetParameters().diffuseIntensity;
}

nVector LightGetDiffuseColor(LightItem l)
{
    return ColorVector(l->GetParameters().diffuse);
}

void LightSetDiffuseIntensity(LightItem l, float value)
{
    l->GetParameters().diffuseIntensity = value;
}

void LightSetDiffuseColor(LightItem l, const nVector& v)
{
    // For example, a script vector of (0.2, 0.4, 0.6, 0.5) is stored as (0.2, 0.4, 0.6, 1), and
    // LightGetDiffuseColor then returns alpha 1.
    l->GetParameters().diffuse = OpaqueColor(v);
}

float LightGetSpecularIntensity(LightItem l)
{
    return l->GetParameters().specularIntensity;
}

nVector LightGetSpecularColor(LightItem l)
{
    return ColorVector(l->GetParameters().specular);
}

void LightSetSpecularIntensity(LightItem l, float value)
{
    l->GetParameters().specularIntensity = value;
}

void LightSetSpecularColor(LightItem l, const nVector& v)
{
    l->GetParameters().specular = OpaqueColor(v);
}

// Angles, ranges and intensities are stored as given: the readers keep
// negative and zero values harmless.
void LightSetConeAngle(LightItem l, float radians)
{
    l->GetParameters().coneAngle = radians;
}

void LightSetEdgeAngle(LightItem l, float radians)
{
    l->GetParameters().edgeAngle = radians;
}

float LightGetConeAngle(LightItem l)
{
    return l->GetParameters().coneAngle;
}

float LightGetEdgeAngle(LightItem l)
{
    return l->GetParameters().edgeAngle;
}

void LightSetRange(LightItem l, float value)
{
    l->GetParameters().range = value;
}

float LightGetRange(LightItem l)
{
    return l->GetParameters().range;
}

void LightSetVolumeRange(LightItem l, float value)
{
    l->GetParameters().volumeRange = value;
}

float LightGetVolumeRange(LightItem l)
{
    return l->GetParameters().volumeRange;
}

void LightSetProjectionTexture(LightItem l, nRenderTexture& texture)
{
    l->SetProjectionTexture(&texture);
}

// The same managed light, as an Item.
nMItem* LightGetItem(NativeRef<objectTypeLight> light)
{
    // Unlike the other natives, this one takes the plain reference and not LightItem, so it
    // performs no cast to nLight and never throws the refusal text.
    return light.object;
}

int32_t LightGetType(LightItem l)
{
    return int32_t(l->GetParameters().type);
}

// Any integer is kept and given back; the renderer and the lighting treat a
// type outside the four as none.
void LightSetType(LightItem l, int32_t type)
{
    // No range check is made. The value is cast straight to nLightType, and LightGetType returns
    // the same integer.
    l->GetParameters().type = nLightType(type);
}

const NativeFunctionRow kLight[] = {
    Native<LightGetDiffuseIntensity>("LightGetDiffuseIntensity", ".x"),
    Native<LightGetDiffuseColor>("LightGetDiffuseColor", ".x"),
    Native<LightSetDiffuseIntensity>("LightSetDiffuseIntensity", ".xn"),
    Native<LightSetDiffuseColor>("LightSetDiffuseColor", ".xx"),
    Native<LightGetSpecularIntensity>("LightGetSpecularIntensity", ".x"),
    Native<LightGetSpecularColor>("LightGetSpecularColor", ".x"),
    Native<LightSetSpecularIntensity>("LightSetSpecularIntensity", ".xn"),
    Native<LightSetSpecularColor>("LightSetSpecularColor", ".xx"),
    Native<LightSetConeAngle>("LightSetConeAngle", ".xn"),
    Native<LightSetEdgeAngle>("LightSetEdgeAngle", ".xn"),
    Native<LightGetConeAngle>("LightGetConeAngle", ".x"),
    Native<LightGetEdgeAngle>("LightGetEdgeAngle", ".x"),
    Native<LightSetRange>("LightSetRange", ".xn"),
    Native<LightGetRange>("LightGetRange", ".x"),
    Native<LightSetVolumeRange>("LightSetVolumeRange", ".xn"),
    Native<LightGetVolumeRange>("LightGetVolumeRange", ".x"),
    Native<LightSetProjectionTexture>("LightSetProjectionTexture", ".xx"),
    Native<LightGetItem>("LightGetItem", ".x"),
    Native<LightGetType>("LightGetType", ".x"),
    Native<LightSetType>("LightSetType", ".xi"),
};

// The script name LightTypeLinear maps to nLightType::Parallel; the other three names match their
// enumerators.
const NativeConstantRow kLightConstants[] = {
    IntegerConstant("LightTypeNone", int32_t(nLightType::None)),
    IntegerConstant("LightTypeSpot", int32_t(nLightType::Spot)),
    IntegerConstant("LightTypeLinear", int32_t(nLightType::Parallel)),
    IntegerConstant("LightTypePoint", int32_t(nLightType::Point)),
};

} // namespace

void RegisterLightBindings(HSQUIRRELVM vm)
{
    // The natives and constants are registered together, so scripts that can call the light
    // natives can also name the light types.
    RegisterNatives(vm, kLight);
    RegisterConstants(vm, kLightConstants);
}
