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

/** The scale points (label, value) the bundle's description gives one parameter. */
std::vector<std::pair<juce::String, juce::String>> scalePoints (const juce::String& id)
{
    const auto ttl = juce::File (HX_LV2_BUNDLE_PATH).getChildFile ("dsp.ttl").loadFileAsString();
    const auto block = ttl.fromFirstOccurrenceOf ("\nplug:" + id + "\n", false, false)
                           .upToFirstOccurrenceOf ("\n\n", false, false)
                           .fromFirstOccurrenceOf ("lv2:scalePoint", false, false);
    std::vector<std::pair<juce::String, juce::String>> points;
    for (auto rest = block; rest.contains ("rdfs:label \"") && rest.contains ("rdf:value ");)
    {
        rest = rest.fromFirstOccurrenceOf ("rdfs:label \"", false, false);
        const auto label = rest.upToFirstOccurrenceOf ("\"", false, false);
        rest = rest.fromFirstOccurrenceOf ("rdf:value ", false, false);
        points.emplace_back (label, rest.upToFirstOccurrenceOf (" ;", false, false));
    }
    return points;
}

// An LV2 host labels and sets choices by the scale points, in the plain units of the declared range.
TEST_F (Lv2Bundle, ScalePointsAreThePlainValuesOfTheirLabels)
{
    using Points = std::vector<std::pair<juce::String, juce::String>>;
    const auto models = scalePoints ("sat_model");
    ASSERT_EQ (models.size(), 9u);
    EXPECT_EQ (models[2], (std::pair<juce::String, juce::String> { "Iron", "2" }));
    EXPECT_EQ (models[8], (std::pair<juce::String, juce::String> { "Hard", "8" }));
    EXPECT_EQ (scalePoints ("os_factor"),
               (Points { { "1x", "0" }, { "2x", "1" }, { "4x", "2" }, { "8x", "3" }, { "16x", "4" } }));
    EXPECT_EQ (scalePoints ("bypass"), (Points { { "Off", "0" }, { "On", "1" } }));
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
