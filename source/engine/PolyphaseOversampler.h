#pragma once

#include <array>
#include <vector>

namespace hx
{
/** Oversampling by 2, 4, 8 or 16 with half-band polyphase allpass filters: JUCE's
    juce::dsp::Oversampling (filterHalfBandPolyphaseIIR, maximum quality, integer latency) sample for
    sample, with the same coefficients, the same float arithmetic in the same order and the same
    reported latency, but with both channels and both polyphase paths of a stage in one vector of
    four floats. JUCE runs the four allpass chains one after another; here each step of the four
    costs one vector multiply-add pair, for about a third of the instructions.

    Up to two channels. prepare allocates (message thread); reset, up and down never do. */
class PolyphaseOversampler
{
public:
    /** Designs `numStages` doubling stages (0 is 1x: up hands the input back, down does nothing) for
        blocks of up to maxBlockSize host samples. Clears everything as reset does. */
    void prepare (int numStages, int maxBlockSize);
    void reset() noexcept;

    /** True when every filter state is a positive zero: up and down then turn silence into silence
        and leave the states as they are. */
    bool holdsSilence() const noexcept;

    int getFactor() const noexcept { return 1 << stages.size(); }

    /** In host samples: the filters' delay and the fractional delay that rounds it up to a whole
        number, exactly the figure JUCE reports. */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Upsamples numSamples host samples of 1 or 2 channels; returns the oversampled channels, which
        stay valid until the next call and may be processed in place before down. */
    std::array<float*, 2> up (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Downsamples the oversampled channels that up returned into numSamples host samples. */
    void down (float* const* channels, int numChannels, int numSamples) noexcept;

    using Lanes = float __attribute__ ((vector_size (16)));

    /** One doubling stage in one direction: the allpass coefficients of the direct path (lanes 0, 1:
        left, right) beside those of the delayed path (lanes 2, 3), one step of each per vector. The
        direct path may have one allpass more than the delayed one; its lanes of that last step are
        the only ones kept. */
    struct Filter
    {
        static constexpr int maxSteps = 8;
        std::array<Lanes, maxSteps> alpha {}, state {};
        int pairedSteps = 0;
        bool hasDirectOnlyStep = false;
    };

private:
    struct Stage
    {
        Filter upFilter, downFilter;
        std::array<float, 2> delayedOut {}; // the down filter's last delayed-path output per channel
        std::vector<float> output;          // this stage's upsampled frames, left and right interleaved
    };

    std::vector<Stage> stages;
    std::array<std::vector<float>, 2> oversampled; // the last stage's output per channel
    std::vector<float> spareChannel;               // a mono block's right channel, set aside or discarded
    float latency = 0.0f;

    // The fractional delay after downsampling: a first-order Thiran allpass, as JUCE's delay line
    // runs it at a delay below two samples.
    bool hasFractionalDelay = false;
    float thiranAlpha = 0.0f;
    std::array<float, 2> thiranPreviousIn {}, thiranPreviousOut {};
};
} // namespace hx
