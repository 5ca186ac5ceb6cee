#pragma once
// What the renderer benchmarks share: a placed item, the silent log and the
// median of a side's rounds.

#include "BenchSupport.h"
#include "core/nMatrix4.h"
#include "video/nIRenderItem.h"

namespace renderbench {

class Item : public nIRenderItem
{
public:
    explicit Item(const nVector& position = nVector(0.0f, 0.0f, 0.0f))
    {
        world = nMatrix4::FromPosition(position);
        inverse = nMatrix4::InverseTransform(world);
    }
    const nMatrix4& GetWorldMatrix() const override { return world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return inverse; }
    const nMatrix4& GetPreviousWorldMatrix() const override { return world; }
    float GetOpacity() const override { return 1.0f; }
    const nMatrix4* GetBoneMatrices(uint32_t& count) const override
    {
        count = 0;
        return nullptr;
    }
    const nMatrix4* GetPreviousBoneMatrices(uint32_t& count) const override { return GetBoneMatrices(count); }

    nMatrix4 world;
    nMatrix4 inverse;
};

using zzbench::Median;
using zzbench::SilentLog;

} // namespace renderbench
