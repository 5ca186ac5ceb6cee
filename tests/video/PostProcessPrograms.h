#pragma once
// The post-processing programs and the named inputs the chain sets on each,
// shared by the recording back end's tests and the driver's.

#include <cstdint>
#include <vector>

#include "video/gpu_base/nGPUShaderLibrary.h"

namespace posttest {

struct PostProgram
{
    uint32_t slot;
    std::vector<const char*> inputs;
};

inline const std::vector<PostProgram>& PostPrograms()
{
    static const std::vector<PostProgram> programs = {
        {CoreSsao, {"u_strength", "u_radius", "u_distance_scale", "u_iproj2d"}},
        {CoreSsaoBlur, {"u_blur_radius", "u_normal_depth"}},
        {CoreSharpen, {"u_strength"}},
        {CoreSsaa, {}},
        {CoreMotionBlur, {"u_strength", "u_pow", "u_max", "u_velocity", "u_source"}},
        {CoreRadialBlur, {"u_strength", "u_center"}},
        {CoreSingleTextureCutoff, {"u_cutoff"}},
        {CoreToneMapping, {"u_strength"}},
        {CoreFxBlur, {"u_blur_d", "u_attenuation", "u_pass"}},
        {CoreNoise, {"u_strength", "u_mono", "u_bias", "u_random"}},
        {CoreHsl, {"u_H", "u_S", "u_L"}},
        {CoreChromaticDispersion, {"u_width"}},
        {CoreSingleTexture, {}},
        {CoreSingleTextureFx, {}},
    };
    return programs;
}

} // namespace posttest
