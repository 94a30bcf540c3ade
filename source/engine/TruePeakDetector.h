#pragma once

#include <array>

namespace hx
{
/** The loudest level of one or two channels around each sample, between the samples as well as at
    them: the sample itself and the points a quarter, a half and three quarters of the way to the next
    one, by a 4x windowed-sinc interpolator, as a 4x true-peak meter measures. A sample's level covers
    the interval before it and the one after it, since the gains on both sides shape what lies between.
    The sample itself is always among the values compared, exactly, so a gain that brings the level to
    a ceiling brings the sample there too.

    The interpolation reaches `delaySamples` past a sample, so each level comes out that many samples
    after its sample. 24 taps per point keep it flat close to the Nyquist frequency, where a
    downsampling filter's transition band leaves much of what overshoots: on hostile programme it reads
    within 0.25 dB of a meter with 64 taps per point (one that is more exact still reads up to 0.6 dB
    more there, where no short interpolator can follow). Costs 144 multiply-adds per stereo sample,
    four points to a vector, eight where the processor has AVX (the same bits either way); all state is
    of fixed size. Audio thread; nothing allocates. */
class TruePeakDetector
{
public:
    static constexpr int delaySamples = 12;

    /** Forgets the signal: the samples before the next ones are taken as silence. */
    void reset() noexcept;

    /** Takes numSamples new samples of each channel; levels[i] is the level of the sample
        `delaySamples` before new sample i, the largest over the channels. Where no point between the
        samples of a run could reach quietBelow, the run's levels are its samples' own, at no cost of
        interpolation: under quietBelow either way. */
    void process (const float* const* channels,
                  int numChannels,
                  int numSamples,
                  float* levels,
                  float quietBelow) noexcept;

    /** Takes new samples without measuring them, so that a later process interpolates over the real
        signal. Levels around these samples are not known: the next process starts its first interval
        afresh. */
    void follow (const float* const* channels, int numChannels, int numSamples) noexcept;

    static constexpr int tapsPerPhase = 2 * delaySamples;

    /** True when the history and the interval peak are positive zeros: fed silence, the detector
        reads silence and stays as it is. */
    bool holdsSilence() const noexcept;

private:
    static constexpr int runLength = 256;
    static constexpr int maxChannels = 2;

    /** Appends samples to a channel's history, which keeps its last tapsPerPhase samples. */
    void remember (int channel, const float* samples, int numSamples) noexcept;

    std::array<std::array<float, tapsPerPhase>, maxChannels> history {};
    float previousIntervalPeak = 0.0f; // the interval before the next level's sample
};
} // namespace hx
