// A mixer that cannot open its device gives way to the null mixer.

#include <gtest/gtest.h>

#include "ViewerFakes.h"
#include "audio/nCachedMixerResourceFactory.h"
#include "audio/nMixerDataSlot.h"
#include "audio/nNullMixer.h"
#include "video/nResourceFactories.h"

using namespace zztest;

namespace {

// Stands for the OpenAL mixer on a machine without a device.
class DeviceLessMixer : public nNullMixer
{
public:
    explicit DeviceLessMixer(bool opens, int* alive) : opens(opens), alive(alive) { ++*alive; }
    ~DeviceLessMixer() override { --*alive; }
    bool Open() override { return opens; }
    nMixerDataSlot* LoadSound(const char*) override { return new nMixerDataSlot(); }
    // A sound freed after its mixer is gone would call into freed memory.
    void FreeSound(nMixerDataSlot*) override { freedWhileAlive = *alive > 0; }
    bool opens;
    int* alive;
    static inline bool freedWhileAlive = false;
};

class MixerParts : public FakeSubsystems
{
public:
    nMixer* NewOpenALMixer() override
    {
        made = new DeviceLessMixer(deviceOpens, &alive);
        return made;
    }
    bool deviceOpens = false;
    int alive = 0;
    DeviceLessMixer* made = nullptr;
};

TEST(ViewerMixer, NoDeviceFallsBackToTheNullMixerAndItsFactory)
{
    for (bool deviceOpens : {false, true})
    {
        SCOPED_TRACE(deviceOpens);
        CapturedLog log;
        MixerParts parts;
        parts.deviceOpens = deviceOpens;
        TestViewer viewer(parts);
        viewer.settings.mixerId = "al";
        viewer.factories = new nResourceFactories();
        ASSERT_TRUE(viewer.CreateMixer());
        EXPECT_EQ(viewer.mixer, parts.made);
        // A sound cached before the device is found missing.
        DeviceLessMixer::freedWhileAlive = false;
        ASSERT_NE(viewer.factories->GetMixerFactory()->LoadSound("@fx/a.wav"), nullptr);
        EXPECT_TRUE(viewer.OpenMixer());
        if (deviceOpens)
        {
            EXPECT_EQ(viewer.mixer, parts.made);
            EXPECT_FALSE(log.HasLine("[*] No audio device, using mixer 'none'.\n"));
            continue;
        }
        EXPECT_TRUE(log.HasLine("[*] No audio device, using mixer 'none'.\n")) << log.All();
        EXPECT_TRUE(DeviceLessMixer::freedWhileAlive);
        EXPECT_EQ(parts.alive, 0);
        ASSERT_NE(viewer.mixer, nullptr);
        EXPECT_EQ(dynamic_cast<DeviceLessMixer*>(viewer.mixer.Get()), nullptr);
        EXPECT_NE(dynamic_cast<nNullMixer*>(viewer.mixer.Get()), nullptr);
        // Sounds are loaded through the new mixer, not the deleted one.
        auto* factory = dynamic_cast<nCachedMixerResourceFactory*>(viewer.factories->GetMixerFactory());
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->GetMixer(), viewer.mixer);
    }
}

} // namespace
