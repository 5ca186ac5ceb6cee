#include "video/nResourceFactories.h"

// The members go in the reverse of their declaration: mixer, renderer, graphic.
nResourceFactories::~nResourceFactories() = default;

void nResourceFactories::SetGraphicFactory(nGraphicResourceFactory* factory)
{
    m_graphic = factory;
}

void nResourceFactories::SetRendererFactory(nRenderResourceFactory* factory)
{
    m_renderer = factory;
}

void nResourceFactories::SetMixerFactory(nMixerResourceFactory* factory)
{
    m_mixer = factory;
}
