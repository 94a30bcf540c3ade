#include "bundle/BundleFixture.h"
#include "presets/PresetExpansion.h"
#include "presets/PresetTable.h"
#include "support/BusLayouts.h"

namespace
{
using hx::render::PluginFormat;
using hx::test::HostedPlugin;

/** Lets the plug-in's 4 Hz timer and the host's message loop run until the reported latency is
    `expected` or two seconds have passed; returns the last latency seen. A VST3 plug-in reports a
    new latency by asking the host to restart it, which the host handles on its message thread. */
int waitForLatency (juce::AudioPluginInstance& instance, int expected)
{
    for (int waited = 0; waited < 2000 && instance.getLatencySamples() != expected; waited += 50)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    return instance.getLatencySamples();
}

class Vst3Bundle : public testing::Test
{
protected:
    void SetUp() override
    {
        hosted = hx::test::loadBundle (PluginFormat::vst3);
        ASSERT_TRUE (hosted.has_value());
    }

    juce::AudioProcessorParameter& parameter (const char* id) const
    {
        return *hosted->parameters->parameter (hx::parameterIndex (id));
    }

    std::optional<HostedPlugin> hosted;
};

TEST_F (Vst3Bundle, Identity)
{
    const auto& description = hosted->plugin.description;
    EXPECT_EQ (description.name, "Halvex Saturation");
    EXPECT_EQ (description.manufacturerName, "Halvex");
    EXPECT_EQ (description.version, "1.2.1");
    EXPECT_EQ (description.category, "Fx|Dynamics|Distortion");
    EXPECT_FALSE (description.isInstrument);

    auto& instance = hosted->instance();
    EXPECT_EQ (instance.getName(), "Halvex Saturation");
    EXPECT_FALSE (instance.acceptsMidi());
    EXPECT_FALSE (instance.producesMidi());
    EXPECT_TRUE (instance.hasEditor());
}

// Binding already checked every one of the 323 names against the table in host order; the
// landmarks here are written out so that the table itself is checked too.
TEST_F (Vst3Bundle, ParametersInHostOrder)
{
    const auto& parameters = hosted->instance().getParameters();
    ASSERT_EQ (parameters.size(), 323);
    EXPECT_EQ (parameters[0]->getName (100), "Fast Comp Bypass");
    EXPECT_EQ (parameters[48]->getName (100), "Fast Comp Emph Route");
    EXPECT_EQ (parameters[294]->getName (100), "Push");
    EXPECT_EQ (parameters[303]->getName (100), "Fast Comp Emph Scope");
    EXPECT_EQ (parameters[309]->getName (100), "Input Trim");
    EXPECT_EQ (parameters[322]->getName (100), "Spare 12");
}

TEST_F (Vst3Bundle, BypassParameterIsTheHostsBypass)
{
    EXPECT_EQ (hosted->instance().getBypassParameter(), &parameter ("bypass"));
}

struct TextCase
{
    const char* assignment; // empty value: the default
    const char* text;
    const char* label;
};

class Vst3BundleTexts : public Vst3Bundle, public testing::WithParamInterface<TextCase>
{
};

// What a host shows: every kind of parameter, its step and its label.
TEST_P (Vst3BundleTexts, HostSeesValueTextAndLabel)
{
    const juce::String assignment (GetParam().assignment);
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);
    auto& p = parameter (id.toRawUTF8());

    if (assignment.contains ("="))
        hosted->set (assignment);
    else
        p.setValue (p.getDefaultValue());

    EXPECT_EQ (p.getCurrentValueAsText(), juce::String (GetParam().text)) << assignment;
    EXPECT_EQ (p.getLabel(), juce::String (GetParam().label)) << assignment;
}

INSTANTIATE_TEST_SUITE_P (EveryKind,
                          Vst3BundleTexts,
                          testing::Values (TextCase { "fast_bypass", "On", "" },
                                           TextCase { "sat_bypass", "Off", "" },
                                           TextCase { "slow_model", "Smooth Bus", "" },
                                           TextCase { "up_eq0_type", "Bell", "" },
                                           TextCase { "up_eq1_type", "Off", "" },
                                           TextCase { "latency_class", "Normal", "" },
                                           TextCase { "autogain_mode", "Auto (Static)", "" },
                                           TextCase { "up_eq0_g", "-6.0", "dB" },
                                           TextCase { "sat_eq2_f", "3000.0", "Hz" },
                                           TextCase { "fast_mix", "100.0", "%" },
                                           TextCase { "fast_ratio", "4.0", ":1" },
                                           TextCase { "fast_mus_note", "A2 (110.0 Hz)", "" },
                                           TextCase { "fast_mus_note=69", "A4 (440.0 Hz)", "" },
                                           TextCase { "fast_eq0_q=1.234", "1.23", "" },
                                           TextCase { "fast_eq0_g=1.234", "1.2", "dB" },
                                           TextCase { "fast_look=2.347", "2.35", "ms" },
                                           TextCase { "fast_nbox=3", "3", "" },
                                           TextCase { "fast_attack=2", "2.0", "ms" },
                                           TextCase { "os_factor=16x", "16x", "" },
                                           TextCase { "clip_emph_scope=0", "This station", "" },
                                           TextCase { "spare_07=0.5", "0.50", "" }));

TEST_F (Vst3Bundle, AcceptsMonoAndStereoOnly)
{
    hx::test::expectMonoAndStereoOnly (hosted->instance());
}

class Vst3BundleState : public Vst3Bundle, public testing::WithParamInterface<bool>
{
};

TEST_P (Vst3BundleState, ChangedInstanceRestoresInFreshOne)
{
    const auto stripVersion = GetParam();
    for (const auto* assignment : { "sat_drive=12.5",
                                    "clip_bypass=0",
                                    "lim_model=Wall",
                                    "os_factor=1",
                                    "up_eq2_f=440",
                                    "fast_mus_note=60",
                                    "spare_03=0.25",
                                    "in_gain=-3" })
        hosted->set (assignment);

    juce::MemoryBlock state;
    hosted->instance().getStateInformation (state);
    const auto pluginState = hx::render::pluginStateInside (PluginFormat::vst3, state);
    ASSERT_NE (pluginState, nullptr);
    EXPECT_EQ (pluginState->getIntAttribute ("schemaVersion"), 1);

    if (stripVersion)
    {
        state = hx::test::withPluginStateEdited (state,
                                                 [] (juce::XmlElement& plugin)
                                                 { plugin.removeAttribute ("schemaVersion"); });
        ASSERT_FALSE (hx::render::pluginStateInside (PluginFormat::vst3, state)->hasAttribute ("schemaVersion"));
    }

    auto fresh = hx::test::loadBundle (PluginFormat::vst3);
    ASSERT_TRUE (fresh.has_value());
    ASSERT_NE (fresh->values(), hosted->values()) << "the changes must be visible for the test to mean anything";

    fresh->instance().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    const auto restored = fresh->values();
    const auto original = hosted->values();
    for (size_t i = 0; i < original.size(); ++i)
        EXPECT_FLOAT_EQ (restored[i], original[i]) << hx::parameterDefinitions()[i].id;
}

INSTANTIATE_TEST_SUITE_P (WithAndWithoutSchemaVersion, Vst3BundleState, testing::Bool());

// A host shows and automates the raw value it reads back: after a restore every parameter reads
// exactly its saved value, whatever raw value the host had left a switch at (0.152 is off, but a
// restore of "off" must read 0).
TEST_F (Vst3Bundle, SwitchesReadBackExactlyAfterARestore)
{
    hosted->set ("clip_bypass=0");
    hosted->set ("delta=1");
    juce::MemoryBlock state;
    hosted->instance().getStateInformation (state);
    const auto saved = hosted->values();

    hosted->leaveSwitchesAtRawValues();
    ASSERT_NE (hosted->values(), saved);
    hosted->instance().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    const auto restored = hosted->values();
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ (restored[i], saved[i]) << hx::parameterDefinitions()[i].id;
}

// Both A/B slots travel with the host's project through the bundle: a state holding slot B live and
// A's settings beside it comes back out of a fresh instance as it went in, with B's values heard; a
// state saved before the slots existed opens into A, with no other slot (B starts as A).
TEST_F (Vst3Bundle, SettingsSlotsTravelWithTheProject)
{
    hosted->set ("sat_drive=12.5");
    juce::MemoryBlock state;
    hosted->instance().getStateInformation (state);
    const auto slotsOf = [] (const juce::MemoryBlock& blob)
    {
        const auto plugin = hx::render::pluginStateInside (PluginFormat::vst3, blob);
        auto* slots = plugin != nullptr ? plugin->getChildByName ("ABSLOTS") : nullptr;
        return slots != nullptr ? std::make_unique<juce::XmlElement> (*slots) : nullptr;
    };
    ASSERT_NE (slotsOf (state), nullptr);

    const auto withBothSlots = hx::test::withPluginStateEdited (
        state,
        [] (juce::XmlElement& plugin)
        {
            plugin.deleteAllChildElementsWithTagName ("ABSLOTS");
            auto* slots = plugin.createNewChildElement ("ABSLOTS");
            slots->setAttribute ("live", 1);
            auto* other = slots->createNewChildElement ("SLOT");
            other->setAttribute ("name", "Slot A");
            auto* setting = other->createNewChildElement ("PARAM");
            setting->setAttribute ("id", "sat_drive");
            setting->setAttribute ("value", "-4.5");
        });
    auto fresh = hx::test::loadBundle (PluginFormat::vst3);
    ASSERT_TRUE (fresh.has_value());
    fresh->instance().setStateInformation (withBothSlots.getData(), static_cast<int> (withBothSlots.getSize()));
    EXPECT_EQ (fresh->values(), hosted->values()) << "slot B, the live one, is what plays";

    juce::MemoryBlock saved;
    fresh->instance().getStateInformation (saved);
    const auto slots = slotsOf (saved);
    ASSERT_NE (slots, nullptr);
    EXPECT_EQ (slots->getIntAttribute ("live"), 1);
    auto* other = slots->getChildByName ("SLOT");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getStringAttribute ("name"), "Slot A");
    auto* setting = other->getChildByName ("PARAM");
    ASSERT_NE (setting, nullptr);
    EXPECT_EQ (setting->getStringAttribute ("id"), "sat_drive");
    EXPECT_EQ (setting->getDoubleAttribute ("value"), -4.5);

    const auto withoutSlots = hx::test::withPluginStateEdited (
        state, [] (juce::XmlElement& plugin) { plugin.deleteAllChildElementsWithTagName ("ABSLOTS"); });
    auto old = hx::test::loadBundle (PluginFormat::vst3);
    ASSERT_TRUE (old.has_value());
    old->instance().setStateInformation (withoutSlots.getData(), static_cast<int> (withoutSlots.getSize()));
    EXPECT_EQ (old->values(), hosted->values());
    juce::MemoryBlock oldSaved;
    old->instance().getStateInformation (oldSaved);
    const auto oldSlots = slotsOf (oldSaved);
    ASSERT_NE (oldSlots, nullptr);
    EXPECT_EQ (oldSlots->getIntAttribute ("live"), 0);
    EXPECT_EQ (oldSlots->getChildByName ("SLOT"), nullptr);
}

// A project saved with a factory preset loaded: the preset's values and the identity the preset
// manager stamped into the plug-in's state travel with the host's blob into a fresh instance.
TEST_F (Vst3Bundle, ProjectKeepsTheLoadedFactoryPreset)
{
    const auto& preset = hx::presets::factory()[112]; // "Bass Note E1": a musical bank on the clipper
    hosted->parameters->applyPreset (hx::presets::settingsFor (preset));
    hosted->set ("in_gain=2.5");

    juce::MemoryBlock loaded;
    hosted->instance().getStateInformation (loaded);
    loaded = hx::test::withPluginStateEdited (loaded,
                                              [&preset] (juce::XmlElement& plugin)
                                              {
                                                  plugin.setAttribute ("presetName", preset.name);
                                                  plugin.setAttribute ("presetCategory", "Emphasis EQ");
                                                  plugin.setAttribute ("presetNote", preset.note);
                                                  plugin.setAttribute ("designPeakDb", preset.designPeakDb);
                                              });
    hosted->instance().setStateInformation (loaded.getData(), static_cast<int> (loaded.getSize()));

    juce::MemoryBlock project;
    hosted->instance().getStateInformation (project);
    auto fresh = hx::test::loadBundle (PluginFormat::vst3);
    ASSERT_TRUE (fresh.has_value());
    fresh->instance().setStateInformation (project.getData(), static_cast<int> (project.getSize()));

    juce::MemoryBlock reopened;
    fresh->instance().getStateInformation (reopened);
    const auto state = hx::render::pluginStateInside (PluginFormat::vst3, reopened);
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("presetName"), "Bass Note E1");
    EXPECT_EQ (state->getStringAttribute ("presetCategory"), "Emphasis EQ");
    EXPECT_EQ (state->getStringAttribute ("presetNote"), preset.note);
    EXPECT_DOUBLE_EQ (state->getDoubleAttribute ("designPeakDb"), -10.0);
    EXPECT_EQ (fresh->values(), hosted->values());
    EXPECT_EQ (fresh->parameters->parameter (hx::parameterIndex ("clip_mus_note"))->getCurrentValueAsText(),
               "E1 (41.2 Hz)");
    EXPECT_EQ (fresh->parameters->parameter (hx::parameterIndex ("in_gain"))->getCurrentValueAsText(), "2.5");
}

// Neutral, the plug-in is a pure delay of its reported latency.
TEST_F (Vst3Bundle, NeutralSettingsPassAudioThrough)
{
    hosted->setNeutral();

    auto& instance = hosted->instance();
    instance.prepareToPlay (48000.0, 512);
    const auto latency = waitForLatency (instance, 72);
    EXPECT_EQ (latency, 72) << "a bypassed limiter keeps its 1.5 ms lookahead";

    const auto input = hx::test::programme (2, 48000);
    const auto output = hx::test::processInBlocks (instance, input, 512);
    hx::test::expectDelayedCopy (input, output, latency);
}

// The classes' floors decide the figure at 48 kHz: 3 ms (144 samples) for Normal and 10 ms (480)
// for Mastering, whatever the oversampling.
TEST_F (Vst3Bundle, HostSeesLatencyOfClassAndItsChanges)
{
    auto& instance = hosted->instance();
    instance.prepareToPlay (48000.0, 512);
    EXPECT_EQ (waitForLatency (instance, 144), 144);

    hosted->set ("latency_class=Mastering");
    hosted->set ("os_factor=16x");
    EXPECT_EQ (waitForLatency (instance, 480), 480) << "the timer applies the change and tells the host";

    // Live has no floor and never oversamples: what remains is the limiter's 1.5 ms lookahead.
    hosted->set ("latency_class=Live");
    EXPECT_EQ (waitForLatency (instance, 72), 72);
}
} // namespace

namespace
{
/** A steady programme: a tone under constant noise, the same peak level throughout. */
juce::AudioBuffer<float> steadyProgramme (int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random { seed };
    for (int i = 0; i < numSamples; ++i)
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel,
                              i,
                              0.25f * std::sin (0.031f * static_cast<float> (i)) +
                                  0.1f * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, start, length));
    return peak;
}

// Saturation driven 12 dB into the clipper adds plenty of level; Auto (Static) measures the trim on
// its probe and corrects it once on the programme, so what comes out peaks where it went in.
TEST_F (Vst3Bundle, AutoStaticBringsAGainyRackBackToTheInputPeak)
{
    for (const auto* assignment : { "sat_drive=12", "clip_bypass=0", "clip_drive=6", "autogain_mode=Auto (Static)" })
        hosted->set (assignment);

    auto& instance = hosted->instance();
    instance.prepareToPlay (48000.0, 512);
    hx::test::processInBlocks (instance, steadyProgramme (96000, 1), 512);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600); // the plug-in's timer measures at the real level
    const auto settled = hx::test::processInBlocks (instance, steadyProgramme (6 * 48000, 2), 512);

    const auto lastSecond = settled.getNumSamples() - 48000;
    const auto inputPeakDb =
        juce::Decibels::gainToDecibels (peakOf (steadyProgramme (6 * 48000, 2), lastSecond, 48000));
    const auto outputPeakDb = juce::Decibels::gainToDecibels (peakOf (settled, lastSecond, 48000));
    EXPECT_NEAR (outputPeakDb, inputPeakDb, 1.0);
}
} // namespace
