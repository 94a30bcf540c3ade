#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace hx::test
{
/** Seeded pink noise, white noise through Paul Kellet's refined filter (within about 0.05 dB of
    -3 dB per octave above 10 Hz at 44.1 kHz), scaled so that its sample peak is peakDb. Programme-like:
    most of its energy low, a crest factor near that of music. */
inline std::vector<float> pinkNoise (std::size_t length, float peakDb, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    std::vector<double> pink (length);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
    for (auto& sample : pink)
    {
        const auto w = white (random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        sample = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
    }

    auto peak = 0.0;
    for (const auto sample : pink)
        peak = std::max (peak, std::abs (sample));
    const auto gain = std::pow (10.0, peakDb / 20.0) / std::max (peak, 1e-30);
    std::vector<float> scaled (length);
    for (std::size_t i = 0; i < length; ++i)
        scaled[i] = static_cast<float> (pink[i] * gain);
    return scaled;
}
} // namespace hx::test
