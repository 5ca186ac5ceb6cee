#include "script/api/EmitterBindings.h"

#include "scene/nEmitter.h"
#include "scene/nMItem.h"
#include "scene/nParticleModel.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ItemPart.h"
#include "script/base/ObjectType.h"

namespace {

constexpr const char* kNotAnEmitter = "Invalid item cast, item is not a particle emitter.";
constexpr const char* kEmitterHasNoRenderData = "Emitter has no render data, you need to call ItemRenderSetup() first.";

using EmitterItem = ItemPart<objectTypeEmitter, nEmitter, kNotAnEmitter>;

// The emitter holds its own count: the previous model goes when nothing
// else holds it.
NativeResult<void> EmitterSetParticleModel(EmitterItem item, nParticleModel& model)
{
    if (!item->HasRenderData())
        return NativeFail(kEmitterHasNoRenderData);
    item->SetModel(&model);
    return {};
}

// The scales are stored as given, zero and negatives included: the update
// is what keeps a non-finite rate from owing births.
void EmitterSetBirthRateScale(EmitterItem item, float scale)
{
    item->birthRateScale = scale;
}

void EmitterSetBirthSizeScale(EmitterItem item, float scale)
{
    item->birthSizeScale = scale;
}

void EmitterSetBirthSpeedScale(EmitterItem item, float scale)
{
    item->birthSpeedScale = scale;
}

void EmitterSetBirthOpacityScale(EmitterItem item, float scale)
{
    item->birthOpacityScale = scale;
}

const NativeFunctionRow kEmitter[] = {
    Native<EmitterSetParticleModel>("EmitterSetParticleModel", ".xx"),
    Native<EmitterSetBirthRateScale>("EmitterSetBirthRateScale", ".xn"),
    Native<EmitterSetBirthSizeScale>("EmitterSetBirthSizeScale", ".xn"),
    Native<EmitterSetBirthSpeedScale>("EmitterSetBirthSpeedScale", ".xn"),
    Native<EmitterSetBirthOpacityScale>("EmitterSetBirthOpacityScale", ".xn"),
};

} // namespace

void RegisterEmitterBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kEmitter);
}
