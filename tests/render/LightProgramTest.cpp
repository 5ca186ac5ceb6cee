// The screen-space light programs built by the real OpenGL driver at every
// shadow filter and split setting, with every input they declare live in
// the linked program (a dropped one would silently never be set).

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "../video/GPUTestSupport.h"
#include "core/nVariant.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderLibrary.h"

using namespace egltest;

namespace {

struct LightProgram
{
    uint32_t slot;
    const char* file;
};

const LightProgram kPrograms[] = {
    {CoreAmbient, "ambient.nsa"},
    {CoreDeferredPointLight, "deferred/pointlight.nsa"},
    {CoreDeferredPointLightShadow, "deferred/pointlight_shadow.nsa"},
    {CoreDeferredSpotLight, "deferred/spotlight.nsa"},
    {CoreDeferredSpotLightShadow, "deferred/spotlight_shadow.nsa"},
    {CoreDeferredLinearLight, "deferred/linearlight.nsa"},
    {CoreDeferredLinearLightShadow, "deferred/linearlight_shadow.nsa"},
    {CoreDeferredFog, "deferred/ds_fog.nsa"},
};

// The names the program file declares.
std::vector<std::string> DeclaredNames(const char* file)
{
    std::ifstream in(std::string(ZZ_SOURCE_DIR) + "/content/core/shaders/gpu/" + file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    std::vector<std::string> names;
    const std::regex name("<Name=\"([A-Za-z0-9_]+)\">");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), name); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

class LightPrograms : public RendererTest
{
protected:
    void SetKey(const char* key, int value)
    {
        nVariant variant(value);
        renderer->GetRegistry().SetKey(key, &variant);
        renderer->GetRegistry().SendBatchComplete();
    }
    varianttest::CoreContent core;
};

TEST_F(LightPrograms, EveryFilterAndSplitCountBuildsWithEveryInputLive)
{
    CapturedLog log;
    ASSERT_TRUE(renderer->Setup(true)) << log.All();
    for (int quality = 0; quality <= 3; ++quality)
        for (int splits = 2; splits <= 4; ++splits)
        {
            SetKey("ShadowMapping:PCF:Quality", quality);
            SetKey("ShadowMapping:PSSM:Split", splits);
            for (const LightProgram& program : kPrograms)
            {
                nGPUShader* shader = renderer->GetCoreShader(program.slot);
                ASSERT_NE(shader, nullptr) << program.file << " quality " << quality << " splits " << splits
                                           << "\n" << log.All();
                for (const std::string& name : DeclaredNames(program.file))
                {
                    // Only the dithered filter reads the noise, the single
                    // tap no texel size, and only the used slices' inputs
                    // survive with fewer splits.
                    if (name == "u_noise" && quality != 0)
                        continue;
                    if (name == "u_iss" && quality == 3)
                        continue;
                    if (name.rfind("pssm_", 0) == 0 && name[5] - '0' >= splits)
                        continue;
                    EXPECT_NE(shader->FindInput(name.c_str()), nullptr)
                        << program.file << ": " << name << " quality " << quality << " splits " << splits;
                }
            }
        }
}

} // namespace
