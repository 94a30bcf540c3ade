#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace hx::render
{
struct SignalStats
{
    double peakDb = -240.0;
    double crestDb = 0.0; // peak over RMS, all channels together
};

SignalStats measure (const juce::AudioBuffer<float>& audio);
} // namespace hx::render
