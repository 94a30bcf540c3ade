#include "bundle/BundleFixture.h"
#include "bundle/Lv2TestHost.h"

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

juce::String description()
{
    return juce::File (HX_LV2_BUNDLE_PATH).getChildFile ("dsp.ttl").loadFileAsString();
}

/** The scale points (label, value) the bundle's description gives one parameter. */
std::vector<std::pair<juce::String, juce::String>> scalePoints (const juce::String& id)
{
    const auto block = description().fromFirstOccurrenceOf ("\nplug:" + id + "\n", false, false)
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

// Hosts file a plug-in under its LV2 classes (the counterparts of its VST3 categories) and show the
// version its description gives.
TEST_F (Lv2Bundle, DescriptionCarriesTheClassesAndTheVersion)
{
    const auto plugin = description()
                            .fromFirstOccurrenceOf ("\n<urn:halvex:saturation>\n", false, false)
                            .upToFirstOccurrenceOf ("\tlv2:port [", false, false);
    EXPECT_TRUE (plugin.contains ("\ta lv2:Plugin , lv2:DynamicsPlugin , lv2:LimiterPlugin , lv2:DistortionPlugin ;\n"))
        << plugin;
    EXPECT_TRUE (plugin.contains ("\tlv2:minorVersion 2 ;\n\tlv2:microVersion 1 ;\n")) << plugin;
    EXPECT_TRUE (plugin.contains ("\t\tdoap:revision \"1.2.1\" ;\n")) << plugin;

    // JUCE's host, like most, names one class: whichever it picks, it is one of ours.
    EXPECT_TRUE (juce::StringArray ({ "Dynamics Plugin", "Limiter Plugin", "Distortion Plugin" })
                     .contains (hosted->plugin.description.category))
        << hosted->plugin.description.category;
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
    hx::test::expectDelayedCopy (input, output, instance.getLatencySamples());
}

/** One block of silence: an LV2 plug-in takes parameter changes and reports values with a block. */
void runOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    hx::test::processInBlocks (instance, silence, 512);
}

/** The plain value an LV2 host is told for a parameter at its default: the default on the
    parameter's grid of steps (an attack of 0.3 ms on a grid from 0.02 in steps of 0.1 reads 0.32),
    as the description's lv2:default gives it too. */
float reportedDefault (const hx::ParameterDefinition& definition)
{
    const auto& range = definition.range;
    return range.snapToLegalValue (range.convertFrom0to1 (range.convertTo0to1 (definition.defaultValue)));
}

// After a restore the host's view of every parameter is the restored one, including switches the
// host had left at raw values and parameters the restore did not change.
TEST_F (Lv2Bundle, HostSeesEveryRestoredValue)
{
    auto& instance = hosted->instance();
    for (const auto* assignment : { "sat_drive=12.5", "clip_bypass=0", "lim_model=Wall", "up_eq2_f=440", "delta=1" })
        hosted->set (assignment);
    runOneBlock (instance);
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto saved = hosted->values();

    // The host's blob carries the plug-in's own state, where the tools look for it.
    const auto pluginState = hx::render::pluginStateInside (PluginFormat::lv2, state);
    ASSERT_NE (pluginState, nullptr);
    EXPECT_EQ (pluginState->getChildByAttribute ("id", "sat_drive")->getDoubleAttribute ("value"), 12.5);

    auto fresh = hx::test::loadBundle (PluginFormat::lv2);
    ASSERT_TRUE (fresh.has_value());
    runOneBlock (fresh->instance());
    const auto& definitions = hx::parameterDefinitions();
    const auto atInstantiation = fresh->values();
    for (size_t i = 0; i < definitions.size(); ++i)
    {
        // JUCE's LV2 host scales a plain value linearly over the declared range.
        const auto& range = definitions[i].range;
        EXPECT_FLOAT_EQ (atInstantiation[i], juce::jmap (reportedDefault (definitions[i]), range.start, range.end, 0.0f, 1.0f))
            << definitions[i].id;
    }

    fresh->leaveSwitchesAtRawValues();
    runOneBlock (fresh->instance());
    fresh->instance().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    runOneBlock (fresh->instance());
    const auto restored = fresh->values();
    for (size_t i = 0; i < definitions.size(); ++i)
        EXPECT_FLOAT_EQ (restored[i], saved[i]) << definitions[i].id;
}

struct BypassControl
{
    const char* name;
    std::function<void (hx::test::HostedPlugin&)> engage;
};

void PrintTo (const BypassControl& control, std::ostream* out)
{
    *out << control.name;
}

class Lv2BundleBypass : public Lv2Bundle, public testing::WithParamInterface<BypassControl>
{
};

// An LV2 host shows two bypass controls: the plug-in's "Bypass" parameter and its own enabled port.
// Either bypasses as the VST3 host's bypass does (the dry input, delayed by the reported latency),
// and the host sees the plug-in's "Bypass" on.
TEST_P (Lv2BundleBypass, GivesTheDryInputAlignedWithTheLatency)
{
    auto& instance = hosted->instance();
    GetParam().engage (*hosted);
    runOneBlock (instance);
    EXPECT_EQ (hosted->values()[static_cast<size_t> (hx::parameterIndex ("bypass"))], 1.0f);

    const auto input = hx::test::programme (2, 48000);
    const auto output = hx::test::processInBlocks (instance, input, 512);
    EXPECT_EQ (instance.getLatencySamples(), 144) << "Normal at 48 kHz";
    hx::test::expectDelayedCopy (input, output, instance.getLatencySamples());
}

INSTANTIATE_TEST_SUITE_P (
    BothControls,
    Lv2BundleBypass,
    testing::Values (BypassControl { "PluginBypass", [] (hx::test::HostedPlugin& hosted) { hosted.set ("bypass=1"); } },
                     BypassControl { "EnabledPortOff",
                                     [] (hx::test::HostedPlugin& hosted)
                                     { hosted.instance().getBypassParameter()->setValueNotifyingHost (1.0f); } }),
    [] (const auto& control) { return std::string (control.param.name); });

/** The small host of the tests, which knows only what the plug-in tells it on its notify output. */
class Lv2NotifyOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        host = hx::test::Lv2TestHost::load (juce::File (HX_LV2_BUNDLE_PATH), 48000.0, 512);
        ASSERT_NE (host, nullptr);
    }

    void runOneBlock()
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        host->process (silence);
    }

    void expectHostKnowsTheDefaults() const
    {
        const auto& known = host->knownValues();
        ASSERT_EQ (known.size(), hx::parameterDefinitions().size());
        for (const auto& definition : hx::parameterDefinitions())
        {
            const auto value = known.find (definition.id);
            ASSERT_NE (value, known.end()) << definition.id;
            EXPECT_FLOAT_EQ (value->second, reportedDefault (definition)) << definition.id;
        }
    }

    std::unique_ptr<hx::test::Lv2TestHost> host;
};

TEST_F (Lv2NotifyOutput, HostLearnsEveryValueAtInstantiationAndWhenItAsks)
{
    runOneBlock();
    expectHostKnowsTheDefaults();

    host->forgetValues();
    runOneBlock();
    EXPECT_TRUE (host->knownValues().empty()) << "a value is reported once, and again when it changes";

    host->askForAllValues();
    runOneBlock();
    expectHostKnowsTheDefaults();
}

// A host reloading a session knows nothing until the plug-in tells it, including the values the
// restore left as they were.
TEST_F (Lv2NotifyOutput, HostLearnsEveryValueAfterARestore)
{
    runOneBlock();
    host->setParameter ("sat_drive", 12.5f);
    host->setParameter ("lim_model", 3.0f);
    host->setParameter ("fast_mus_note", 60.0f);
    host->setParameter ("in_gain", -3.0f);
    runOneBlock();
    const auto saved = host->knownValues();
    ASSERT_EQ (saved.size(), hx::parameterDefinitions().size());
    const auto state = host->saveState();
    ASSERT_TRUE (state.isNotEmpty());

    auto reloaded = hx::test::Lv2TestHost::load (juce::File (HX_LV2_BUNDLE_PATH), 48000.0, 512);
    ASSERT_NE (reloaded, nullptr);
    reloaded->restoreState (state);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    reloaded->process (silence);
    const auto& restored = reloaded->knownValues();
    ASSERT_EQ (restored.size(), saved.size());
    for (const auto& [id, value] : saved)
        EXPECT_FLOAT_EQ (restored.at (id), value) << id;
    EXPECT_FLOAT_EQ (restored.at ("sat_drive"), 12.5f);
}

// The enabled port and the plug-in's Bypass are one switch: moving the port moves the parameter
// (and the host is told), while a Bypass the host sets stays as long as the port does not move.
TEST_F (Lv2NotifyOutput, EnabledPortAndBypassAreOneSwitch)
{
    runOneBlock();
    host->setEnabled (false);
    runOneBlock();
    EXPECT_EQ (host->knownValues().at ("bypass"), 1.0f);
    host->setEnabled (true);
    runOneBlock();
    EXPECT_EQ (host->knownValues().at ("bypass"), 0.0f);

    const auto input = hx::test::programme (2, 24000);
    const auto processed = host->processInBlocks (input);
    host->setParameter ("bypass", 1.0f);
    runOneBlock();
    const auto bypassed = host->processInBlocks (input);
    EXPECT_EQ (host->reportedLatency(), 144);
    hx::test::expectDelayedCopy (input, bypassed, host->reportedLatency());
    float largestChange = 0.0f;
    for (int i = host->reportedLatency(); i < input.getNumSamples(); ++i)
        largestChange = std::max (largestChange,
                                  std::abs (processed.getSample (0, i) - input.getSample (0, i - host->reportedLatency())));
    EXPECT_GT (largestChange, 0.01f) << "unbypassed, the rack's saturation and limiter shape the programme";
}
} // namespace
