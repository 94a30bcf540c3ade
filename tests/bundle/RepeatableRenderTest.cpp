#include "DemoSignal.h"
#include "PresetLookup.h"
#include "Session.h"
#include "bundle/BundleFixture.h"
#include "support/SampleCompare.h"

#include <functional>
#include <optional>
#include <utility>

namespace
{
using hx::render::PluginFormat;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Render
{
    juce::AudioBuffer<float> audio;
    std::vector<int> latencyAfterBlock;
};

/** A DAW's transport during an export: playing, at the position of the block being processed. */
struct Timeline : juce::AudioPlayHead
{
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (true);
        return info;
    }
};

/** The demo through the instance offline, as a DAW exports: blocks back to back from the start of
    the timeline, the message loop never running. `beforeBlock` may automate parameters. */
Render renderDemo (hx::test::HostedPlugin& hosted, const std::function<void (int)>& beforeBlock = {})
{
    auto& instance = hosted.instance();
    Timeline timeline;
    instance.setPlayHead (&timeline);
    Render result { hx::render::makeDemoSignal (sampleRate).samples, {} };
    juce::MidiBuffer midi;
    for (int start = 0, block = 0; start < result.audio.getNumSamples(); start += blockSize, ++block)
    {
        if (beforeBlock)
            beforeBlock (block);
        const auto length = std::min (blockSize, result.audio.getNumSamples() - start);
        juce::AudioBuffer<float> view (result.audio.getArrayOfWritePointers(), 2, start, length);
        timeline.position = start;
        instance.processBlock (view, midi);
        result.latencyAfterBlock.push_back (instance.getLatencySamples());
    }
    instance.setPlayHead (nullptr);
    return result;
}

struct SettingsCase
{
    const char* name;
    std::function<void (hx::test::HostedPlugin&)> apply;
};

const SettingsCase settingsCases[] {
    { "defaults", [] (hx::test::HostedPlugin&) {} },
    { "a factory preset",
      [] (hx::test::HostedPlugin& hosted)
      {
          juce::String error;
          const auto preset = hx::render::findPreset ("Ballad Snare", error);
          ASSERT_TRUE (preset.has_value()) << error;
          hosted.parameters->applyPreset (preset->settings);
      } },
    { "Live Peak Match", [] (hx::test::HostedPlugin& hosted) { hosted.set ("autogain_mode=Live Peak Match"); } },
};

class RepeatableRender : public testing::TestWithParam<PluginFormat>
{
protected:
    std::optional<hx::test::HostedPlugin> load (const std::function<void (hx::test::HostedPlugin&)>& apply)
    {
        auto hosted = hx::test::loadBundle (GetParam(), sampleRate, blockSize);
        if (hosted)
        {
            apply (*hosted);
            hx::render::prepareOffline (hosted->instance(), sampleRate, blockSize);
        }
        return hosted;
    }
};

// Two exports in fresh instances, and a second export after the host resets the first instance, give
// the same file: nothing depends on the plug-in's timer or on what an earlier pass learned.
TEST_P (RepeatableRender, ExportsAreBitIdentical)
{
    for (const auto& settings : settingsCases)
    {
        auto first = load (settings.apply);
        auto second = load (settings.apply);
        ASSERT_TRUE (first && second);

        const auto reference = renderDemo (*first).audio;
        EXPECT_TRUE (hx::test::identical (renderDemo (*second).audio, reference))
            << settings.name << ", fresh instance";

        // What a host does before a new export: a VST3 host resets the plug-in; an LV2 host has only
        // deactivation and activation (which JUCE's LV2 hosting carries out as a new preparation).
        if (GetParam() == PluginFormat::vst3)
            first->instance().reset();
        else
            hx::render::prepareOffline (first->instance(), sampleRate, blockSize);
        EXPECT_TRUE (hx::test::identical (renderDemo (*first).audio, reference)) << settings.name << ", second export";
    }
}

/** Lets the host's message loop run until the latency it reads is `expected` or a second has passed. A
    VST3 plug-in reports a new latency by asking the host to restart it, handled on message loops. */
int waitForLatency (juce::AudioPluginInstance& instance, int expected)
{
    for (int waited = 0; waited < 1000 && instance.getLatencySamples() != expected; waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return instance.getLatencySamples();
}

// Automation of the factor and the latency class halfway through lands at its block and renders the
// same way every time, in both formats alike. An LV2 host reads the new latency right after the
// block of the change; a VST3 host learns it through its message loop, as from the timer before.
TEST (RepeatableRenderAutomation, FactorAndClassLandAtTheirBlockInBothFormats)
{
    constexpr int changeBlock = 180;
    const auto automate = [] (hx::test::HostedPlugin& hosted)
    {
        return [&hosted] (int block)
        {
            if (block == changeBlock)
            {
                hosted.set ("os_factor=16x");
                hosted.set ("latency_class=Mastering");
            }
        };
    };

    std::vector<Render> renders;
    for (const auto format : { PluginFormat::lv2, PluginFormat::lv2, PluginFormat::vst3, PluginFormat::vst3 })
    {
        auto hosted = hx::test::loadBundle (format, sampleRate, blockSize);
        ASSERT_TRUE (hosted.has_value());
        hx::render::prepareOffline (hosted->instance(), sampleRate, blockSize);
        renders.push_back (renderDemo (*hosted, automate (*hosted)));
        if (format == PluginFormat::vst3)
        {
            EXPECT_EQ (waitForLatency (hosted->instance(), 480), 480) << "reported to the VST3 host";
        }
    }

    const auto& lv2 = renders.front();
    EXPECT_EQ (lv2.latencyAfterBlock[changeBlock - 1], 144) << "Normal's 3 ms floor";
    EXPECT_EQ (lv2.latencyAfterBlock[changeBlock], 480) << "Mastering's 10 ms floor, from the block of the change";
    for (size_t i = 1; i < renders.size(); ++i)
        EXPECT_TRUE (hx::test::identical (renders[i].audio, lv2.audio)) << "render " << i;
}

// Some hosts answer a new latency by re-activating a VST3 plug-in (reset, deactivate, activate)
// whenever their message loop gets round to it, in the middle of an export. Wherever that lands,
// the pass goes on as it was: the file is the one an export without it gives.
TEST (RepeatableRenderAutomation, AReactivationWhereverItLandsLeavesTheExportAsItWas)
{
    // The latency class automated Normal, Mastering, Live, Mastering at 16x.
    const std::pair<int, const char*> changes[] { { 60, "Mastering" }, { 120, "Live" }, { 200, "Mastering" } };
    const auto automate = [&changes] (hx::test::HostedPlugin& hosted, int reactivateAfter)
    {
        return [&hosted, &changes, reactivateAfter] (int block)
        {
            for (const auto& [changeBlock, latencyClass] : changes)
            {
                if (block == changeBlock)
                    hosted.set (juce::String ("latency_class=") + latencyClass);
                if (reactivateAfter > 0 && block == changeBlock + reactivateAfter)
                    hosted.instance().reset(); // the host side of a VST3 re-activation
            }
        };
    };

    std::optional<Render> reference;
    for (const auto reactivateAfter : { 0, 1, 9, 33 })
    {
        auto hosted = hx::test::loadBundle (PluginFormat::vst3, sampleRate, blockSize);
        ASSERT_TRUE (hosted.has_value());
        hosted->set ("os_factor=16x");
        hx::render::prepareOffline (hosted->instance(), sampleRate, blockSize);
        auto render = renderDemo (*hosted, automate (*hosted, reactivateAfter));
        if (! reference)
            reference = std::move (render);
        else
            EXPECT_TRUE (hx::test::identical (render.audio, reference->audio))
                << "re-activated " << reactivateAfter << " blocks after each change";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          RepeatableRender,
                          testing::Values (PluginFormat::vst3, PluginFormat::lv2),
                          [] (const auto& formatInfo)
                          { return formatInfo.param == PluginFormat::vst3 ? "Vst3" : "Lv2"; });

// A project restored with 16x and Mastering: the host reads their latency as soon as it has
// prepared the plug-in, without waiting for anything.
TEST (RestoredProject, HostReadsTheRestoredLatencyOnPreparing)
{
    auto saved = hx::test::loadBundle (PluginFormat::vst3, sampleRate, blockSize);
    ASSERT_TRUE (saved.has_value());
    saved->set ("os_factor=16x");
    saved->set ("latency_class=Mastering");
    juce::MemoryBlock state;
    saved->instance().getStateInformation (state);

    auto restored = hx::test::loadBundle (PluginFormat::vst3, sampleRate, blockSize);
    ASSERT_TRUE (restored.has_value());
    auto& instance = restored->instance();
    instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    hx::render::prepareOffline (instance, sampleRate, blockSize);
    EXPECT_EQ (instance.getLatencySamples(), 480);
}
} // namespace
