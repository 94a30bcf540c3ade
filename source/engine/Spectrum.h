#pragma once

#include "engine/ProbeRing.h"
#include "engine/RealFft.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace hx
{
/** The analyser's model of one listening point: on each editor tick it reads the newest samples of a
    probe ring, runs two Hann-windowed FFTs and reduces them to 512 log-spaced points from 20 Hz to
    20 kHz, smoothed in time and tilted by 4.5 dB per octave around 1 kHz.

    The 8192-point transform resolves the bass (5.9 Hz bins at 48 kHz) but spans 170 ms; the
    2048-point one reacts four times faster where the points are wide enough not to need the finer
    bins. Points up to 300 Hz read the large transform, points from 1 kHz the small one, and a
    smoothstep blends the two in between.

    Message thread only. Each push costs the two FFTs (real-input transforms, hx::RealFft) and
    allocates nothing: every buffer, the windows and each point's band edges, blend and tilt are made
    in the constructor. Not copyable: it owns its transforms and buffers. */
class Spectrum
{
public:
    static constexpr int numPoints = 512;
    static constexpr double lowestHz = 20.0;
    static constexpr double highestHz = 20000.0;

    /** Where every point starts and the lowest level a point reads before the tilt. */
    static constexpr float floorDb = -140.0f;

    Spectrum();

    /** Analyses the newest samples of a ring (`writeIndex` is the slot written next, so the newest
        sample sits just before it) and advances the smoothing by `dtSeconds`, clamped to 1..250 ms.
        A sample rate that is not a positive number is taken as 48 kHz. Non-finite samples read as
        silence; a ring shorter than a transform fills its newest part; a missing ring reads as
        silence. */
    void push (const float* ring, int ringSize, int writeIndex, double sampleRate, double dtSeconds) noexcept;

    /** The same for a probe ring that the audio thread may be writing meanwhile: the whole ring is
        copied once, oldest first from the write index taken once, so samples written during the
        copy can only tear its oldest end, which the 8192 samples analysed never reach unless the
        copy is overtaken by that many. */
    void push (const ProbeRing& ring, double sampleRate, double dtSeconds) noexcept;

    /** Puts every point back at the floor, so the trace rises afresh (a new listening point). */
    void reset() noexcept;

    /** The level of one point from one transform's magnitudes (`fftSize` / 2 bins of `binHz`): a band
        narrower than a bin interpolates at its centre, a wider one takes its largest bin. Scaled by
        4 / fftSize, so a full-scale sine centred on a bin reads 1 through the Hann window (its mean
        is 1/2, and a real sine puts half its amplitude in the positive-frequency bin). */
    static double gather (const float* magnitudes,
                          int fftSize,
                          double loHz,
                          double hiHz,
                          double centreHz,
                          double binHz) noexcept;

    /** Centre frequency of point i: 20 Hz times 1000^(i / 511). */
    std::array<double, numPoints> pointHz {};

    /** Smoothed level of each point, dB, tilt included. */
    std::array<float, numPoints> pointDb {};

private:
    static constexpr int largeOrder = 13;
    static constexpr int smallOrder = 11;
    static constexpr int largeSize = 1 << largeOrder;
    static constexpr int smallSize = 1 << smallOrder;

    /** One transform's magnitudes (`fft.getSize()` / 2 + 1 of them, into `magnitudes`) of the newest
        samples of a ring, windowed. */
    void analyse (const float* ring,
                  int ringSize,
                  int writeIndex,
                  RealFft& fft,
                  const std::vector<float>& window,
                  std::vector<float>& magnitudes) noexcept;

    RealFft fftLarge { largeOrder };
    RealFft fftSmall { smallOrder };
    std::vector<float> windowLarge, windowSmall; // Hann, symmetric (zero at both ends)
    std::vector<float> input;                    // the windowed samples of the transform in hand
    std::vector<float> magsLarge, magsSmall;     // half the transform size and one
    std::vector<float> ringCopy;                 // a probe ring's window, copied once per push

    // What each point reads, fixed by its frequency: its band's edges, the small transform's share
    // and the tilt in dB.
    std::array<double, numPoints> pointLoHz {}, pointHiHz {}, pointBlend {}, pointTiltDb {};

    JUCE_DECLARE_NON_COPYABLE (Spectrum)
};
} // namespace hx
