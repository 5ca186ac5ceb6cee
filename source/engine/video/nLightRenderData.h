#pragma once
// What the renderer keeps with a light: its projected texture and, once
// shadows are drawn, the light's shadow records. The light owns it.

#include "core/nSharedObject.h"
#include "video/nRenderData.h"

class nLightRenderData
{
public:
    nLightRenderData() = default;
    virtual ~nLightRenderData() { SetProjectionMap(nullptr); }
    nLightRenderData(const nLightRenderData&) = delete;
    nLightRenderData& operator=(const nLightRenderData&) = delete;

    nRenderTexture* GetProjectionMap() const { return projectionMap; }
    // Holds texture (one reference), releasing the previous one.
    void SetProjectionMap(nRenderTexture* texture)
    {
        if (texture)
            texture->AddRef();
        nSharedObject::Release(projectionMap);
        projectionMap = texture;
    }

private:
    nRenderTexture* projectionMap = nullptr;
};
