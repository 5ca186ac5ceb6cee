/*
 * Hands out one sound per path from the cache, and builds one around the mixer's data slot only on
 * a miss; the destructor empties the cache.
 */
#include "audio/nCachedMixerResourceFactory.h"

#include <new>

#include "audio/nMixer.h"
#include "audio/nMixerDataSlot.h"

nCachedMixerResourceFactory::~nCachedMixerResourceFactory()
{
    m_sounds.Clear();
}

nSound* nCachedMixerResourceFactory::LoadSound(const char* path)
{
    if (nSound* found = m_sounds.Find(path))
        return found;
    // With no mixer the sound is still built and cached, with a null slot.
    nMixerDataSlot* slot = m_mixer ? m_mixer->LoadSound(path) : nullptr;
    nSound* sound = new (std::nothrow) nSound(m_mixer, path, slot);
    if (!sound)
    {
        if (slot && m_mixer)
            m_mixer->FreeSound(slot);
        delete slot;
        return nullptr;
    }
    if (!m_sounds.Insert(sound, path, nullptr, true))
    {
        delete sound;
        return nullptr;
    }
    return sound;
}
