#include "video/nResourceFactories.h"

nResourceFactories::~nResourceFactories()
{
    delete m_mixer;
    m_mixer = nullptr;
    delete m_renderer;
    m_renderer = nullptr;
    delete m_graphic;
    m_graphic = nullptr;
}

void nResourceFactories::SetGraphicFactory(nGraphicResourceFactory* factory)
{
    if (factory == m_graphic)
        return;
    delete m_graphic;
    m_graphic = factory;
}

void nResourceFactories::SetRendererFactory(nRenderResourceFactory* factory)
{
    if (factory == m_renderer)
        return;
    delete m_renderer;
    m_renderer = factory;
}

void nResourceFactories::SetMixerFactory(nMixerResourceFactory* factory)
{
    if (factory == m_mixer)
        return;
    delete m_mixer;
    m_mixer = factory;
}
