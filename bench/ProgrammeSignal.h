#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace hx::perf
{
/** Four seconds of steady stereo programme, built the same way on every run: a kick every half
    second, a bass line, a three-note pad, hi-hat bursts every eighth of a second and a quiet noise
    bed, peaking at -1 dBFS, so that the limiter, the compressors and the clipper all have work
    to do, as they do on a mix. The benchmarks loop it. */
inline juce::AudioBuffer<float> programme (double sampleRate)
{
    constexpr double seconds = 4.0;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    constexpr double beatSeconds = 0.5;
    constexpr double hatSeconds = 0.125;
    constexpr float peak = 0.891f; // -1 dBFS

    const auto length = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> buffer (2, length);

    std::uint32_t seed = 19088743u;
    const auto noise = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double> (seed >> 8) / 8388608.0 - 1.0;
    };

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        const auto detune = channel == 0 ? 1.0 : 1.003; // a little width in the pad
        double kickPhase = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            const auto sinceBeat = std::fmod (t, beatSeconds);
            const auto sinceHat = std::fmod (t, hatSeconds);

            kickPhase += twoPi * (45.0 + 75.0 * std::exp (-sinceBeat * 30.0)) / sampleRate;
            const auto kick = 0.7 * std::exp (-sinceBeat * 9.0) * std::sin (kickPhase);
            const auto bass = 0.18 * std::sin (twoPi * 55.0 * t) + 0.06 * std::sin (twoPi * 110.0 * t);
            const auto pad = 0.05 * (std::sin (twoPi * 220.0 * detune * t) + std::sin (twoPi * 277.2 * detune * t) +
                                     std::sin (twoPi * 329.6 * detune * t));
            const auto hat = 0.2 * std::exp (-sinceHat * 60.0) * noise();
            const auto bed = 0.02 * noise();
            samples[i] = static_cast<float> (kick + bass + pad + hat + bed);
        }
    }

    buffer.applyGain (peak / std::max (buffer.getMagnitude (0, length), 1e-9f));
    return buffer;
}
} // namespace hx::perf
