#include "DemoSignal.h"

#include <cmath>

namespace hx::render
{
namespace
{
    constexpr double lengthSeconds = 4.0;
    constexpr double beatSeconds = 0.5; // 120 BPM
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    /** Kick: a sine falling from 150 Hz to 50 Hz under a fast decay. t in seconds since the hit. */
    double kick (double t)
    {
        // The phase integrates the falling frequency 50 + 100 e^(-30 t).
        const auto phase = twoPi * (50.0 * t + 100.0 * (1.0 - std::exp (-t * 30.0)) / 30.0);
        return 0.9 * std::exp (-t * 7.0) * std::sin (phase);
    }

    double snare (double t, double noise)
    {
        return std::exp (-t * 18.0) * (0.35 * std::sin (twoPi * 190.0 * t) + 0.45 * noise);
    }

    double hat (double t, double noise)
    {
        return 0.18 * std::exp (-t * 60.0) * noise;
    }

    double bass (double t, int beat)
    {
        static constexpr double notesHz[] { 55.0, 55.0, 65.41, 73.42, 55.0, 55.0, 82.41, 73.42 };
        return 0.25 * std::sin (twoPi * notesHz[beat % 8] * t) * std::exp (-t * 2.0);
    }
} // namespace

Audio makeDemoSignal (double sampleRate)
{
    Audio audio;
    audio.sampleRate = sampleRate;
    const auto numSamples = static_cast<int> (lengthSeconds * sampleRate);
    audio.samples.setSize (2, numSamples);

    juce::Random random { 20261212 };
    double hatHighPass = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto time = i / sampleRate;
        const auto beat = static_cast<int> (time / beatSeconds);
        const auto sinceBeat = time - beat * beatSeconds;
        const auto sinceEighth = std::fmod (time, beatSeconds * 0.5);

        const auto noise = random.nextDouble() * 2.0 - 1.0;
        const auto hatNoise = noise - hatHighPass; // one-pole high pass leaves the sizzle
        hatHighPass += 0.2 * (noise - hatHighPass);

        const auto low = (beat % 2 == 0 ? kick (sinceBeat) : 0.0) + bass (sinceBeat, beat);
        const auto mid = beat % 2 == 1 ? snare (sinceBeat, noise) : 0.0;
        const auto high = hat (sinceEighth, hatNoise);

        // Hats lean left, the snare slightly right; kick and bass sit in the middle.
        audio.samples.setSample (0, i, static_cast<float> (low + 0.9 * mid + 1.2 * high));
        audio.samples.setSample (1, i, static_cast<float> (low + 1.0 * mid + 0.7 * high));
    }

    // Peaks at -3 dBFS: headroom like a mixed track, hot enough to drive every station.
    constexpr float peakGain = 0.7079458f;
    audio.samples.applyGain (peakGain / std::max (audio.samples.getMagnitude (0, numSamples), 1e-9f));
    return audio;
}
} // namespace hx::render
