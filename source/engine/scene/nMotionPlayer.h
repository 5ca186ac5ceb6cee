#pragma once

#include "core/nAutoPtr.h"
#include "scene/nIAutomatedPropertyProvider.h"

class nMotion;

// An item's motions and running automation sources, and the provider through
// which their blend writes the item's properties. The motions and sources
// arrive with the animation system; until then the player holds none and its
// blend has nothing to do.
class nMotionPlayer
{
public:
    nMotionPlayer() = default;
    nMotionPlayer(const nMotionPlayer&) = delete;
    nMotionPlayer& operator=(const nMotionPlayer&) = delete;

    nIAutomatedPropertyProvider* GetPropertyProvider() const { return m_provider.Get(); }
    // Takes ownership; the previous provider is deleted.
    void SetPropertyProvider(nIAutomatedPropertyProvider* provider) { m_provider = provider; }

    // The first motion of that exact name, or null.
    nMotion* FindMotion(const char*) const { return nullptr; }
    bool HasSources() const { return false; }
    // True when every source is done (so also without sources).
    bool AreSourcesDone() const { return true; }
    // The per-frame step: advance the sources and blend them into the
    // provider. Idle without sources.
    void Blend(float) {}

private:
    nAutoPtr<nIAutomatedPropertyProvider> m_provider;
};
