#pragma once
// The session's sound factory: one sound per path, cached whether or not
// its file could be read (the mixer reads it later on its own thread).

#include "audio/nSound.h"
#include "resources/nMixerResourceFactory.h"
#include "resources/nResourceCache.h"

class nCachedMixerResourceFactory : public nMixerResourceFactory
{
public:
    explicit nCachedMixerResourceFactory(nMixer* mixer) : nMixerResourceFactory(mixer) {}
    ~nCachedMixerResourceFactory() override;

    // A null path finds a sound without a name.
    nSound* LoadSound(const char* path) override;
    int32_t GetCount() const { return m_sounds.GetCount(); }

private:
    nResourceCache<nSound> m_sounds;
};
