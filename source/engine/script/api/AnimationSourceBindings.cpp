/*
 * Exposes single animation sources and whole source groups to scripts as natives, listed in one
 * table under their script names. Registering that table adds integer constants for the curve loop
 * modes alongside it. Each native takes the engine object by reference and either forwards to one
 * of its methods or reads or writes one of its fields directly. Group getters read only the
 * group's first source, so on an empty group they fail with a message instead of returning a
 * value. Natives that can fail return a NativeResult, carrying either a value or one of the fixed
 * failure texts at the top.
 */
#include "script/api/AnimationSourceBindings.h"

#include <cstdint>

#include "scene/nAutomationSource.h"
#include "scene/nAutomationSourceGroup.h"
#include "scene/nCurve.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"

namespace {

// Shared failure texts handed to NativeFail by the group natives below.
constexpr const char* kNoSourceInGroup = "No animation source in group";
constexpr const char* kIndexOutOfRange = "Index out of range.";
constexpr const char* kCouldNotAddSource = "Could not add the source to the group.";

// Any integer is kept: a mode the curves do not know plays and ends as
// Constant.
nCurveLoopMode LoopModeOf(int32_t mode)
{
    // A plain cast with no range check, so a value such as 99 is stored unchanged; the constants
    // registered at the end name the known values.
    return static_cast<nCurveLoopMode>(mode);
}

// ---------------------------------------------------------------------------
// One source.

void AnimationSourceSetLoopMode(nAutomationSource& source, int32_t mode)
{
    source.SetLoopMode(LoopModeOf(mode));
}

// Stored in the order given: the curves sort reversed bounds as they read.
void AnimationSourceSetLoop(nAutomationSource& source, float start, float end)
{
    source.SetLoop(start, end);
}

float AnimationSourceGetClock(nAutomationSource& source)
{
    return source.clock;
}

void AnimationSourceSetClock(nAutomationSource& source, float time)
{
    // Writes the field directly, with no clamping, so a negative or past-the-end time is stored as
    // given.
    source.clock = time;
}

float AnimationSourceGetClockScale(nAutomationSource& source)
{
    return source.clockScale;
}

void AnimationSourceSetClockScale(nAutomationSource& source, float scale)
{
    // Stored unchecked: zero or a negative scale is kept as given.
    source.clockScale = scale;
}

void AnimationSourceSetWeight(nAutomationSource& source, float weight, float time)
{
    source.SetWeight(weight, time);
}

bool AnimationSourceIsRelative(nAutomationSource& source)
{
    return source.relative;
}

void AnimationSourceSetRelative(nAutomationSource& source, bool on)
{
    source.relative = on;
}

void AnimationSourceStop(nAutomationSource& source, float time)
{
    source.Stop(time);
}

bool AnimationSourceIsDone(nAutomationSource& source)
{
    return source.IsDone();
}

// ---------------------------------------------------------------------------
// A group.

uint32_t AnimationSourceGroupGetSourceCount(nAutomationSourceGroup& group)
{
    return group.GetCount();
}

// A new reference holds the source, so it may outlive the group.
NativeResult<nAutomationSource*> AnimationSourceGroupGetSource(nAutomationSourceGroup& group, int32_t index)
{
    // Checked against the count first, so a negative or too-large index fails without walking;
    // with 3 sources, index 3 fails here.
    if (index < 0 || uint32_t(index) >= group.GetCount())
        return NativeFail(kIndexOutOfRange);
    // Walks the list from its head through next; index 2 takes two steps, from the head to its
    // next and on to that one's next.
    auto* node = group.GetHead();
    for (int32_t i = 0; i < index && node; ++i)
        node = node->next;
    // If the list is shorter than GetCount reported, the walk stops on null and the same failure
    // is returned instead of dereferencing null.
    if (!node)
        return NativeFail(kIndexOutOfRange);
    return node->value;
}

// A source already in the group is added again: the group then steps it
// twice per operation, as scripts asked.
NativeResult<void> AnimationSourceGroupAddSource(nAutomationSourceGroup& group, nAutomationSource& source)
{
    // The null position decides where the group places the source; a false return becomes a
    // failure for the script.
    if (!group.InsertAfter(&source, nullptr))
        return NativeFail(kCouldNotAddSource);
    // An empty result stands for success with no value.
    return {};
}

void AnimationSourceGroupSetLoopMode(nAutomationSourceGroup& group, int32_t mode)
{
    group.SetLoopMode(LoopModeOf(mode));
}

void AnimationSourceGroupSetLoop(nAutomationSourceGroup& group, float start, float end)
{
    group.SetLoop(start, end);
}

// The first source speaks for the group.
nAutomationSource* FirstSource(const nAutomationSourceGroup& group)
{
    // Null for an empty group, which the getters below turn into a failure.
    return group.GetHead() ? group.GetHead()->value : nullptr;
}

NativeResult<float> AnimationSourceGroupGetClock(nAutomationSourceGroup& group)
{
    const nAutomationSource* first = FirstSource(group);
    if (!first)
        return NativeFail(kNoSourceInGroup);
    // Only the first source is read, even when others were given different clocks through
    // AnimationSourceSetClock.
    return first->clock;
}

void AnimationSourceGroupSetClock(nAutomationSourceGroup& group, float time)
{
    // Returns nothing, so unlike the getter it reports no failure on an empty group.
    group.SetClock(time);
}

NativeResult<float> AnimationSourceGroupGetClockScale(nAutomationSourceGroup& group)
{
    const nAutomationSource* first = FirstSource(group);
    if (!first)
        return NativeFail(kNoSourceInGroup);
    return first->clockScale;
}

void AnimationSourceGroupSetClockScale(nAutomationSourceGroup& group, float scale)
{
    group.SetClockScale(scale);
}

void AnimationSourceGroupSetWeight(nAutomationSourceGroup& group, float weight, float time)
{
    group.SetWeight(weight, time);
}

void AnimationSourceGroupSetRelative(nAutomationSourceGroup& group, bool on)
{
    group.SetRelative(on);
}

void AnimationSourceGroupStop(nAutomationSourceGroup& group, float time)
{
    group.Stop(time);
}

bool AnimationSourceGroupIsDone(nAutomationSourceGroup& group)
{
    return group.IsDone();
}

// Every row's script name is the same as the C++ function it wraps.
const NativeFunctionRow kSources[] = {
    Native<AnimationSourceSetLoopMode>("AnimationSourceSetLoopMode", ".xi"),
    Native<AnimationSourceSetLoop>("AnimationSourceSetLoop", ".xnn"),
    Native<AnimationSourceGetClock>("AnimationSourceGetClock", ".x"),
    Native<AnimationSourceSetClock>("AnimationSourceSetClock", ".xn"),
    Native<AnimationSourceGetClockScale>("AnimationSourceGetClockScale", ".x"),
    Native<AnimationSourceSetClockScale>("AnimationSourceSetClockScale", ".xn"),
    Native<AnimationSourceSetWeight>("AnimationSourceSetWeight", ".xnn"),
    Native<AnimationSourceIsRelative>("AnimationSourceIsRelative", ".x"),
    Native<AnimationSourceSetRelative>("AnimationSourceSetRelative", ".xb"),
    Native<AnimationSourceStop>("AnimationSourceStop", ".xn"),
    Native<AnimationSourceIsDone>("AnimationSourceIsDone", ".x"),
    Native<AnimationSourceGroupGetSourceCount>("AnimationSourceGroupGetSourceCount", ".x"),
    Native<AnimationSourceGroupGetSource>("AnimationSourceGroupGetSource", ".xi"),
    Native<AnimationSourceGroupAddSource>("AnimationSourceGroupAddSource", ".xx"),
    Native<AnimationSourceGroupSetLoopMode>("AnimationSourceGroupSetLoopMode", ".xi"),
    Native<AnimationSourceGroupSetLoop>("AnimationSourceGroupSetLoop", ".xnn"),
    Native<AnimationSourceGroupGetClock>("AnimationSourceGroupGetClock", ".x"),
    Native<AnimationSourceGroupSetClock>("AnimationSourceGroupSetClock", ".xn"),
    Native<AnimationSourceGroupGetClockScale>("AnimationSourceGroupGetClockScale", ".x"),
    Native<AnimationSourceGroupSetClockScale>("AnimationSourceGroupSetClockScale", ".xn"),
    Native<AnimationSourceGroupSetWeight>("AnimationSourceGroupSetWeight", ".xnn"),
    Native<AnimationSourceGroupSetRelative>("AnimationSourceGroupSetRelative", ".xb"),
    Native<AnimationSourceGroupStop>("AnimationSourceGroupStop", ".xn"),
    Native<AnimationSourceGroupIsDone>("AnimationSourceGroupIsDone", ".x"),
};

// Uses the enum's underlying integer, so these are the same numbers LoopModeOf casts back.
constexpr NativeConstantRow LoopMode(const char* name, nCurveLoopMode mode)
{
    return IntegerConstant(name, SQInteger(mode));
}

// Five named modes; any other integer a script passes still goes through LoopModeOf.
const NativeConstantRow kLoopModes[] = {
    LoopMode("AnimationConstant", nCurveLoopMode::Constant),
    LoopMode("AnimationRepeat", nCurveLoopMode::Repeat),
    LoopMode("AnimationReset", nCurveLoopMode::Reset),
    LoopMode("AnimationOffsetRepeat", nCurveLoopMode::OffsetRepeat),
    LoopMode("AnimationOscillate", nCurveLoopMode::Oscillate),
};

} // namespace

// Both tables are constant, so each call registers the same rows into vm.
void RegisterAnimationSourceBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kSources);
    RegisterConstants(vm, kLoopModes);
}
