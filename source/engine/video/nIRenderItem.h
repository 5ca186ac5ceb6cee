#pragma once
// What the renderer reads of an item it draws. Items live in the scene
// library, above the renderer, and implement this.

#include <cstdint>

#include "core/nMatrix4.h"

class nIRenderItem
{
public:
    virtual ~nIRenderItem() = default;

    virtual const nMatrix4& GetWorldMatrix() const = 0;
    virtual const nMatrix4& GetInverseWorldMatrix() const = 0;
    // The world matrix of the previous frame (velocity for motion blur).
    virtual const nMatrix4& GetPreviousWorldMatrix() const = 0;
    virtual float GetOpacity() const = 0;
    // The skin's bone matrices this frame and last, null (count 0) for an
    // item without a skin.
    virtual const nMatrix4* GetBoneMatrices(uint32_t& count) const
    {
        count = 0;
        return nullptr;
    }
    virtual const nMatrix4* GetPreviousBoneMatrices(uint32_t& count) const
    {
        count = 0;
        return nullptr;
    }
    bool HasSkin() const
    {
        uint32_t count = 0;
        return GetBoneMatrices(count) != nullptr;
    }
};
