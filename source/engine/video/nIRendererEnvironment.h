#pragma once
// What the renderer asks of the scene it draws: background, ambient light,
// fog, sky, environment maps, the view item and the lights. The scene
// installs one in the renderer for the length of its rendering.

#include <cstdint>

#include "core/nColor.h"
#include "core/nFrustum.h"
#include "core/nList.h"
#include "core/nVector.h"

class nIRenderLight;
class nIViewItem;
class nRenderer;
class nRenderShader;
class nRenderTexture;

using nRenderLightList = nList<nIRenderLight*>;

class nIRendererEnvironment
{
public:
    nIRendererEnvironment() = default;
    // A copy is held by no renderer.
    nIRendererEnvironment(const nIRendererEnvironment&) {}
    nIRendererEnvironment& operator=(const nIRendererEnvironment&) { return *this; }
    // Renderers still holding the environment forget it.
    virtual ~nIRendererEnvironment();

    virtual float GetTimeOfDay() { return 0.0f; }
    virtual nRenderShader* GetSkyShader() { return nullptr; }
    // Assigns the two sky layers to the references (one reference each, the
    // old ones released); true when both are set.
    virtual bool GetSkyLayers(nRenderTexture*& layer0, nRenderTexture*& layer1)
    {
        (void)layer0;
        (void)layer1;
        return false;
    }
    virtual nColor GetBackgroundColor() { return nColor(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual nColor GetAmbientColor() { return nColor(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual void GetEnvironmentMaps(nRenderTexture*& radiance, nRenderTexture*& irradiance)
    {
        (void)radiance;
        (void)irradiance;
    }
    virtual nIViewItem* GetViewItem() { return nullptr; }
    // The lights that can affect the view from point inside frustum, by
    // priority (scene order among equals); limit 0: no limit.
    virtual void LightsInView(const nVector& point, const nFrustum& frustum, nRenderLightList& out, uint32_t limit);
    // The active lights nearest point first, weighted by priority.
    virtual void LightsByDistance(const nVector& point, nRenderLightList& out, uint32_t limit);
    virtual bool IsFogEnabled() { return false; }
    virtual bool GetFog(nColor& color, float& nearDistance, float& farDistance)
    {
        (void)color;
        (void)nearDistance;
        (void)farDistance;
        return false;
    }
    virtual void RenderUser() {}
    // False only when RenderUser would draw nothing: the renderer then skips
    // it, and the frame's passes are not split around it.
    virtual bool HasRenderUser() { return true; }

    // The scene's lights in scene order, for the two selections above.
    virtual void CollectLights(nRenderLightList& out) { out.Clear(); }

private:
    friend class nRenderer;
    // Renderers that hold this environment (borrowed; each removes itself
    // when it lets the environment go).
    static constexpr int kMaxHolders = 4;
    nRenderer* m_holders[kMaxHolders] = {};
};

// The selections on a list of lights, shared by every environment.
void SelectLightsInView(const nRenderLightList& lights, const nVector& point, const nFrustum& frustum,
                        nRenderLightList& out, uint32_t limit);
void SelectLightsByDistance(const nRenderLightList& lights, const nVector& point, nRenderLightList& out,
                            uint32_t limit);
