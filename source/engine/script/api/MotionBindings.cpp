#include "script/api/MotionBindings.h"

#include <cmath>
#include <iterator>

#include "core/nVariant.h"
#include "core/nVector.h"
#include "scene/nCurve.h"
#include "scene/nMotion.h"
#include "scene/nMotionChannel.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"

namespace {

// The query point as a position: only x, y and z say where it is.
nVector AsPoint(const nVector& v)
{
    return nVector(v.x, v.y, v.z, 1.0f);
}

// The origin when the path has no point for the query (no position
// channels, an empty cell or a point that is not finite): scripts always
// get a Vector, and the time native tells the two cases apart.
nVector MotionGetClosestPoint(nMotion& motion, const nVector& point)
{
    nVector closest(0.0f, 0.0f, 0.0f, 1.0f);
    motion.GetClosestPoint(AsPoint(point), closest, nullptr);
    return closest;
}

float MotionGetClosestTime(nMotion& motion, const nVector& point)
{
    nVector closest;
    float time = -1.0f;
    motion.GetClosestPoint(AsPoint(point), closest, &time);
    return time;
}

const char* MotionGetName(nMotion& motion)
{
    return motion.GetName().IsTextEmpty() ? nullptr : motion.GetName().GetText();
}

// Pushed here: the text lives in a copy of the knot's value that ends with
// the call. No knot is at or before a time that is not a number, though the
// motion's walk, which stops at the first later knot, would pass them all.
NativePushed MotionEvaluateData(NativeCallContext& ctx, nMotion& motion, float time)
{
    if (std::isnan(time))
        return {ctx.ReturnString(nullptr)};
    nVariant value;
    motion.EvaluateData(time, value);
    const char* text = value.GetText();
    return {ctx.ReturnString(*text ? text : nullptr)};
}

// Scripts sample the path as a cycle of its keys, whatever the motion's own
// loop mode; a missing axis stays 0.
nVector MotionEvaluatePosition(nMotion& motion, float time)
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    motion.EvaluatePosition(time, position, nCurveLoopMode::Repeat);
    return nVector(position[0], position[1], position[2], 1.0f);
}

float MotionGetLength(nMotion& motion)
{
    return motion.GetLength();
}

const NativeFunctionRow kMotion[] = {
    Native<MotionGetClosestPoint>("MotionGetClosestPoint", ".xx"),
    Native<MotionGetClosestTime>("MotionGetClosestTime", ".xx"),
    Native<MotionGetName>("MotionGetName", ".x"),
    Native<MotionEvaluateData>("MotionEvaluateData", ".xn"),
    Native<MotionEvaluatePosition>("MotionEvaluatePosition", ".xn"),
    Native<MotionGetLength>("MotionGetLength", ".x"),
};

constexpr NativeConstantRow Channel(const char* name, nChannelId id)
{
    return IntegerConstant(name, SQInteger(id));
}

const NativeConstantRow kChannels[] = {
    Channel("ChannelNone", nChannelId::None),
    Channel("ChannelXPos", nChannelId::PositionX),
    Channel("ChannelYPos", nChannelId::PositionY),
    Channel("ChannelZPos", nChannelId::PositionZ),
    Channel("ChannelXRot", nChannelId::RotationX),
    Channel("ChannelYRot", nChannelId::RotationY),
    Channel("ChannelZRot", nChannelId::RotationZ),
    Channel("ChannelXScl", nChannelId::ScaleX),
    Channel("ChannelYScl", nChannelId::ScaleY),
    Channel("ChannelZScl", nChannelId::ScaleZ),
    Channel("ChannelXPiv", nChannelId::PivotX),
    Channel("ChannelYPiv", nChannelId::PivotY),
    Channel("ChannelZPiv", nChannelId::PivotZ),
    Channel("ChannelRDif", nChannelId::DiffuseR),
    Channel("ChannelGDif", nChannelId::DiffuseG),
    Channel("ChannelBDif", nChannelId::DiffuseB),
    Channel("ChannelRSpc", nChannelId::SpecularR),
    Channel("ChannelGSpc", nChannelId::SpecularG),
    Channel("ChannelBSpc", nChannelId::SpecularB),
    Channel("ChannelDiffuseIntensity", nChannelId::DiffuseI),
    Channel("ChannelSpecularIntensity", nChannelId::SpecularI),
    Channel("ChannelConeAngle", nChannelId::ConeAngle),
    Channel("ChannelEdgeAngle", nChannelId::EdgeAngle),
    Channel("ChannelAlpha", nChannelId::Alpha),
    Channel("ChannelZoomFactor", nChannelId::Zoom),
    Channel("ChannelRange", nChannelId::Range),
    Channel("ChannelFogStart", nChannelId::FogStart),
    Channel("ChannelFogEnd", nChannelId::FogEnd),
    Channel("ChannelRFog", nChannelId::FogR),
    Channel("ChannelGFog", nChannelId::FogG),
    Channel("ChannelBFog", nChannelId::FogB),
};
static_assert(std::size(kChannels) == size_t(nMotionChannel::kIdCount), "one constant per channel id");

} // namespace

void RegisterMotionBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kMotion);
    RegisterConstants(vm, kChannels);
}
