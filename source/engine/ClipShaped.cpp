#include "ClipShaped.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hx
{
namespace
{
    // Cubic soft clip x − x³/(3k²): reaches ±1 with zero slope at ±k.
    constexpr double cubicKnee = 1.5;

    // Quintic x − a·x³ + b·x⁵ reaching ±1 at ±k with zero first and second derivative there, which
    // fixes a = 2/(3k²) and b = 1/(5k⁴). The knee 1.875 makes it the gentlest of the three curves.
    constexpr double quinticKnee = 1.875;
    constexpr double quinticA = 2.0 / (3.0 * quinticKnee * quinticKnee);
    constexpr double quinticB = 1.0 / (5.0 * quinticKnee * quinticKnee * quinticKnee * quinticKnee);

    constexpr double maxAsymmetry = 0.9;    // the negative half clips at −1/1.9 at most
    constexpr double foldbackWeight = 0.75; // share of the fold at hardness 1
    constexpr double sineClipWeight = 0.4;  // share of the plain clip curve in Sine mode at hardness 1
    constexpr double sineFoldLimit = 3.0;   // sin(πx/2) is followed to ±3, where it stands at ∓1
    constexpr double foldPeriod = 4.0;      // of the triangle fold

    [[gnu::always_inline]] inline double cubic (double x)
    {
        return std::abs (x) < cubicKnee ? x - x * x * x / (3.0 * cubicKnee * cubicKnee) : std::copysign (1.0, x);
    }

    [[gnu::always_inline]] inline double quintic (double x)
    {
        if (std::abs (x) >= quinticKnee)
            return std::copysign (1.0, x);
        const auto x2 = x * x;
        return x * (1.0 - quinticA * x2 + quinticB * x2 * x2);
    }

    [[gnu::always_inline]] inline double hard (double x)
    {
        return std::clamp (x, -1.0, 1.0);
    }

    /** Hardness 0 is the quintic, 0.5 the cubic, 1 the hard clip, crossfaded in between. */
    [[gnu::always_inline]] inline double blended (double x, double hardness)
    {
        if (hardness <= 0.5)
            return 2.0 * hardness * cubic (x) + (1.0 - 2.0 * hardness) * quintic (x);
        return (2.0 - 2.0 * hardness) * cubic (x) + (2.0 * hardness - 1.0) * hard (x);
    }

    /** The triangle (2/π)·asin(sin(πx/2)), computed exactly: x itself on [−1, 1], folding back at ±1. */
    double triangleFold (double x)
    {
        const auto r = std::remainder (x, foldPeriod); // −2 .. 2
        return r > 1.0 ? 2.0 - r : r < -1.0 ? -2.0 - r : r;
    }
} // namespace

namespace
{
    /** The curve; forced inline, so that a run with its mode fixed at compile time keeps only that
        mode's arithmetic in its loop. */
    [[gnu::always_inline]] inline double shaped (double x, ClipMode mode, double hardness, double asymmetry) noexcept
    {
        const auto t = std::clamp (hardness, 0.0, 1.0);

        switch (mode)
        {
            case ClipMode::Soft:
                return blended (x, std::clamp (hardness, 0.0, 0.5));

            case ClipMode::Hard:
                return blended (x, std::clamp (hardness, 0.5, 1.0));

            case ClipMode::Asymmetric:
            {
                if (x >= 0.0)
                    return blended (x, t);
                // The negative half is driven d times harder and scaled back, so it clips at −1/d.
                const auto d = 1.0 + (asymmetry > 0.0 ? std::min (asymmetry, maxAsymmetry) : 0.0);
                return blended (d * x, t) / d;
            }

            case ClipMode::Foldback:
                return foldbackWeight * t * triangleFold (x) + (1.0 - foldbackWeight * t) * blended (x, t);

            case ClipMode::Sine:
            {
                const auto s = std::abs (x) <= sineFoldLimit ? std::sin (std::numbers::pi / 2.0 * x)
                                                             : (x > 0.0 ? -1.0 : 1.0); // the values at ±3
                return (1.0 - sineClipWeight * t) * s + sineClipWeight * t * blended (x, t);
            }
        }

        return blended (x, t);
    }

    template<ClipMode mode> void shapeRun (double* samples, int numSamples, double hardness, double asymmetry) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = shaped (samples[i], mode, hardness, asymmetry);
    }
} // namespace

double clipShaped (double x, ClipMode mode, double hardness, double asymmetry) noexcept
{
    return shaped (x, mode, hardness, asymmetry);
}

void clipShapedRun (double* samples, int numSamples, ClipMode mode, double hardness, double asymmetry) noexcept
{
    switch (mode)
    {
        case ClipMode::Soft:
            return shapeRun<ClipMode::Soft> (samples, numSamples, hardness, asymmetry);
        case ClipMode::Hard:
            return shapeRun<ClipMode::Hard> (samples, numSamples, hardness, asymmetry);
        case ClipMode::Asymmetric:
            return shapeRun<ClipMode::Asymmetric> (samples, numSamples, hardness, asymmetry);
        case ClipMode::Foldback:
            return shapeRun<ClipMode::Foldback> (samples, numSamples, hardness, asymmetry);
        case ClipMode::Sine:
            return shapeRun<ClipMode::Sine> (samples, numSamples, hardness, asymmetry);
    }
    for (int i = 0; i < numSamples; ++i)
        samples[i] = clipShaped (samples[i], mode, hardness, asymmetry);
}
} // namespace hx
