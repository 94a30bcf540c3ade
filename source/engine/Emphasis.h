#pragma once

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
    // 1 / directGain, rounded once at design time: the inverse multiplies by it rather than divide,
    // a division being the slowest step of its recursion. Its output then differs from a division's
    // by an ulp or two per section, far below anything audible (and pre then restore still gives
    // back the input to rounding error).
    double inverseDirectGain = 1.0;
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

    /** Clears the integrator states; the design stays. */
    void reset() noexcept
    {
        ic1eq = 0.0;
        ic2eq = 0.0;
    }

    /** One sample through the section. */
    double processForward (double x) noexcept
    {
        const auto y = directGain * x + m1 * bandFromStates() + m2 * lowFromStates();
        advance (x);
        return y;
    }

    /** Undoes processForward of a section with the same coefficients: given what that section
        produced, returns what it was fed, to rounding. Its own states then follow the forward
        section's. */
    double processInverse (double y) noexcept
    {
        const auto x = (y - m1 * bandFromStates() - m2 * lowFromStates()) * inverseDirectGain;
        advance (x);
        return x;
    }

private:
    // The band-pass and low-pass outputs without the current input's share (a2·x and a3·x),
    // which directGain carries.
    double bandFromStates() const noexcept { return a1 * ic1eq - a2 * ic2eq; }
    double lowFromStates() const noexcept { return ic2eq + a2 * ic1eq - a3 * ic2eq; }

    void advance (double x) noexcept
    {
        const auto u = x - ic2eq;
        const auto band = a1 * ic1eq + a2 * u;
        const auto low = ic2eq + a2 * ic1eq + a3 * u;
        ic1eq = settled (2.0 * band - ic1eq);
        ic2eq = settled (2.0 * low - ic2eq);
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
};
} // namespace hx
