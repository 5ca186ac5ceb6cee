#pragma once
// What the renderer benchmarks share: a placed item, a log that keeps report
// lines off the console and the median of a side's rounds.

#include <algorithm>
#include <vector>

#include "core/Log.h"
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

// The current log while it lives: lines are assembled as in a run, and
// dropped, so the console stays out of the measured loops.
class SilentLog : public Bv::Log
{
public:
    SilentLog() { Bv::Log::SetCurrent(this); }
    ~SilentLog() override { Bv::Log::SetCurrent(nullptr); }
    SilentLog(const SilentLog&) = delete;
    SilentLog& operator=(const SilentLog&) = delete;
    void Output(const char*, int8_t) override {}
};

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace renderbench
