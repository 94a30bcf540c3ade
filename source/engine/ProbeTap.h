#pragma once

#include "engine/ProbeRing.h"

#include <array>

namespace hx
{
/** The analyser's recorder after one station: takes the station's output at the oversampled rate,
    band-limits it with a sixth-order Butterworth low-pass at 0.42 of the base rate, decimates it by
    the oversampling factor and writes the result into a ring at the base (host) rate, which the
    editor's analyser reads on its own timer. The chain runs only the tap the analyser reads
    (Chain::listenAt).

    Cost: three biquads per oversampled sample; at 1x the samples go to the ring untouched. The
    trade-off is in the cut-off: at 0.42 of the base rate the trace reaches about 20 kHz, but the
    transition band above it is short, so a tone just above the base-rate Nyquist frequency still
    shows as an alias some 25 dB down at the top of the display; at 1.5 times that frequency it is
    40 to 45 dB down (more at 2x, where the decimating average helps most).

    prepare runs wherever the chain is prepared (sizes nothing: the tap holds no heap memory); reset
    and push run on the audio thread and allocate, lock and throw nothing; `ring` is read from any
    thread, through its relaxed atomics. */
class ProbeTap
{
public:
    /** One second-order section in transposed direct form II, coefficients normalised so that the
        leading denominator coefficient is 1, with the output substituted into the states' updates:
        s1 ← (b1 − a1 b0) x + s2 − a1 s1 and s2 ← (b2 − a2 b0) x − a2 s1, so that a state waits on one
        multiply and one add of the sample before rather than on the output's whole chain. */
    struct Biquad
    {
        double b0 = 1.0, a1 = 0.0, a2 = 0.0;
        double c1 = 0.0, c2 = 0.0; // b1 − a1 b0 and b2 − a2 b0
        double s1 = 0.0, s2 = 0.0;

        /** The cookbook (bilinear, pre-warped at the cut-off) second-order low-pass; clears the state. */
        void setLowPass (double freqHz, double sampleRate, double q) noexcept;

        double process (double x) noexcept
        {
            const auto y = b0 * x + s1;
            const auto s1Before = s1;
            s1 = (c1 * x + s2) - a1 * s1Before;
            s2 = c2 * x - a2 * s1Before;
            return y;
        }
    };

    static constexpr int numStages = 3;

    /** Designs the anti-alias cascade for `factor` times `baseRate` (a factor below 2 counts as 1) and
        clears everything as reset does. */
    void prepare (double baseRate, int factor) noexcept;

    /** Clears the ring, its write index, the filter states and the decimator; the design stays. */
    void reset() noexcept;

    /** Feeds `count` samples at the oversampled rate; writes one ring sample per `factor` of them,
        carrying a partial group over to the next call. A non-finite sample is recorded as silence so
        that it cannot lodge in the filter states. */
    void push (const float* samples, int count) noexcept;

    /** True when the filter states and the decimator's sum are positive zeros: fed silence, the tap
        records silence and its filters stay as they are. */
    bool holdsSilence() const noexcept;

    /** What push of `count` zeros does to a tap that holds silence: zeros in the ring, the decimator
        a step on. */
    void passSilence (int count) noexcept;

    // written on the audio thread, read from any thread
    ProbeRing ring;

    // audio thread
    std::array<Biquad, numStages> stages {};
    double decimSum = 0.0;
    int decimCount = 0;
    int factor = 1;
};
} // namespace hx
