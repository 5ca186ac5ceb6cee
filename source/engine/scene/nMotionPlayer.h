#pragma once
// An item's motions and running automation sources, and the provider
// through which their blend writes the item's properties each frame.

#include <cstdint>

#include "core/nAutoPtr.h"
#include "core/nSharedList.h"
#include "scene/nAutomationSource.h"
#include "scene/nIAutomatedPropertyProvider.h"
#include "scene/nMotion.h"

class nAutomationSourceGroup;
class nMetaTag;

class nMotionPlayer
{
public:
    enum Flag : uint32_t
    {
        // New sources play relative (additive) motion.
        FlagRelative = 0x1,
    };

    nMotionPlayer();
    ~nMotionPlayer();
    nMotionPlayer(const nMotionPlayer&) = delete;
    nMotionPlayer& operator=(const nMotionPlayer&) = delete;

    nIAutomatedPropertyProvider* GetPropertyProvider() const { return m_provider.Get(); }
    // Takes ownership; the previous provider is deleted.
    void SetPropertyProvider(nIAutomatedPropertyProvider* provider) { m_provider = provider; }

    // The first motion of that exact name (case-sensitive), or null.
    nMotion* FindMotion(const char* name) const;
    // The list takes a reference.
    bool AddMotion(nMotion* motion);
    const nSharedList<nMotion*>& GetMotions() const { return m_motions; }

    // Starts source: unless on top every other source fades out over time;
    // the new one fades in over time and takes the relative flag. Returns
    // the source (null for null).
    nAutomationSource* AddSource(nAutomationSource* source, bool onTop, float fadeTime);
    // FindMotion, then a new source for it joining group; null when there
    // is no such motion.
    nAutomationSource* StartMotion(const char* name, nAutomationSourceGroup* group, bool onTop, float fadeTime);
    const nSharedList<nAutomationSource*>& GetSources() const { return m_sources; }
    // Drops every running source at once, without a fade.
    void ClearSources() { m_sources.Clear(); }
    bool HasSources() const { return m_sources.GetHead() != nullptr; }
    // True when every source is done (so also without sources).
    bool AreSourcesDone() const;

    // The per-frame step: advance the sources, drop those faded out after a
    // stop, blend their rotations and property values into the provider.
    void Blend(float dt);
    // One source's value for a property: the first in a frame sets it, the
    // next ones average in by weight. Outside a blend nothing is written.
    void BlendProperty(int32_t channel, float value, float weight);

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

    bool FromMetaTag(const nMetaTag& tag);
    // Null when there is nothing to write.
    nMetaTag* ToMetaTag() const;

    // The blend of q and a by fraction f (0 gives q, 1 gives a) the shortest
    // way round, not normalised.
    static nQuaternion BlendRotations(const nQuaternion& q, const nQuaternion& a, float f);

private:
    nSharedList<nMotion*> m_motions;
    nSharedList<nAutomationSource*> m_sources;
    float* m_weights = nullptr; // the blend's sums, set only while Blend runs
    nAutoPtr<nIAutomatedPropertyProvider> m_provider;
    uint32_t m_flags = 0;
};
