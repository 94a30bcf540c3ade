#pragma once

#include "engine/Silence.h"

#include <algorithm>
#include <cmath>

namespace hx
{
/** Crest follower of one side of the processor: a slowly decaying peak against a 300 ms mean square
    of the signal with its DC removed by a 20 Hz blocker. Audio thread only. */
struct LevelFollower
{
    double peak = 0.0;
    double meanSquare = 0.0;
    double smoothing = 0.0;
    double prevInput = 0.0;
    double dcCoeff = 0.0;
    double dcOut = 0.0;

    /** Sets the coefficients for a sample rate; the running values are kept. */
    void setSampleRate (double sampleRate);

    void push (float sample) noexcept
    {
        // A non-finite sample from a misbehaving host would stick in the running values for good.
        const double x = std::isfinite (sample) ? sample : 0.0;
        const auto dc = x - prevInput + dcCoeff * dcOut;
        dcOut = dc;
        prevInput = x;
        peak = std::max (std::abs (x), peakDecay * peak);
        meanSquare = (1.0 - smoothing) * dc * dc + smoothing * meanSquare;
    }

    /** push, sample by sample; silence into a follower at zero leaves it there, at no cost. */
    void push (const float* samples, int numSamples) noexcept
    {
        if (isSilent (peak) && isSilent (meanSquare) && isSilent (prevInput) && isSilent (dcOut) &&
            isSilent (samples, numSamples))
            return;
        for (int i = 0; i < numSamples; ++i)
            push (samples[i]);
    }

    /** Peak over RMS, dB. */
    double crestDb() const;

    static constexpr double peakDecay = 0.99999;
};
} // namespace hx
