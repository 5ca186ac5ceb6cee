// libFuzzer target for the DDS and PVR readers: every plan they accept names
// surfaces that lie inside the input, with sides inside the device's range.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "video/nTextureFilePlan.h"

namespace {

void CheckPlan(const nTexturePlan& plan, size_t size)
{
    if (plan.surfaces.empty() || plan.width < 1 || plan.height < 1 || plan.width > 4096 || plan.height > 4096)
        abort();
    for (const nTextureSurface& surface : plan.surfaces)
        if (surface.offset > size || surface.size > size - surface.offset || surface.face > 6 || surface.level > 13)
            abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    nTexturePlan plan;
    if (ReadDDSPlan(data, size, "fuzz.dds", 4096, plan) == nTextureFileResult::Accepted)
        CheckPlan(plan, size);
    if (ReadPVRPlan(data, size, "fuzz.pvr", 4096, plan) == nTextureFileResult::Accepted)
        CheckPlan(plan, size);
    return 0;
}
