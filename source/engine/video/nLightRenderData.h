#pragma once
// What the renderer keeps with a light: its projected texture and, once
// shadows are drawn, the light's shadow records. The light owns it.

#include <cstdint>
#include <memory>
#include <new>

#include "core/nMatrix4.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "video/nRenderData.h"

class nLightRenderData
{
public:
    // What a renderer keeps per shadow record (its camera and casters).
    class ShadowRenderData
    {
    public:
        virtual ~ShadowRenderData() = default;
    };

    // One per spot light, per cube face of a point light, per split of a
    // parallel light.
    struct ShadowRecord
    {
        // Owned; made by the renderer on first use.
        std::unique_ptr<ShadowRenderData> shadowData;
        // Parallel lights: the slice's far end in view depth.
        float splitFar = 0.0f;
        // The record camera's inverse world matrix.
        nMatrix4 viewMatrix;
        // From the record camera's space to shadow-texture coordinates.
        nMatrix4 shadowMatrix;
    };

    nLightRenderData() = default;
    virtual ~nLightRenderData() = default;
    nLightRenderData(const nLightRenderData&) = delete;
    nLightRenderData& operator=(const nLightRenderData&) = delete;

    nRenderTexture* GetProjectionMap() const { return projectionMap; }
    // Holds texture (one reference), releasing the previous one.
    void SetProjectionMap(nRenderTexture* texture) { projectionMap = texture; }

    // Keeps the records (and their shadow data, so cameras and caster
    // storage persist from frame to frame) when the count is unchanged;
    // otherwise replaces them with count fresh ones. False when memory runs
    // out (no records are left then).
    bool ResizeShadowRecords(uint32_t count)
    {
        if (count == recordCount && (records || count == 0))
            return true;
        records.reset();
        recordCount = 0;
        if (count == 0)
            return true;
        records.reset(new (std::nothrow) ShadowRecord[count]);
        if (!records)
            return false;
        recordCount = count;
        return true;
    }
    uint32_t GetShadowRecordCount() const { return recordCount; }
    ShadowRecord* GetShadowRecords() const { return records.get(); }

private:
    nSharedPtr<nRenderTexture> projectionMap;
    std::unique_ptr<ShadowRecord[]> records;
    uint32_t recordCount = 0;
};
