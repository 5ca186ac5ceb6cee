#include "resources/nMixerResourceFactory.h"

#include "resources/nIResourceFactoryEvent.h"

// Creates an event sink the factory owns and keeps the mixer only as a borrowed pointer.
nMixerResourceFactory::nMixerResourceFactory(nMixer* mixer) : m_event(new nIResourceFactoryEvent()), m_mixer(mixer) {}

nMixerResourceFactory::~nMixerResourceFactory() = default;
