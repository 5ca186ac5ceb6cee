#include "script/api/EmitterBindings.h"

#include "scene/nEmitter.h"
#include "scene/nMItem.h"
#include "scene/nParticleModel.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/base/ObjectType.h"

namespace {

constexpr const char* kNotAnEmitter = "Invalid item cast, item is not a particle emitter.";
constexpr const char* kEmitterHasNoRenderData = "Emitter has no render data, you need to call ItemRenderSetup() first.";

// The family reader: an Emitter reference and the particle emitter it
// stands for. Emitter references are only made for emitters; the cast
// keeps one pushed for another item from reaching the wrong class.
struct EmitterItem
{
    nEmitter* emitter = nullptr;

    static constexpr NativeParam kParam{NativeParam::Kind::Reference, objectTypeEmitter, nullptr};
    static bool Read(NativeCallContext& ctx, int arg, EmitterItem& out)
    {
        NativeRef<objectTypeEmitter> ref;
        if (!NativeArgTraits<NativeRef<objectTypeEmitter>>::Read(ctx, arg, ref))
            return false;
        out.emitter = dynamic_cast<nEmitter*>(ref->GetItem());
        if (!out.emitter)
        {
            ctx.ThrowError(kNotAnEmitter);
            return false;
        }
        return true;
    }
};

// The emitter holds its own count: the previous model goes when nothing
// else holds it.
NativeResult<void> EmitterSetParticleModel(EmitterItem item, nParticleModel& model)
{
    if (!item.emitter->HasRenderData())
        return NativeFail(kEmitterHasNoRenderData);
    item.emitter->SetModel(&model);
    return {};
}

// The scales are stored as given, zero and negatives included: the update
// is what keeps a non-finite rate from owing births.
void EmitterSetBirthRateScale(EmitterItem item, float scale)
{
    item.emitter->birthRateScale = scale;
}

void EmitterSetBirthSizeScale(EmitterItem item, float scale)
{
    item.emitter->birthSizeScale = scale;
}

void EmitterSetBirthSpeedScale(EmitterItem item, float scale)
{
    item.emitter->birthSpeedScale = scale;
}

void EmitterSetBirthOpacityScale(EmitterItem item, float scale)
{
    item.emitter->birthOpacityScale = scale;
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
