/*
 * Sends each group operation to every source in the group through ForEach, which walks the shared
 * list from its head and skips null entries. Stop and SetWeight start each source's own fade.
 * Clock, clock scale and the relative flag are written straight into the public fields. Loop
 * settings go through the virtual setters, which do nothing unless a source kind overrides them.
 */
#include "scene/nAutomationSourceGroup.h"

namespace {

template <class Action>
void ForEach(const nAutomationSourceGroup& group, Action action)
{
    for (auto* node = group.GetHead(); node; node = node->next)
        if (node->value)
            action(*node->value);
}

} // namespace

void nAutomationSourceGroup::Stop(float time)
{
    ForEach(*this, [time](nAutomationSource& s) { s.Stop(time); });
}

void nAutomationSourceGroup::SetWeight(float weight, float time)
{
    ForEach(*this, [weight, time](nAutomationSource& s) { s.SetWeight(weight, time); });
}

void nAutomationSourceGroup::SetClock(float clock)
{
    ForEach(*this, [clock](nAutomationSource& s) { s.clock = clock; });
}

void nAutomationSourceGroup::SetClockScale(float scale)
{
    ForEach(*this, [scale](nAutomationSource& s) { s.clockScale = scale; });
}

void nAutomationSourceGroup::SetRelative(bool relative)
{
    ForEach(*this, [relative](nAutomationSource& s) { s.relative = relative; });
}

void nAutomationSourceGroup::SetLoop(float start, float end)
{
    ForEach(*this, [start, end](nAutomationSource& s) { s.SetLoop(start, end); });
}

void nAutomationSourceGroup::SetLoopMode(nCurveLoopMode mode)
{
    ForEach(*this, [mode](nAutomationSource& s) { s.SetLoopMode(mode); });
}

bool nAutomationSourceGroup::IsDone() const
{
    bool done = true;
    // done starts true, so an empty list reports done; once it is false, && skips the remaining
    // IsDone calls.
    ForEach(*this, [&done](nAutomationSource& s) { done = done && s.IsDone(); });
    return done;
}
