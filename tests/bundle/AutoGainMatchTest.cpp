#include "DemoSignal.h"
#include "Session.h"
#include "bundle/BundleFixture.h"
#include "presets/PresetExpansion.h"
#include "presets/PresetTable.h"
#include "support/PinkNoise.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

// "Auto (Static)" on every factory preset and three programmes, each at its own level, exported
// offline through the VST3 bundle: where the output peaks against where the input peaked, and how
// the automatic gain moves once the programme has been playing for half a second.

namespace
{
using hx::render::PluginFormat;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double judgedFromSeconds = 0.5;
constexpr int lengthSamples = 4 * 48000;

juce::AudioBuffer<float> scaledToPeak (juce::AudioBuffer<float> audio, float peakDb)
{
    auto peak = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, 0, audio.getNumSamples()));
    audio.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);
    return audio;
}

/** A drum loop at 100 BPM peaking at -1 dBFS: kick on the beats one and three, snare on two and four
    (the first 0.6 s in), closed hats on sixteenths. */
juce::AudioBuffer<float> drumLoop()
{
    constexpr double beatSeconds = 0.6;
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    juce::AudioBuffer<float> audio (2, lengthSamples);
    juce::Random random (424242);
    auto hatLowPass = 0.0;
    for (int i = 0; i < lengthSamples; ++i)
    {
        const auto time = i / sampleRate;
        const auto beat = static_cast<int> (time / beatSeconds);
        const auto sinceBeat = time - beat * beatSeconds;
        const auto sinceSixteenth = std::fmod (time, beatSeconds / 4.0);
        const auto noise = random.nextDouble() * 2.0 - 1.0;
        const auto hatNoise = noise - hatLowPass;
        hatLowPass += 0.3 * (noise - hatLowPass);

        // The kick's phase integrates a pitch falling from 125 Hz to 45 Hz.
        const auto kick =
            beat % 2 == 0
                ? std::exp (-sinceBeat * 9.0) *
                      std::sin (twoPi * (45.0 * sinceBeat + 80.0 * (1.0 - std::exp (-sinceBeat * 40.0)) / 40.0))
                : 0.0;
        const auto snare =
            beat % 2 == 1 ? std::exp (-sinceBeat * 14.0) * (0.5 * noise + 0.3 * std::sin (twoPi * 210.0 * sinceBeat))
                          : 0.0;
        const auto hat = 0.25 * std::exp (-sinceSixteenth * 80.0) * hatNoise;
        audio.setSample (0, i, static_cast<float> (kick + 0.8 * snare + 1.1 * hat));
        audio.setSample (1, i, static_cast<float> (kick + 0.95 * snare + 0.8 * hat));
    }
    return scaledToPeak (std::move (audio), -1.0f);
}

/** Pink noise peaking at -12 dBFS, the channels independent. */
juce::AudioBuffer<float> pink()
{
    juce::AudioBuffer<float> audio (2, lengthSamples);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto noise = hx::test::pinkNoise (lengthSamples, -12.0f, static_cast<unsigned> (11 + channel));
        audio.copyFrom (channel, 0, noise.data(), lengthSamples);
    }
    return audio;
}

struct Programme
{
    const char* name;
    juce::AudioBuffer<float> audio;
};

/** The whole programme through the instance, offline, as a fresh export. */
juce::AudioBuffer<float> exportThrough (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    hx::render::prepareOffline (instance, sampleRate, blockSize);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(),
                                        2,
                                        start,
                                        std::min (blockSize, output.getNumSamples() - start));
        instance.processBlock (block, midi);
    }
    return output;
}

float peakOf (const juce::AudioBuffer<float>& audio, int start, int length)
{
    auto peak = 0.0f;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = std::max (peak, audio.getMagnitude (channel, start, length));
    return peak;
}

/** The automatic gain per block, in dB, from the ratio of a matched to an unmatched output. */
std::vector<double> gainPerBlockDb (const juce::AudioBuffer<float>& matched, const juce::AudioBuffer<float>& unmatched)
{
    std::vector<double> gainsDb;
    for (int start = 0; start + blockSize <= matched.getNumSamples(); start += blockSize)
    {
        auto loudest = 0.0f, gain = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = start; i < start + blockSize; ++i)
                if (const auto sample = std::abs (unmatched.getSample (channel, i)); sample > loudest)
                {
                    loudest = sample;
                    gain = std::abs (matched.getSample (channel, i)) / sample;
                }
        gainsDb.push_back (loudest > 1e-6f ? juce::Decibels::gainToDecibels (gain) : std::nan (""));
    }
    return gainsDb;
}

struct Figures
{
    double peakErrorDb = 0.0;   // output peak over the input's, both from 0.5 s on
    double largestFallDb = 0.0; // the automatic gain's largest fall within 100 ms, from 0.5 s on
    double largestRiseDb = 0.0; // and its largest rise
};

/** The automatic gain is the only difference between the matched export and the one with it off
    (it multiplies the processed path, the mix is full): per block, their ratio at the block's
    loudest sample is that gain. */
Figures figuresOf (const juce::AudioBuffer<float>& input,
                   const juce::AudioBuffer<float>& matched,
                   const juce::AudioBuffer<float>& unmatched,
                   int latency)
{
    const auto from = static_cast<int> (judgedFromSeconds * sampleRate);
    const auto length = input.getNumSamples() - from;
    Figures figures;
    figures.peakErrorDb = juce::Decibels::gainToDecibels (peakOf (matched, from, length)) -
                          juce::Decibels::gainToDecibels (peakOf (input, from - latency, length));

    std::vector<double> gainsDb;
    const auto perBlock = gainPerBlockDb (matched, unmatched);
    std::copy_if (perBlock.begin() + from / blockSize,
                  perBlock.end(),
                  std::back_inserter (gainsDb),
                  [] (double gainDb) { return ! std::isnan (gainDb); });
    const auto window = static_cast<size_t> (std::lround (0.1 * sampleRate / blockSize));
    for (size_t k = window; k < gainsDb.size(); ++k)
    {
        figures.largestFallDb = std::max (figures.largestFallDb, gainsDb[k - window] - gainsDb[k]);
        figures.largestRiseDb = std::max (figures.largestRiseDb, gainsDb[k] - gainsDb[k - window]);
    }
    return figures;
}

TEST (AutoGainMatch, EveryFactoryPresetOnThreeProgrammes)
{
    auto matched = hx::test::loadBundle (PluginFormat::vst3, sampleRate, blockSize);
    auto unmatched = hx::test::loadBundle (PluginFormat::vst3, sampleRate, blockSize);
    ASSERT_TRUE (matched && unmatched);

    const Programme programmes[] { { "demo", hx::render::makeDemoSignal (sampleRate).samples },
                                   { "drum loop", drumLoop() },
                                   { "pink noise", pink() } };

    std::vector<double> errorsDb;
    auto worstErrorDb = 0.0, largestFallDb = 0.0, largestRiseDb = 0.0;
    std::string worstCase;
    std::map<std::string, int> fallsByProgramme;
    for (const auto& preset : hx::presets::factory())
    {
        const auto settings = hx::presets::settingsFor (preset);
        matched->parameters->applyPreset (settings);
        matched->set ("autogain_mode=Auto (Static)");
        unmatched->parameters->applyPreset (settings);
        unmatched->set ("autogain_mode=Off");

        for (const auto& [name, audio] : programmes)
        {
            const auto caseName = std::string (preset.name) + " on the " + name;
            const auto figures = figuresOf (audio,
                                            exportThrough (matched->instance(), audio),
                                            exportThrough (unmatched->instance(), audio),
                                            matched->instance().getLatencySamples());

            EXPECT_LE (std::abs (figures.peakErrorDb), 1.5) << caseName << ": " << figures.peakErrorDb << " dB";
            // Rises come only where the programme peaks higher than before, and slowly. Falls of more
            // than a decibel are counted, not refused: they come where the programme shows, after the
            // first half second, something the rack makes louder than anything before (a first snare
            // after kicks), and the gain takes it down at once rather than let it out above the input.
            EXPECT_LE (figures.largestRiseDb, 1.0) << caseName << ": rose by " << figures.largestRiseDb << " dB";
            errorsDb.push_back (std::abs (figures.peakErrorDb));
            if (std::abs (figures.peakErrorDb) > worstErrorDb)
            {
                worstErrorDb = std::abs (figures.peakErrorDb);
                worstCase = caseName + " (" + std::to_string (figures.peakErrorDb) + " dB)";
            }
            largestFallDb = std::max (largestFallDb, figures.largestFallDb);
            largestRiseDb = std::max (largestRiseDb, figures.largestRiseDb);
            fallsByProgramme[name] += figures.largestFallDb > 1.0 ? 1 : 0;
        }
    }

    std::sort (errorsDb.begin(), errorsDb.end());
    std::cout << errorsDb.size() << " exports; output peak against input peak from 0.5 s on: median "
              << errorsDb[errorsDb.size() / 2] << " dB, worst " << worstCase << "; largest rise within 100 ms "
              << largestRiseDb << " dB; falls by more than 1 dB within 100 ms (at most " << largestFallDb
              << " dB), where the programme shows something louder than before:";
    for (const auto& [name, count] : fallsByProgramme)
        std::cout << " " << count << " on the " << name;
    std::cout << "\n";
}
// Inserted while the transport stands, then played in real time with the host's message loop (and so
// the plug-in's timer) running: the demo's drums raised to peak at +2.9 dBFS into 18 dB of saturation
// drive, which a trim measured for the silence before them would leave some 15 dB too low. From 0.3 s
// on the output is within 1.5 dB of the level it settles at. (The demo's loudest input is its first
// kick; programme whose input later peaks higher, as the drum loop's snare does, raises the level
// then, slowly.)
TEST (AutoGainMatch, FirstPlayInRealTimeFindsItsLevelWithinThreeTenthsOfASecond)
{
    const auto drums = scaledToPeak (hx::render::makeDemoSignal (sampleRate).samples, 2.9f);
    const auto play = [&drums] (const char* autoGainMode)
    {
        auto hosted = hx::test::loadBundle (PluginFormat::vst3, sampleRate, blockSize);
        EXPECT_TRUE (hosted.has_value());
        if (! hosted)
            return drums;
        hosted->set ("sat_drive=18");
        hosted->set (juce::String ("autogain_mode=") + autoGainMode);
        auto& instance = hosted->instance();
        instance.prepareToPlay (sampleRate, blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500); // stopped: the timer ticks, no audio

        juce::AudioBuffer<float> output (drums);
        juce::MidiBuffer midi;
        const auto blockMilliseconds = static_cast<int> (1000.0 * blockSize / sampleRate);
        for (int start = 0; start + blockSize <= output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            instance.processBlock (block, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (blockMilliseconds);
        }
        return output;
    };

    const auto gainsDb = gainPerBlockDb (play ("Auto (Static)"), play ("Off"));
    const auto lastSecond = static_cast<size_t> (sampleRate / blockSize);
    auto settledDb = 0.0;
    auto counted = 0;
    for (auto k = gainsDb.size() - lastSecond; k < gainsDb.size(); ++k)
        if (! std::isnan (gainsDb[k]))
        {
            settledDb += gainsDb[k];
            ++counted;
        }
    ASSERT_GT (counted, 0);
    settledDb /= counted;

    for (auto k = static_cast<size_t> (0.3 * sampleRate / blockSize); k < gainsDb.size(); ++k)
    {
        if (! std::isnan (gainsDb[k]))
        {
            EXPECT_NEAR (gainsDb[k], settledDb, 1.5) << "at " << k * blockSize / sampleRate << " s";
        }
    }
}
} // namespace
