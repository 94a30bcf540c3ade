#include "plugin/HalvexAudioProcessor.h"
#include "support/SampleCompare.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void set (HalvexAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Three seconds of a loud, uneven programme: a tone under noise bursts, in a fixed sequence. */
juce::AudioBuffer<float> programme (int numSamples = 3 * 48000)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random { 7 };
    for (int i = 0; i < numSamples; ++i)
    {
        const auto burst = (i / 6000) % 4 == 0 ? 0.45f : 0.05f;
        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel,
                              i,
                              0.35f * std::sin (0.02f * static_cast<float> (i + 40 * channel)) +
                                  burst * (random.nextFloat() * 2.0f - 1.0f));
    }
    return buffer;
}

/** Blocks back to back, as a host exports: no timer tick anywhere. */
juce::AudioBuffer<float> render (HalvexAudioProcessor& processor, const juce::AudioBuffer<float>& input)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const auto length = std::min (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, length);
        processor.processBlock (block, midi);
    }
    return output;
}

struct PassCase
{
    const char* name;
    float autogainMode;
    std::function<void (HalvexAudioProcessor&)> betweenPasses;
};

// A second export in the same session starts from what a fresh instance knows, not from the level
// and correction the first one learned: every mode, whether the host resets or prepares again.
TEST (OfflinePass, SecondPassInTheSameInstanceEqualsTheFirst)
{
    const auto input = programme();
    const auto reset = [] (HalvexAudioProcessor& p) { p.reset(); };
    const auto prepare = [] (HalvexAudioProcessor& p) { p.prepareToPlay (sampleRate, blockSize); };
    const PassCase cases[] {
        { "Auto (Static), reset", 1.0f, reset },
        { "Auto (Static), prepared again", 1.0f, prepare },
        { "Live Peak Match, reset", 2.0f, reset },
        { "Live Peak Match, prepared again", 2.0f, prepare },
        { "Off, reset", 0.0f, reset },
    };

    for (const auto& c : cases)
    {
        HalvexAudioProcessor processor;
        set (processor, "sat_drive", 12.0f);
        set (processor, "autogain_mode", c.autogainMode);
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto first = render (processor, input);
        if (c.autogainMode == 1.0f)
        {
            ASSERT_TRUE (processor.chain.autoGain.locked) << c.name << ": the first pass learned a correction";
        }
        c.betweenPasses (processor);
        const auto second = render (processor, input);
        EXPECT_TRUE (hx::test::identical (first, second)) << c.name;
    }
}

// What a host's export does to a running instance: real-time playback, then offline blocks with no
// preparation in between (an LV2 host only flags free-wheeling on the blocks themselves).
TEST (OfflinePass, SwitchingToOfflineStartsAFreshPass)
{
    const auto input = programme();

    HalvexAudioProcessor fresh;
    fresh.setNonRealtime (true);
    fresh.prepareToPlay (sampleRate, blockSize);
    const auto expected = render (fresh, input);

    HalvexAudioProcessor played;
    played.prepareToPlay (sampleRate, blockSize);
    render (played, input);
    played.refreshAutoGainTrim(); // the timer heard the programme
    render (played, input);
    played.setNonRealtime (true);
    EXPECT_TRUE (hx::test::identical (render (played, input), expected));
}

// The first block after preparing already carries the right gain: in a new pass, the gain that puts
// that very block's output peak where its input peaked (the probe's trim, measured for the silence
// before, never reaches the output); in real time, prepared again while the programme plays, the
// gain playback had reached, which the programme taught.
TEST (OfflinePass, FirstBlockAfterPreparingIsAlreadyTrimmed)
{
    const auto input = programme();
    const auto drive = [] (HalvexAudioProcessor& p) { set (p, "sat_drive", 18.0f); };
    juce::MidiBuffer midi;

    for (const auto offline : { true, false })
    {
        HalvexAudioProcessor processor;
        drive (processor);
        processor.setNonRealtime (offline);
        processor.prepareToPlay (sampleRate, blockSize);
        const auto silenceTrimDb = processor.autoTrimDb.load();

        juce::AudioBuffer<float> block (2, blockSize);
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, input, channel, 0, blockSize);
        processor.processBlock (block, midi);
        ASSERT_GT (std::abs (processor.autoGainDb.load() - silenceTrimDb), 6.0f)
            << "the drive moves loud programme far from where the trim for silence leaves it";

        // The output lags the input by the latency: the block's output is the input before it.
        const auto latency = processor.getLatencySamples();
        auto inputPeak = 0.0f, outputPeak = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
        {
            inputPeak = std::max (inputPeak, input.getMagnitude (channel, 0, blockSize - latency));
            outputPeak = std::max (outputPeak, block.getMagnitude (channel, 0, blockSize));
        }
        EXPECT_NEAR (juce::Decibels::gainToDecibels (outputPeak), juce::Decibels::gainToDecibels (inputPeak), 0.01)
            << (offline ? "offline" : "real time, first play");
    }

    HalvexAudioProcessor live;
    drive (live);
    live.prepareToPlay (sampleRate, blockSize);
    render (live, input);
    live.refreshAutoGainTrim();
    const auto playedGainDb = live.autoGainDb.load();
    live.prepareToPlay (96000.0, blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    for (int channel = 0; channel < 2; ++channel)
        block.copyFrom (channel, 0, input, channel, 0, blockSize);
    live.processBlock (block, midi);
    EXPECT_NEAR (live.autoGainDb.load(), playedGainDb, 1.0) << "real time, prepared again";
}

// A restored project asks for its factor and class; the first block runs with them and the host
// reads their latency, with no timer tick in between.
TEST (OfflinePass, PreparingAfterARestoreRunsTheRestoredFactorAndClass)
{
    HalvexAudioProcessor saved;
    set (saved, "os_factor", 4.0f);     // 16x
    set (saved, "latency_class", 2.0f); // Mastering
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    HalvexAudioProcessor restored;
    restored.prepareToPlay (sampleRate, blockSize);
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    restored.prepareToPlay (sampleRate, blockSize);

    EXPECT_EQ (restored.chain.osFactor, 16);
    EXPECT_EQ (restored.getLatencySamples(), 480) << "Mastering's 10 ms floor";
    EXPECT_FALSE (restored.applyEngineConfigIfChanged()) << "nothing left for the timer";
}

// Offline, a change the timer would apply lands at the first block that sees it.
TEST (OfflinePass, OfflineChangesLandAtTheirBlock)
{
    HalvexAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);
    const auto input = programme (8 * blockSize);
    render (processor, input);
    ASSERT_EQ (processor.getLatencySamples(), 144);

    set (processor, "os_factor", 4.0f);
    set (processor, "latency_class", 2.0f);
    set (processor, "sat_drive", 15.0f);
    const auto trimBefore = processor.autoTrimDb.load();
    juce::AudioBuffer<float> block (2, blockSize);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    EXPECT_EQ (processor.chain.osFactor, 16);
    EXPECT_EQ (processor.getLatencySamples(), 480);
    EXPECT_NE (processor.autoTrimDb.load(), trimBefore) << "the drive was measured at this block";
}
} // namespace

namespace
{
// In the Live class no floor hides the limiter's lookahead: a new lookahead changes the latency
// without a new preparation, and the host must hear of it (offline at its block, else from the timer).
TEST (ChainLatency, ALookaheadChangeIsReportedToTheHost)
{
    for (const auto offline : { true, false })
    {
        HalvexAudioProcessor processor;
        set (processor, "latency_class", 0.0f); // Live: 1x, no floor
        processor.setNonRealtime (offline);
        processor.prepareToPlay (sampleRate, blockSize);
        ASSERT_EQ (processor.getLatencySamples(), 72) << "1.5 ms of lookahead";

        set (processor, "lim_look", 4.0f);
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        ASSERT_EQ (processor.chain.latencySamples, 192);
        if (! offline)
        {
            EXPECT_EQ (processor.getLatencySamples(), 72) << "real time waits for the timer";
            processor.reportChainLatency();
        }
        EXPECT_EQ (processor.getLatencySamples(), 192) << (offline ? "offline" : "real time");
    }
}
} // namespace
