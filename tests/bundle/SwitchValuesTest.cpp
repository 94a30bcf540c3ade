// Two-state parameters hold exactly 0 or 1 through the built bundles: whatever raw value a host
// sets on a switch, it reads back the state the switch landed on (0.5 and up is on), saves it, and
// reads the same value again after restoring it, into a fresh instance or into the same one.
#include "bundle/BundleFixture.h"
#include "bundle/Lv2TestHost.h"

#include <thread>

namespace
{
using hx::render::PluginFormat;
using hx::test::HostedPlugin;

/** The raw values of the table: off, off, on at the middle, on, on. */
constexpr float rawValues[] { 0.084f, 0.37f, 0.5f, 0.59f, 0.93f };

float stateOf (float raw)
{
    return raw >= 0.5f ? 1.0f : 0.0f;
}

/** Table indices of every two-state parameter: the station bypasses, the switches, the EQ bands'
    on/off, the global bypass and delta. */
std::vector<int> switchIndices()
{
    std::vector<int> indices;
    const auto& definitions = hx::parameterDefinitions();
    for (size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i].kind == hx::ParameterKind::boolean)
            indices.push_back (static_cast<int> (i));
    return indices;
}

const char* nameOf (PluginFormat format)
{
    return format == PluginFormat::vst3 ? "Vst3" : "Lv2";
}

/** One block of silence. An LV2 plug-in takes a host's values, and tells the host what it holds,
    with a block; a VST3 plug-in takes them at once, and the block then carries the host's values
    to the processor as well. */
void runOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    hx::test::processInBlocks (instance, silence, 512);
}

/** What the host reads after a set: a VST3 host at once, an LV2 host once a block has run. */
void letHostLearn (HostedPlugin& hosted, PluginFormat format)
{
    if (format == PluginFormat::lv2)
        runOneBlock (hosted.instance());
}

void restore (HostedPlugin& hosted, PluginFormat format, const juce::MemoryBlock& state)
{
    hosted.instance().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    letHostLearn (hosted, format);
}

juce::MemoryBlock save (HostedPlugin& hosted)
{
    juce::MemoryBlock state;
    hosted.instance().getStateInformation (state);
    return state;
}

/** Every value as read before, switches exactly and the rest as the state gives them back. */
void expectSameValues (const std::vector<float>& actual, const std::vector<float>& expected, const char* when)
{
    ASSERT_EQ (actual.size(), expected.size());
    const auto& definitions = hx::parameterDefinitions();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (definitions[i].kind == hx::ParameterKind::boolean)
        {
            EXPECT_EQ (actual[i], expected[i]) << definitions[i].id << " " << when;
        }
        else
        {
            EXPECT_FLOAT_EQ (actual[i], expected[i]) << definitions[i].id << " " << when;
        }
    }
}

struct SwitchCase
{
    PluginFormat format;
    float raw;
};

void PrintTo (const SwitchCase& c, std::ostream* out)
{
    *out << nameOf (c.format) << " " << c.raw;
}

class SwitchValues : public testing::TestWithParam<SwitchCase>
{
protected:
    void SetUp() override
    {
        hosted = hx::test::loadBundle (format());
        ASSERT_TRUE (hosted.has_value());
        // A running instance: an LV2 plug-in reports every value with its first block, which would
        // tell the host the states whatever it had set with that block.
        runOneBlock (hosted->instance());
    }

    PluginFormat format() const { return GetParam().format; }
    float raw() const { return GetParam().raw; }

    /** Sets every switch to `value` as a host's automation does and lets the host learn the result. */
    void setSwitches (HostedPlugin& target, float value) const
    {
        for (const auto index : switchIndices())
            target.parameters->parameter (index)->setValue (value);
        letHostLearn (target, format());
    }

    std::optional<HostedPlugin> hosted;
};

TEST_P (SwitchValues, ReadBackExactlyAfterASet)
{
    setSwitches (*hosted, raw());
    const auto& definitions = hx::parameterDefinitions();
    for (const auto index : switchIndices())
        EXPECT_EQ (hosted->parameters->parameter (index)->getValue(), stateOf (raw()))
            << definitions[static_cast<size_t> (index)].id;

    // The process call carries the host's values to the processor too; nothing moves.
    const auto read = hosted->values();
    runOneBlock (hosted->instance());
    expectSameValues (hosted->values(), read, "after a block");
}

TEST_P (SwitchValues, RestoreIntoAFreshInstanceReadsWhatWasReadBeforeSaving)
{
    setSwitches (*hosted, raw());
    const auto read = hosted->values();
    const auto state = save (*hosted);

    auto fresh = hx::test::loadBundle (format());
    ASSERT_TRUE (fresh.has_value());
    restore (*fresh, format(), state);
    expectSameValues (fresh->values(), read, "restored into a fresh instance");
}

TEST_P (SwitchValues, RestoreIntoTheSameInstanceReadsWhatWasReadBeforeSaving)
{
    setSwitches (*hosted, raw());
    const auto read = hosted->values();
    const auto state = save (*hosted);

    // Other values: every switch at a raw value of the other state, and a few other kinds.
    setSwitches (*hosted, stateOf (raw()) > 0.5f ? 0.152f : 0.848f);
    for (const auto* assignment : { "sat_drive=12.5", "lim_model=Wall", "in_gain=-3" })
        hosted->set (assignment);
    letHostLearn (*hosted, format());
    ASSERT_NE (hosted->values(), read);

    restore (*hosted, format(), state);
    expectSameValues (hosted->values(), read, "restored into the same instance");
}

std::vector<SwitchCase> everyFormatAndRawValue()
{
    std::vector<SwitchCase> cases;
    for (const auto format : { PluginFormat::vst3, PluginFormat::lv2 })
        for (const auto raw : rawValues)
            cases.push_back ({ format, raw });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (Table,
                          SwitchValues,
                          testing::ValuesIn (everyFormatAndRawValue()),
                          [] (const auto& testCase)
                          {
                              return std::string (nameOf (testCase.param.format)) + "_" +
                                     std::to_string (juce::roundToInt (testCase.param.raw * 1000.0f));
                          });

/** A validator's state test (pluginval's "Plugin state restoration", in any test order): a raw random
    value on every parameter, left there by an earlier test and read back; the state saved; other
    random values; the state restored; every parameter back within 0.1 of what was read. A VST3
    validator sets its values from its own test thread, and its host hands them to the plug-in's
    controller on the message thread; odd seeds do the same.

    Every parameter holds only its steps and reads back the one it holds: a two-state parameter or
    a choice exactly, and the restore brings back exactly that; a float within a hundredth of its
    travel (its host is told the step where the step lies further away, as at the foot of a steep
    skew), and the restore within the validator's 0.1. */
class ValidatorStateRestoration : public testing::TestWithParam<PluginFormat>
{
protected:
    void setRandomValues (HostedPlugin& hosted, juce::Random& random, bool fromAnotherThread) const
    {
        const auto setAll = [&]
        {
            for (size_t i = 0; i < hx::parameterDefinitions().size(); ++i)
                hosted.parameters->parameter (static_cast<int> (i))->setValue (random.nextFloat());
        };
        if (fromAnotherThread)
        {
            std::thread (setAll).join();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100); // the host's 60 Hz hand-over
        }
        else
        {
            setAll();
        }
        letHostLearn (hosted, GetParam());
    }
};

TEST_P (ValidatorStateRestoration, TwentySeedsInARow)
{
    auto hosted = hx::test::loadBundle (GetParam());
    ASSERT_TRUE (hosted.has_value());
    const auto& definitions = hx::parameterDefinitions();

    for (int seed = 1; seed <= 20; ++seed)
    {
        juce::Random random { seed };
        setRandomValues (*hosted, random, seed % 2 == 1);
        const auto read = hosted->values();
        const auto state = save (*hosted);

        setRandomValues (*hosted, random, seed % 2 == 1);
        restore (*hosted, GetParam(), state);
        const auto restored = hosted->values();
        for (size_t i = 0; i < definitions.size(); ++i)
        {
            const auto& definition = definitions[i];
            if (definition.kind == hx::ParameterKind::floating)
            {
                // An LV2 host knows a parameter's plain range only, and spreads it evenly over its
                // normalised values.
                const auto range = GetParam() == PluginFormat::lv2
                                     ? juce::NormalisableRange<float> (definition.range.start,
                                                                       definition.range.end,
                                                                       definition.range.interval)
                                     : definition.range;
                const auto held = range.convertTo0to1 (range.snapToLegalValue (range.convertFrom0to1 (read[i])));
                EXPECT_NEAR (read[i], held, 0.01f) << definition.id << " read far from its step, seed " << seed;
                EXPECT_NEAR (restored[i], read[i], 0.1f) << definition.id << " not restored, seed " << seed;
                continue;
            }

            EXPECT_EQ (restored[i], read[i]) << definition.id << " not restored, seed " << seed;
            const auto steps = definition.range.end - definition.range.start;
            const auto step = juce::roundToInt (read[i] * steps);
            EXPECT_EQ (read[i], definition.range.convertTo0to1 (definition.range.start + static_cast<float> (step)))
                << definition.id << " read " << read[i] << " between its steps, seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothFormats,
                          ValidatorStateRestoration,
                          testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const auto& testCase) { return std::string (nameOf (testCase.param)); });

/** The same table through the tests' own LV2 host, which knows only what it set and what the
    plug-in reports on its notify output (plain values: a switch's are 0 and 1). */
class Lv2HostSwitchValues : public testing::TestWithParam<float>
{
};

TEST_P (Lv2HostSwitchValues, HostIsToldTheStateAndRestoresIt)
{
    auto host = hx::test::Lv2TestHost::load (juce::File (HX_LV2_BUNDLE_PATH), 48000.0, 512);
    ASSERT_NE (host, nullptr);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    host->process (block);

    const auto& definitions = hx::parameterDefinitions();
    for (const auto index : switchIndices())
        host->setParameter (definitions[static_cast<size_t> (index)].id, GetParam());
    host->process (block);
    const auto read = host->knownValues();
    for (const auto index : switchIndices())
    {
        const auto& id = definitions[static_cast<size_t> (index)].id;
        EXPECT_EQ (read.at (id), stateOf (GetParam())) << id;
    }

    const auto state = host->saveState();
    auto reloaded = hx::test::Lv2TestHost::load (juce::File (HX_LV2_BUNDLE_PATH), 48000.0, 512);
    ASSERT_NE (reloaded, nullptr);
    reloaded->restoreState (state);
    reloaded->process (block);
    for (const auto index : switchIndices())
    {
        const auto& id = definitions[static_cast<size_t> (index)].id;
        EXPECT_EQ (reloaded->knownValues().at (id), read.at (id)) << id << " restored into a fresh instance";
    }

    for (const auto index : switchIndices())
        host->setParameter (definitions[static_cast<size_t> (index)].id, stateOf (GetParam()) > 0.5f ? 0.152f : 0.848f);
    host->process (block);
    host->restoreState (state);
    host->process (block);
    for (const auto index : switchIndices())
    {
        const auto& id = definitions[static_cast<size_t> (index)].id;
        EXPECT_EQ (host->knownValues().at (id), read.at (id)) << id << " restored into the same instance";
    }
}

INSTANTIATE_TEST_SUITE_P (Table,
                          Lv2HostSwitchValues,
                          testing::ValuesIn (rawValues),
                          [] (const auto& testCase) { return std::to_string (juce::roundToInt (testCase.param * 1000.0f)); });
} // namespace
