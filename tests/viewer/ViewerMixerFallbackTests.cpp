// A mixer that cannot open its device gives way to the null mixer.

#include <gtest/gtest.h>

#include "ViewerFakes.h"
#include "audio/nCachedMixerResourceFactory.h"
#include "audio/nNullMixer.h"
#include "video/nResourceFactories.h"

using namespace zztest;

namespace {

// Stands for the OpenAL mixer on a machine without a device.
class DeviceLessMixer : public nNullMixer
{
public:
    explicit DeviceLessMixer(bool opens) : opens(opens) {}
    bool Open() override { return opens; }
    bool opens;
};

class MixerParts : public FakeSubsystems
{
public:
    nMixer* NewOpenALMixer() override
    {
        made = new DeviceLessMixer(deviceOpens);
        return made;
    }
    bool deviceOpens = false;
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
        viewer.mixerId = "al";
        viewer.factories = new nResourceFactories();
        viewer.factories->AddRef();
        ASSERT_TRUE(viewer.CreateMixer());
        EXPECT_EQ(viewer.mixer, parts.made);
        EXPECT_TRUE(viewer.OpenMixer());
        if (deviceOpens)
        {
            EXPECT_EQ(viewer.mixer, parts.made);
            EXPECT_FALSE(log.Has("[*] No audio device, using mixer 'none'.\n"));
            continue;
        }
        EXPECT_TRUE(log.Has("[*] No audio device, using mixer 'none'.\n"));
        ASSERT_NE(viewer.mixer, nullptr);
        EXPECT_EQ(dynamic_cast<DeviceLessMixer*>(viewer.mixer), nullptr);
        EXPECT_NE(dynamic_cast<nNullMixer*>(viewer.mixer), nullptr);
        // Sounds are loaded through the new mixer, not the deleted one.
        auto* factory = dynamic_cast<nCachedMixerResourceFactory*>(viewer.factories->GetMixerFactory());
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->GetMixer(), viewer.mixer);
    }
}

} // namespace
