#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace hx
{
/** One second-order section of the linear trapezoidal (topology-preserving) state-variable filter:
    two integrators (coefficients a1, a2, a3) whose input, band-pass and low-pass outputs are mixed
    with weights m0, m1, m2. Bells and shelves are minimum phase with a strictly positive weight of
    the current input (directGain), so each has an exact, stable inverse: fed the section's output,
    processInverse gives back the section's input sample for sample. That is what lets an emphasis
    pair colour a station's input and remove the colouring afterwards to rounding error.

    Costs a handful of multiplies per sample in double precision; no allocation, no locks. Owned by
    one audio thread (or by the editor's display, which only asks for magnitudeDb). */
class Emphasis
{
public:
    /** The band type parameter's choice indices. Musical is a band of notches built by the pair;
        a single section asked to be Musical becomes Off. */
    enum Type : std::int32_t
    {
        Off = 0,
        Bell = 1,
        LowShelf = 2,
        HighShelf = 3,
        HighPass = 4,
        LowPass = 5,
        Musical = 6
    };

    Type type = Off;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double m0 = 1.0;         // weight of the input
    double m1 = 0.0;         // weight of the band-pass output
    double m2 = 0.0;         // weight of the low-pass output
    double directGain = 1.0; // weight of the current input sample in the output: m0 + m1·a2 + m2·a3

    // The per-sample form, derived from the above by setParams. The band-pass and low-pass outputs
    // are written out over the states, and the state updates 2·band − ic1eq and 2·low − ic2eq
    // collected term by term: the same filter with fewer operations in a row per sample, which is
    // what a sample costs when the sections run side by side. Each output then differs from the
    // textbook evaluation by rounding only, far below anything audible (EmphasisFormTest holds the
    // two together).
    double stateWeight1 = 0.0;      // weight of ic1eq in the output: m1·a1 + m2·a2
    double stateWeight2 = 0.0;      // weight of ic2eq in the output: m2·(1 − a3) − m1·a2
    double twoA1MinusOne = -1.0;    // 2·a1 − 1
    double twoA2 = 0.0;             // 2·a2
    double twoA3 = 0.0;             // 2·a3
    double inverseDirectGain = 1.0; // 1 / directGain: the inverse multiplies rather than divide
    double ic1eq = 0.0;
    double ic2eq = 0.0;

    /** Designs the section; the integrator states are kept, so a running section carries on with
        new coefficients from the next sample. Gain is clamped to ±30 dB, frequency to 10 Hz ..
        0.45 × sampleRate, Q to 0.1 .. 60; High Pass and Low Pass ignore the gain. Settings that are
        not finite (or a rate that is not positive) give an Off section rather than a filter that
        would fill its states with NaN. */
    void setParams (Type newType, double freqHz, double gainDb, double q, double sampleRate);

    /** Exact response of the discrete section in dB at one frequency, floored at −180 dB; 0 when Off. */
    double magnitudeDb (double freqHz, double sampleRate) const;

    /** |H|² at the analogue frequency w = tan (π · f / sampleRate), the image of f under the bilinear
        map: magnitudeDb's response, squared and linear, with neither complex arithmetic nor a
        logarithm, for sweeps over many sections and frequencies. 1 when Off. */
    double powerGain (double w) const noexcept;

    /** The least and the most powerGain over all frequencies, and the analogue frequencies where it
        turns between the two ends (0 for none): a bell's centre, the bump of a shelf of high Q. */
    struct PowerRange
    {
        double least = 1.0;
        double most = 1.0;
        std::array<double, 2> turns {};
    };
    PowerRange powerRange() const noexcept;

    /** Clears the integrator states; the design stays. */
    void reset() noexcept
    {
        ic1eq = 0.0;
        ic2eq = 0.0;
    }

    /** One sample through the section. */
    double processForward (double x) noexcept
    {
        const auto y = directGain * x + stateWeight1 * ic1eq + stateWeight2 * ic2eq;
        advance (x);
        return y;
    }

    /** Undoes processForward of a section with the same coefficients: given what that section
        produced, returns what it was fed, to rounding. Its own states then follow the forward
        section's. */
    double processInverse (double y) noexcept
    {
        const auto x = (y - stateWeight1 * ic1eq - stateWeight2 * ic2eq) * inverseDirectGain;
        advance (x);
        return x;
    }

private:
    void deriveSampleForm() noexcept;

    // ic1eq ← 2·(a1·ic1eq + a2·u) − ic1eq and ic2eq ← 2·(ic2eq + a2·ic1eq + a3·u) − ic2eq, with
    // u = x − ic2eq, the integrators' trapezoidal update.
    void advance (double x) noexcept
    {
        const auto u = x - ic2eq;
        const auto nextIc1 = twoA1MinusOne * ic1eq + twoA2 * u;
        const auto nextIc2 = ic2eq + twoA2 * ic1eq + twoA3 * u;
        ic1eq = settled (nextIc1);
        ic2eq = settled (nextIc2);
    }

    // A decaying state is cut to zero below 1e-30, long before it turns denormal and slow. A state
    // that is no longer finite (a NaN or an infinity came in) is cleared too: otherwise one bad
    // sample would silence the section until the owner resets it.
    static double settled (double state) noexcept
    {
        constexpr double floor = 1e-30;
        const auto magnitude = std::abs (state);
        return magnitude >= floor && magnitude <= std::numeric_limits<double>::max() ? state : 0.0;
    }

    // The analogue prototype's prewarped cutoff g = tan (π · f / sampleRate) and damping k, recovered
    // from the integrator coefficients (a1 = 1 / (1 + g·(g + k)), a2 = g·a1) rather than stored, so
    // that a section keeps its size: the processor holds some 3500 of them.
    double warpedCutoff() const noexcept { return a2 / std::max (a1, 1e-30); }
    double damping() const noexcept
    {
        return (a1 < 1e-30 ? 1e30 : 1.0 / a1 - 1.0) / std::max (warpedCutoff(), 1e-30) - warpedCutoff();
    }
};
} // namespace hx
