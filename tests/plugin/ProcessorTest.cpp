#include "plugin/HalvexAudioProcessor.h"
#include "support/BusLayouts.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct PreparedProcessor
{
    HalvexAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;

    PreparedProcessor() { processor.prepareToPlay (sampleRate, blockSize); }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** Every station bypassed at 1x in the Live class with no automatic gain: a pure delay. */
    void setNeutral()
    {
        for (const auto& desc : hx::moduleDescs())
            set (juce::String (desc.prefix) + "_bypass", 1.0f);
        set ("autogain_mode", 0.0f);
        set ("latency_class", 0.0f);
        set ("os_factor", 0.0f);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** One block of a constant level on both channels. */
    void runBlock (float level)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), level, blockSize);
        processor.processBlock (buffer, midi);
    }

    float sourcePeak() const { return processor.sourcePeak.load(); }
};

TEST (Processor, BusLayouts)
{
    HalvexAudioProcessor processor;
    hx::test::expectMonoAndStereoOnly (processor);
}

TEST (Processor, SourcePeakRisesAtOnceFallsSlowlyAndHoldsInSilence)
{
    PreparedProcessor p;

    p.runBlock (1e-4f);
    EXPECT_EQ (p.sourcePeak(), 0.0f) << "a block at the silence threshold leaves it alone";

    p.runBlock (0.5f);
    EXPECT_FLOAT_EQ (p.sourcePeak(), 0.5f);

    p.runBlock (0.3f);
    EXPECT_FLOAT_EQ (p.sourcePeak(), 0.5f * 0.9995f);

    for (int i = 0; i < 2000; ++i)
        p.runBlock (0.3f);
    EXPECT_FLOAT_EQ (p.sourcePeak(), 0.3f) << "it falls until it meets the blocks' peak";

    p.runBlock (0.0f);
    EXPECT_FLOAT_EQ (p.sourcePeak(), 0.3f);

    p.runBlock (-0.8f);
    EXPECT_FLOAT_EQ (p.sourcePeak(), 0.8f) << "negative samples count by magnitude";
}

TEST (Processor, OutputOversCountIntoReadouts)
{
    PreparedProcessor p;
    p.setNeutral();
    p.buffer.clear();
    const float pattern[] { 1.1f, 1.1f, 1.1f, 1.0f, 1.25f, 0.2f };
    for (int i = 0; i < static_cast<int> (std::size (pattern)); ++i)
        p.buffer.setSample (0, 100 + i, pattern[i]);
    p.processor.processBlock (p.buffer, p.midi);
    p.runBlock (0.0f);

    EXPECT_EQ (p.processor.outMaxRunSamples.load(), 3);
    // The figure leaks by 0.99999 per sample under the ceiling: about 1 % over the ~900 that follow.
    EXPECT_NEAR (p.processor.outOvershootDb.load(), 20.0 * std::log10 (1.25) * 0.991, 0.005);
}

TEST (Processor, PushDeepensEngagedStationsOnly)
{
    PreparedProcessor p;
    p.set ("push", 0.5f);
    p.runBlock (0.0f);

    const auto& modules = p.processor.chain.sets[static_cast<size_t> (p.processor.chain.activeSet)];
    EXPECT_NEAR (modules[3].params.driveDb, 3.53f, 0.01f) << "saturation is engaged by default";
    EXPECT_FLOAT_EQ (modules[0].params.threshDb, -20.0f) << "fast comp is bypassed by default";
    EXPECT_FLOAT_EQ (modules[4].params.ceilingDb, -1.0f);
}

TEST (Processor, StationChangesReachTheRackAfterBlocksWithoutAny)
{
    // Blocks whose station values did not change leave the rack alone; the next change must still
    // arrive, and a chain prepared afresh (a new oversampling factor) must get every record again,
    // the whole-rack emphasis pair designed for its new rate included.
    PreparedProcessor p;
    p.set ("fast_emph_on", 1.0f);
    p.set ("fast_emph_route", 2.0f);
    p.set ("fast_emph_scope", 1.0f);
    for (int block = 0; block < 4; ++block)
        p.runBlock (0.1f);

    const auto& chain = p.processor.chain;
    const auto modules = [&chain] { return chain.sets[static_cast<size_t> (chain.activeSet)]; };
    EXPECT_FLOAT_EQ (modules()[0].params.threshDb, -20.0f);

    p.set ("fast_thresh", -31.0f);
    p.runBlock (0.1f);
    EXPECT_FLOAT_EQ (modules()[0].params.threshDb, -31.0f);
    EXPECT_EQ (chain.rackEmphasis (0, 0).params.bands[0].type, 1) << "the default first band, a Bell";
    EXPECT_DOUBLE_EQ (chain.rackEmphasis (0, 0).sampleRate, 4 * sampleRate);

    p.set ("latency_class", 2.0f);
    p.set ("os_factor", 4.0f);
    ASSERT_TRUE (p.processor.applyEngineConfigIfChanged());
    p.runBlock (0.1f);
    EXPECT_DOUBLE_EQ (chain.rackEmphasis (0, 0).sampleRate, 16 * sampleRate);
    EXPECT_DOUBLE_EQ (chain.rackEmphasis (0, 1).sampleRate, 16 * sampleRate);
    EXPECT_FLOAT_EQ (modules()[0].params.threshDb, -31.0f);
}

TEST (Processor, RackOrderReachesDisplayOrder)
{
    PreparedProcessor p;
    p.set ("fast_pos", 0.9f);
    p.set ("clip_pos", 0.1f);
    p.set ("sat_bypass", 1.0f);
    p.runBlock (0.0f);

    const std::array<int, 6> expected { 5, 1, 2, 3, 4, 0 };
    for (size_t place = 0; place < expected.size(); ++place)
        EXPECT_EQ (p.processor.displayOrder[place].load(), expected[place]) << "place " << place;
    EXPECT_TRUE (p.processor.lastConfig.bypassed[3]);
}

TEST (Processor, EngineFollowsOversamplingAndLatencyClassOnTheTimer)
{
    PreparedProcessor p;
    EXPECT_EQ (p.processor.chain.osFactor, 4);
    EXPECT_FALSE (p.processor.applyEngineConfigIfChanged());

    p.set ("os_factor", 4.0f); // 16x, capped by Normal
    EXPECT_TRUE (p.processor.applyEngineConfigIfChanged());
    EXPECT_EQ (p.processor.chain.osFactor, 4);
    EXPECT_FALSE (p.processor.applyEngineConfigIfChanged()) << "nothing changed since";

    p.set ("latency_class", 2.0f);
    EXPECT_TRUE (p.processor.applyEngineConfigIfChanged());
    EXPECT_EQ (p.processor.chain.osFactor, 16);

    EXPECT_EQ (p.processor.getLatencySamples(), 480) << "Mastering's floor at 48 kHz";

    p.set ("latency_class", 0.0f);
    EXPECT_TRUE (p.processor.applyEngineConfigIfChanged());
    EXPECT_EQ (p.processor.chain.osFactor, 1);
}

TEST (Processor, HostBypassOutputsTheAlignedDryInputTimesVolume)
{
    PreparedProcessor p;
    p.set ("bypass", 1.0f);
    p.set ("delta", 1.0f); // has no effect under host bypass
    p.set ("out_gain", -6.0f);
    p.set ("in_gain", 12.0f);
    p.processor.prepareToPlay (sampleRate, blockSize); // start without gain ramps

    const auto latency = p.processor.getLatencySamples();
    ASSERT_GT (latency, 0);
    juce::AudioBuffer<float> input (2, blockSize * 4);
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            input.setSample (channel, i, 0.5f * std::sin (0.01f * static_cast<float> (i + 40 * channel)));

    juce::AudioBuffer<float> output (input);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
        p.processor.processBlock (block, p.midi);
    }

    const auto volume = std::pow (10.0f, -6.0f / 20.0f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = latency; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (channel, i), input.getSample (channel, i - latency) * volume, 1e-6f)
                << "channel " << channel << ", sample " << i;
}

TEST (Processor, IdentityAndPrograms)
{
    HalvexAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Halvex Saturation");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getBypassParameter(), processor.apvts.getParameter ("bypass"));
    EXPECT_EQ (processor.inputPeakDb.load(), -100.0f);
    EXPECT_TRUE (processor.autoGainMatched.load());
}
} // namespace

namespace
{
// The analyser's taps only record: whichever the editor reads, and when it changes its mind mid-stream,
// the output and the readouts are bit for bit those of a processor that nobody reads.
TEST (Processor, WhatTheAnalyserReadsNeverChangesTheOutput)
{
    PreparedProcessor unread, read;
    for (auto* p : { &unread, &read })
    {
        for (const auto& desc : hx::moduleDescs())
            p->set (juce::String (desc.prefix) + "_bypass", 0.0f);
        p->set ("sat_drive", 12.0f);
        p->processor.prepareToPlay (sampleRate, blockSize);
    }

    juce::Random random { 5 };
    for (int block = 0; block < 48; ++block)
    {
        if (block % 3 == 0)
            read.processor.readProbe ((block / 3) % 9 - 1); // none, the input, each station, the output
        if (block % 16 == 15)
            read.processor.stopReadingProbe ((block / 3) % 9 - 1);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = 0.7f * (2.0f * random.nextFloat() - 1.0f);
                unread.buffer.setSample (channel, i, sample);
                read.buffer.setSample (channel, i, sample);
            }
        unread.processor.processBlock (unread.buffer, unread.midi);
        read.processor.processBlock (read.buffer, read.midi);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (read.buffer.getSample (channel, i)),
                           std::bit_cast<std::uint32_t> (unread.buffer.getSample (channel, i)))
                    << "block " << block << ", channel " << channel << ", sample " << i;
        for (size_t station = 0; station < hx::numStations; ++station)
            ASSERT_EQ (read.processor.stationCrestBackDb[station].load(), unread.processor.stationCrestBackDb[station].load())
                << "block " << block << ", station " << station;
        ASSERT_EQ (read.processor.outputCrestDb.load(), unread.processor.outputCrestDb.load()) << "block " << block;
    }
}
} // namespace

namespace
{
// Each of the analyser's rings records only while the analyser reads it, and one read again starts
// clear: the input for the dry trace whenever it is open, a station's tap or the output as it listens.
TEST (Processor, TheAnalyserRingsRecordOnlyWhileRead)
{
    PreparedProcessor p;
    const auto written = [&p] (int probe) { return p.processor.probeRing (probe).writeIndex(); };
    constexpr int output = hx::numStations + 1;

    p.runBlock (0.5f);
    for (int probe = 0; probe <= output; ++probe)
        EXPECT_EQ (written (probe), 0) << "nothing open, probe " << probe;

    p.processor.readProbe (4);
    p.runBlock (0.5f);
    p.runBlock (0.5f);
    EXPECT_EQ (written (0), 2 * blockSize);
    EXPECT_EQ (written (4), 2 * blockSize);
    EXPECT_EQ (written (output), 0);

    p.processor.readProbe (output);
    p.runBlock (0.5f);
    EXPECT_EQ (written (0), 3 * blockSize);
    EXPECT_EQ (written (4), 2 * blockSize) << "the saturation's tap is no longer read";
    EXPECT_EQ (written (output), blockSize);

    p.processor.stopReadingProbe (output);
    p.runBlock (0.5f);
    EXPECT_EQ (written (0), 3 * blockSize);
    EXPECT_EQ (written (output), blockSize);

    p.processor.readProbe (output);
    p.runBlock (0.0f);
    EXPECT_EQ (written (0), blockSize) << "the input ring starts clear";
    EXPECT_EQ (written (output), blockSize);
    // The block just written is silence in and the rack's tail out; nothing before it is left.
    for (int i = 0; i < hx::ProbeRing::size; ++i)
        ASSERT_EQ (p.processor.inputRing.sampleAt (i), 0.0f) << "slot " << i;
    for (int i = blockSize; i < hx::ProbeRing::size; ++i)
        ASSERT_EQ (p.processor.outputRing.sampleAt (i), 0.0f) << "slot " << i;
}
} // namespace
