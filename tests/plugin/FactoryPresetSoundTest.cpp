#include "plugin/HalvexAudioProcessor.h"
#include "presets/PresetTable.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int timerBlocks = 23; // blocks in a quarter second

/** Deterministic drum-like programme peaking at the given level: a decaying low tone every quarter
    second with a noise burst on top, as the presets were dialled against. */
juce::AudioBuffer<float> programme (int numSamples, float peakDb)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (11);
    const auto hitSpacing = static_cast<int> (sampleRate / 4.0);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto sinceHit = static_cast<double> (i % hitSpacing) / sampleRate;
        const auto body = std::sin (juce::MathConstants<double>::twoPi * 70.0 * sinceHit) * std::exp (-sinceHit * 12.0);
        const auto burst = (random.nextDouble() * 2.0 - 1.0) * std::exp (-sinceHit * 60.0);
        const auto sample = static_cast<float> (0.6 * body + 0.4 * burst);
        buffer.setSample (0, i, sample);
        buffer.setSample (1, i, 0.8f * sample);
    }
    buffer.applyGain (juce::Decibels::decibelsToGain (peakDb) / buffer.getMagnitude (0, numSamples));
    return buffer;
}

// Every factory preset, fed the level it was dialled against, gives finite output that "Auto
// (Static)" brings back near the input's peak (measured here from -1.8 to +4.7 dB at 1x): a record
// that explodes, goes silent or lands far from the level match shows up here.
TEST (FactoryPresetSound, EveryPresetStaysFiniteAndNearTheInputPeak)
{
    HalvexAudioProcessor processor;
    auto* oversampling = processor.apvts.getParameter ("os_factor");
    oversampling->setValueNotifyingHost (oversampling->convertTo0to1 (0.0f)); // 1x keeps the sweep quick
    processor.prepareToPlay (sampleRate, blockSize);
    processor.applyEngineConfigIfChanged();

    const auto& presets = hx::presets::factory();
    for (int index = 0; index < static_cast<int> (presets.size()); ++index)
    {
        const auto& preset = presets[static_cast<size_t> (index)];
        SCOPED_TRACE (preset.name);
        processor.presetManager.loadFactory (index);
        processor.reset();

        const auto input = programme (188 * blockSize, preset.designPeakDb); // two seconds
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        bool finite = true;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            processor.processBlock (block, midi);
            if ((start / blockSize) % timerBlocks == timerBlocks - 1)
                processor.refreshAutoGainTrim(); // what the processor's 4 Hz timer does
            if (start >= output.getNumSamples() * 3 / 4)
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto sample = block.getSample (channel, i);
                        finite = finite && std::isfinite (sample);
                        peak = std::max (peak, std::abs (sample));
                    }
        }
        ASSERT_TRUE (finite);
        const auto peakDb = juce::Decibels::gainToDecibels (peak, -200.0f);
        // The static trim is measured on a probe, not on this programme, and the loudest presets'
        // auto stages keep moving for a while: within 6 dB is a match, far outside it is a fault.
        EXPECT_NEAR (peakDb, preset.designPeakDb, 6.0f);
    }
}
} // namespace
