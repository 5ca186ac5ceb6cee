#pragma once
// The session's three factories in one shared holder: scenes, projects, the
// user interface and scripts reach every resource through it. It sits with
// the renderer factory; the mixer factory comes in through its interface
// (the audio library is not visible from here).

#include "core/nAutoPtr.h"
#include "core/nSharedObject.h"
#include "resources/nGraphicResourceFactory.h"
#include "resources/nMixerResourceFactory.h"
#include "video/nRenderResourceFactory.h"

class nResourceFactories : public nSharedObject
{
public:
    nResourceFactories() = default;
    // Deletes the mixer factory, then the renderer one, then the graphic one.
    ~nResourceFactories() override;

    // Each setter owns what it is given and deletes the previous factory
    // unless it is the same object.
    void SetGraphicFactory(nGraphicResourceFactory* factory);
    void SetRendererFactory(nRenderResourceFactory* factory);
    void SetMixerFactory(nMixerResourceFactory* factory);

    nGraphicResourceFactory* GetGraphicFactory() const { return m_graphic; }
    nRenderResourceFactory* GetRendererFactory() const { return m_renderer; }
    nMixerResourceFactory* GetMixerFactory() const { return m_mixer; }

private:
    // Owned; declared in the order that makes the mixer factory go first.
    nAutoPtr<nGraphicResourceFactory> m_graphic;
    nAutoPtr<nRenderResourceFactory> m_renderer;
    nAutoPtr<nMixerResourceFactory> m_mixer;
};
