// libFuzzer target for command lists: the input's first bytes choose a run of
// step lengths (zero, negative, NaN and huge ones included), the rest is list
// text compiled with the item set and the user-interface set, each into a
// unit that acts on a plain target, then stepped. A compile either fails or
// gives a list of sane entries; stepping never leaves the list and always
// ends.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "core/nVector.h"
#include "core/tVector2.h"
#include "scene/ace/nACEUnit.h"
#include "scene/ace/nIACEFadeTarget.h"
#include "scene/ace/nIACEItemTarget.h"
#include "scene/ace/nIACESpriteTarget.h"
#include "scene/ace/nItemACEManager.h"
#include "scene/ace/nUIACEManager.h"

namespace {

// Any broken invariant aborts, which libFuzzer reports as a crash together with the input that
// caused it.
void Check(bool condition)
{
    if (!condition)
        abort();
}

// Item keeps each property the item command set touches in a plain field and checks the values
// that commands hand it.
class Item : public nACEUnit, public nIACEItemTarget
{
public:
    bool Execute(nACECommand* command, float slice) override
    {
        // The unit must hand each command only a positive slice no longer than the command's
        // remaining time, whatever step Update got, including zero, negative, NaN or infinite
        // steps. A NaN slice fails slice > 0.
        Check(command && slice > 0.0f && slice <= command->remaining);
        // Item commands are tried first; whatever the item manager does not handle goes to
        // nACEUnit::Execute.
        if (nItemACEManager::Execute(*this, *command, slice))
            return true;
        return nACEUnit::Execute(command, slice);
    }
    nVector GetACEPosition() const override { return position; }
    void SetACEPosition(const nVector& v) override { position = v; }
    nVector GetACEOffset() const override { return offset; }
    void SetACEOffset(const nVector& v) override { offset = v; }
    nVector GetACEScale() const override { return scale; }
    void SetACEScale(const nVector& v) override { scale = v; }
    nVector GetACERotation() const override { return rotation; }
    void SetACERotation(const nVector& v) override { rotation = v; }
    float GetACEOpacity() const override { return opacity; }
    void SetACEOpacity(float v) override
    {
        // Whatever command sets opacity must keep it within 0 to 1, even on the last slice of a
        // command.
        Check(v >= 0.0f && v <= 1.0f);
        opacity = v;
    }

    nVector position, offset, scale{1, 1, 1}, rotation;
    float opacity = 1.0f;
};

class Sprite : public nACEUnit, public nIACESpriteTarget, public nIACEFadeTarget
{
public:
    bool Execute(nACECommand* command, float slice) override
    {
        Check(command && slice > 0.0f && slice <= command->remaining);
        // Sprite commands are tried first, then scene commands, then the base unit, so one target
        // serves the whole user-interface set.
        if (nUIACEManager::ExecuteOnSprite(*this, *command, slice) ||
            nUIACEManager::ExecuteOnScene(*this, *command, slice))
            return true;
        return nACEUnit::Execute(command, slice);
    }
    float GetACEOpacity() const override { return opacity; }
    void SetACEOpacity(float v) override
    {
        Check(v >= 0.0f && v <= 1.0f);
        opacity = v;
    }
    tVector2<float> GetACEPosition() const override { return position; }
    void SetACEPosition(const tVector2<float>& v) override { position = v; }
    tVector2<float> GetACEScale() const override { return scale; }
    void SetACEScale(const tVector2<float>& v) override { scale = v; }
    float GetACEAngle() const override { return angle; }
    void SetACEAngle(float v) override { angle = v; }
    void SetACEVisible(bool v) override { visible = v; }
    float GetACEGlobalFade() const override { return fade; }
    void SetACEGlobalFade(float v) override
    {
        Check(v >= 0.0f && v <= 1.0f);
        fade = v;
    }

    float opacity = 1.0f;
    tVector2<float> position, scale{1, 1};
    float angle = 0.0f;
    bool visible = true;
    // The global fade starts at 0 while opacity starts at 1. Both setters abort outside 0 to 1.
    float fade = 0.0f;
};

// This walks the list from its head. It shows that the current and loop-target pointers are nodes
// of the unit's own list, not stale ones.
bool InList(const nACEUnit& unit, const nACEUnit::Node* node)
{
    for (const nACEUnit::Node* n = unit.GetCommands().GetHead(); n; n = n->next)
        if (n == node)
            return true;
    return false;
}

void CheckCompiled(const nACEUnit& unit, int result)
{
    if (result < 0)
    {
        // A failed compile must return exactly -1 and leave the unit finished, with no current
        // command and no loop target.
        Check(result == -1 && unit.IsDone() && !unit.GetCurrent() && !unit.GetLoopTarget());
        return;
    }
    // On success the result equals the command count, stepping starts at the head, and no loop
    // target exists yet.
    Check(uint32_t(result) == unit.GetCommands().GetCount());
    Check(unit.GetCurrent() == unit.GetCommands().GetHead() && !unit.GetLoopTarget());
    for (const nACEUnit::Node* n = unit.GetCommands().GetHead(); n; n = n->next)
    {
        const nACECommand& c = n->value;
        // GroupEnd entries are skipped. Every other entry needs a finite duration of at least
        // kMinDuration, a remaining time equal to that duration, and finite parameters.
        if (c.Is(nACEBuiltin::GroupEnd))
            continue;
        Check(c.duration >= nACECommand::kMinDuration && std::isfinite(c.duration) && c.remaining == c.duration);
        for (float p : c.parameters)
            Check(std::isfinite(p));
    }
}

float StepLength(uint8_t choice)
{
    // Choice bytes 0 to 7 pick these eight special lengths. Any other byte b gives b / 64, so 8
    // gives 0.125 and 255 gives about 3.98.
    static const float kSpecial[] = {0.0f, -0.0f, -1.0f, NAN, INFINITY, -INFINITY, 1e-30f, 3e38f};
    if (choice < sizeof(kSpecial) / sizeof(kSpecial[0]))
        return kSpecial[choice];
    return float(choice) / 64.0f;
}

void Run(nACEUnit& unit, const uint8_t* steps, size_t stepCount)
{
    // Four passes over the same steps keep calling Update after the list may already have
    // finished.
    for (int round = 0; round < 4; ++round)
    {
        for (size_t i = 0; i < stepCount; ++i)
        {
            unit.Update(StepLength(steps[i]));
            // After every step, the current node and the loop target, when set, must still be
            // nodes of the list, and no remaining time may be NaN.
            Check(!unit.GetCurrent() || InList(unit, unit.GetCurrent()));
            Check(!unit.GetLoopTarget() || InList(unit, unit.GetLoopTarget()));
            for (const nACEUnit::Node* n = unit.GetCommands().GetHead(); n; n = n->next)
                Check(!std::isnan(n->value.remaining));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static Fuzz::QuietLog quiet;
    Bv::Log::SetCurrent(&quiet);

    // Up to eight leading bytes are step choices only, and the list text starts after them. An
    // input of five bytes gives five steps and empty text.
    const size_t stepCount = size < 8 ? size : 8;
    const std::string text(reinterpret_cast<const char*>(data) + stepCount, size - stepCount);

    Item item;
    // Both units compile the same text, each with its own command set, so one may accept the text
    // while the other rejects it.
    CheckCompiled(item, GetItemACEManager()->Compile(&item, text.c_str()));
    Run(item, data, stepCount);

    Sprite sprite;
    CheckCompiled(sprite, GetUIACEManager()->Compile(&sprite, text.c_str()));
    Run(sprite, data, stepCount);
    return 0;
}
