#pragma once
// The factory of sounds. Sounds and mixers live in the audio library, which
// sits beside the renderer; the session's holder of factories only needs
// this interface, so it can keep the mixer factory without seeing audio.

#include "core/nAutoPtr.h"

class nSound;
class nMixer;
class nIResourceFactoryEvent;

class nMixerResourceFactory
{
public:
    explicit nMixerResourceFactory(nMixer* mixer);
    // Deletes its event sink (it holds it without a reference).
    virtual ~nMixerResourceFactory();
    nMixerResourceFactory(const nMixerResourceFactory&) = delete;
    nMixerResourceFactory& operator=(const nMixerResourceFactory&) = delete;

    virtual nSound* LoadSound(const char* path) = 0;

    nMixer* GetMixer() const { return m_mixer; }
    nIResourceFactoryEvent* GetEvent() const { return m_event; }

protected:
    nAutoPtr<nIResourceFactoryEvent> m_event;
    nMixer* m_mixer; // borrowed: the viewer's mixer, which outlives its factory
};
