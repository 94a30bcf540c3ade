#include "bundle/BundleFixture.h"

namespace
{
using hx::render::PluginFormat;

// LV2 is a second door to the same processor: identity, the parameters and audio must come through.
class Lv2Bundle : public testing::Test
{
protected:
    void SetUp() override
    {
        hosted = hx::test::loadBundle (PluginFormat::lv2);
        ASSERT_TRUE (hosted.has_value());
    }

    std::optional<hx::test::HostedPlugin> hosted;
};

TEST_F (Lv2Bundle, Identity)
{
    EXPECT_EQ (hosted->plugin.description.name, "Halvex Saturation");
    EXPECT_EQ (hosted->plugin.description.manufacturerName, "Halvex");
    EXPECT_EQ (hosted->plugin.description.fileOrIdentifier, "urn:halvex:saturation");
    EXPECT_FALSE (hosted->instance().acceptsMidi());
}

TEST_F (Lv2Bundle, AllParametersPresentByUri)
{
    // Binding found each of the 323 IDs under the plug-in's URI with its expected name; the host adds
    // one port of its own ("enabled") beside them.
    int ours = 0;
    for (int i = 0; i < hosted->instance().getParameters().size(); ++i)
        if (hosted->instance().getHostedParameter (i)->getParameterID().contains ("urn:halvex:saturation:"))
            ++ours;
    EXPECT_EQ (ours, 323);
}

TEST_F (Lv2Bundle, NeutralSettingsPassAudioThrough)
{
    hosted->setNeutral();

    // An LV2 plug-in receives parameter changes with the next block, and its 4 Hz timer then sets the
    // engine up for the new oversampling and latency class.
    auto& instance = hosted->instance();
    instance.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    hx::test::processInBlocks (instance, silence, 512);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);

    const auto input = hx::test::programme (2, 48000);
    const auto output = hx::test::processInBlocks (instance, input, 512);
    const auto latency = instance.getLatencySamples();
    for (int channel = 0; channel < 2; ++channel)
        for (int i = latency; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (channel, i), input.getSample (channel, i - latency), 1e-6f)
                << "channel " << channel << ", sample " << i << ", latency " << latency;
}
} // namespace
