#pragma once

#include <array>

namespace hx
{
/** The chain's last stage, after the output volume: whatever the rack is set to, no sample leaves it
    above +24 dBFS. It stands against settings whose sum no single stage bounds (emphasis stacks that
    restore what drive and dynamics add, trims pushed together), never against a sound setting.

    While every sample stays at or under the bound it does nothing at all: the audio passes bit for
    bit. A sample over the bound takes the gain down at once to what brings that sample to the bound,
    so nothing passes above it, with no lookahead and no latency; the gain then holds for 20 ms, longer
    than a cycle of the lowest bass, so that it does not ride the waveform, and returns over a 200 ms
    release, ending at exactly 1. While it acts it also takes out the DC it tracks all along (a 5 Hz
    average), so that a runaway that drifts cannot park the output at the bound. Standing aside, it
    tracks the DC 32 samples at a time, from their mean (the tracker's exact response to a constant),
    and sample by sample only from the first sample it acts on; so where it acts, the DC it takes out
    can differ from a tracker run sample by sample all along by a small share of the tracker's own
    ripple, which it then forgets at its 5 Hz rate.

    Costs a comparison and an addition per sample and channel while idle, a few more operations per
    sample while acting. Both channels share one gain, so the image stays. prepare and reset on the
    message thread or between blocks, process on the audio thread; nothing allocates. */
class OutputGuard
{
public:
    /** +24 dBFS. */
    static constexpr float bound = 15.848932f;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** In place, on up to two channels. A sample that is not finite leaves as silence. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The gain on the last sample: 1 while the guard stands aside. */
    double currentGain() const noexcept { return gain; }

private:
    static constexpr int maxChannels = 2;

    /** The first sample index at which a channel is over the bound or not finite; numSamples if none. */
    static int firstOverOrNonFinite (const float* const* channels, int numChannels, int numSamples) noexcept;
    /** The DC tracker over samples the guard passes untouched, a group at a time. */
    void trackDcAtRest (const float* const* channels, int numChannels, int numSamples) noexcept;

    double gain = 1.0;
    int holdLeft = 0;
    int holdSamples = 1;
    double releaseCoefficient = 0.0;
    double dcCoefficient = 0.0;
    /** Samples the tracker takes at once while the guard stands aside. */
    static constexpr int dcGroup = 32;
    /** (1 − dcCoefficient)^n: what the tracker keeps of its level over n samples, n up to a group. */
    std::array<double, dcGroup + 1> dcRetention {};
    std::array<double, maxChannels> dc {};
};
} // namespace hx
