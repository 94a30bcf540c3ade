/*
 * Wraps one libebur128 state in Measurement, which prepare builds and replaces. add interleaves
 * the caller's separate channel arrays into a reusable buffer and hands them to the library. The
 * four getters read that state, and turn an unprepared meter, a library error or a non-finite
 * value into noLoudness. resetIntegrated rebuilds the state through prepare with the last rate and
 * channel count.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

namespace hx
{
namespace
{
    // Each getter below reads a figure enabled here; ebur128_true_peak needs TRUE_PEAK in this
    // set.
    constexpr int measuredModes = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK |
                                  EBUR128_MODE_HISTOGRAM;

} // namespace

struct LoudnessMeter::Measurement
{
    // The library takes an integer rate, so it is rounded to the nearest: 44100.4 becomes 44100.
    // The state is null when the library refuses the arguments.
    Measurement (int numChannels, double sampleRate)
        : state (ebur128_init (static_cast<unsigned int> (numChannels),
                               static_cast<unsigned long> (std::lround (sampleRate)),
                               measuredModes))
    {
    }
    ~Measurement()
    {
        if (state != nullptr)
            ebur128_destroy (&state);
    }
    Measurement (const Measurement&) = delete;
    Measurement& operator= (const Measurement&) = delete;

    // read is one of the library's loudness readers; a failed read or a non-finite result both
    // come back as noLoudness.
    double figure (int (*read) (ebur128_state*, double*)) const
    {
        double value = LoudnessMeter::noLoudness;
        if (read (state, &value) != EBUR128_SUCCESS || ! std::isfinite (value))
            return LoudnessMeter::noLoudness;
        return value;
    }

    ebur128_state* state;
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter (LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator= (LoudnessMeter&&) noexcept = default;

bool LoudnessMeter::prepare (double sampleRate, int numChannels)
{
    // Zero or negative becomes 1, and 6 becomes 2; add reads only the first channelCount arrays.
    channelCount = std::clamp (numChannels, 1, 2);
    rate = sampleRate;
    measurement = std::make_unique<Measurement> (channelCount, sampleRate);
    // A refused state leaves measurement null, which add and every getter check before use.
    if (measurement->state == nullptr)
    {
        measurement.reset();
        return false;
    }
    // One channel is a mono programme, heard from both speakers: weighed as one channel.
    if (channelCount == 1)
        ebur128_set_channel (measurement->state, 0, EBUR128_CENTER);
    return true;
}

void LoudnessMeter::add (const float* const* channels, int numFrames)
{
    if (measurement == nullptr || numFrames <= 0)
        return;

    // The buffer only grows: after a 4096-frame stereo block it holds 8192 floats, and smaller
    // blocks reuse it.
    if (interleavedFrames < numFrames)
    {
        interleaved.allocate (static_cast<size_t> (numFrames * channelCount), false);
        interleavedFrames = numFrames;
    }
    // Frame-major order, as the library expects: L0 R0 L1 R1.
    for (int i = 0; i < numFrames; ++i)
        for (int channel = 0; channel < channelCount; ++channel)
            interleaved[i * channelCount + channel] = channels[channel][i];
    ebur128_add_frames_float (measurement->state, interleaved.get(), static_cast<size_t> (numFrames));
}

double LoudnessMeter::momentaryLufs() const
{
    return measurement != nullptr ? measurement->figure (ebur128_loudness_momentary) : noLoudness;
}

double LoudnessMeter::shortTermLufs() const
{
    return measurement != nullptr ? measurement->figure (ebur128_loudness_shortterm) : noLoudness;
}

double LoudnessMeter::integratedLufs() const
{
    return measurement != nullptr ? measurement->figure (ebur128_loudness_global) : noLoudness;
}

double LoudnessMeter::truePeakDb() const
{
    if (measurement == nullptr)
        return noLoudness;
    // Starting from zero, a channel whose read fails counts as no peak, and all-zero peaks give
    // noLoudness.
    auto highest = 0.0;
    for (int channel = 0; channel < channelCount; ++channel)
    {
        double peak = 0.0;
        if (ebur128_true_peak (measurement->state, static_cast<unsigned int> (channel), &peak) == EBUR128_SUCCESS)
            highest = std::max (highest, peak);
    }
    // A highest peak of 0.5 gives 20 log10 0.5, about -6.02 dBTP.
    return highest > 0.0 ? 20.0 * std::log10 (highest) : noLoudness;
}

void LoudnessMeter::resetIntegrated()
{
    // The library keeps its gating blocks and peaks with its windows and resets neither alone.
    prepare (rate, channelCount);
}
} // namespace hx
