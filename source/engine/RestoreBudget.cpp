/*
 * Estimates how far the restoring sides of a set of emphasis pairs can lift a signal, in dB.
 * restoreLiftBoundDb adds each section's largest power gain over all frequencies, a cheap ceiling.
 * restoreLiftDb multiplies the sections' power gains at each of a set of frequencies and keeps the
 * highest total. Both return 0 dB or more, and restoreLiftDb reads the first pair's sample rate
 * for every pair.
 */
#include "RestoreBudget.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace hx
{
namespace
{
    // The sections' own frequency range (Emphasis::setParams), swept a sixth of an octave at a time.
    constexpr double lowestHz = 10.0;
    constexpr double highestFraction = 0.45;
    constexpr double gridRatio = 1.122462048309373; // 2^(1/6)

    // Maps a frequency to the pre-warped analogue frequency tan (pi f / fs) at which powerGain is
    // evaluated; at 0.45 of the rate this is tan (0.45 pi), about 6.3.
    double warped (double freqHz, double sampleRate)
    {
        return std::tan (std::numbers::pi * freqHz / sampleRate);
    }

    /** The pairs' restore sides together at the analogue frequency w, in dB. */
    double liftDbAt (const EmphasisEq* const* pairs, int numPairs, double w) noexcept
    {
        auto power = 1.0;
        for (int k = 0; k < numPairs; ++k)
        {
            const auto inverted = pairs[k]->exactMirror;
            pairs[k]->forEachRestoringSection (
                [&] (const Emphasis& section)
                {
                    const auto sectionPower = section.powerGain (w);
                    // A pair marked exactMirror counts each section's reciprocal gain.
                    power *= inverted ? 1.0 / sectionPower : sectionPower;
                });
        }
        // The floor keeps a zero total from reaching log10 (0).
        return 10.0 * std::log10 (std::max (power, std::numeric_limits<double>::min()));
    }
} // namespace

double restoreLiftBoundDb (const EmphasisEq* const* pairs, int numPairs) noexcept
{
    auto boundDb = 0.0;
    for (int k = 0; k < numPairs; ++k)
    {
        const auto inverted = pairs[k]->exactMirror;
        pairs[k]->forEachRestoringSection (
            [&] (const Emphasis& section)
            {
                const auto range = section.powerRange();
                const auto most = inverted ? 1.0 / range.least : range.most;
                // Sections that only cut add nothing here.
                boundDb += std::max (10.0 * std::log10 (most), 0.0);
            });
    }
    return boundDb;
}

double restoreLiftDb (const EmphasisEq* const* pairs, int numPairs) noexcept
{
    if (numPairs <= 0)
        return 0.0;

    auto mostDb = 0.0;
    const auto consider = [&] (double w) { mostDb = std::max (mostDb, liftDbAt (pairs, numPairs, w)); };

    const auto rate = pairs[0]->sampleRate;
    consider (0.0);
    // At 48 kHz the grid steps from 10 Hz by sixth octaves up to 21.6 kHz, 67 points, then the top
    // edge itself.
    for (auto freqHz = lowestHz; freqHz < highestFraction * rate; freqHz *= gridRatio)
        consider (warped (freqHz, rate));
    consider (warped (highestFraction * rate, rate));

    for (int k = 0; k < numPairs; ++k)
    {
        // A pair set as an earlier one turns where that one does.
        if (std::any_of (pairs,
                         pairs + k,
                         [&] (const EmphasisEq* earlier) { return earlier->params == pairs[k]->params; }))
            continue;
        pairs[k]->forEachRestoringSection (
            [&] (const Emphasis& section)
            {
                // Turning points catch peaks that fall between grid points; w of 0 was already
                // considered.
                for (const auto w : section.powerRange().turns)
                    if (w > 0.0)
                        consider (w);
            });
    }
    return mostDb;
}

EqParams withGainsScaled (const EqParams& settings, double factor) noexcept
{
    auto scaled = settings;
    for (auto& band : scaled.bands)
        band.gainDb = static_cast<float> (band.gainDb * factor);
    // The musical gain scales by the same factor as the bands, so 0.5 halves every dB value.
    scaled.musicalGainDb = static_cast<float> (settings.musicalGainDb * factor);
    return scaled;
}
} // namespace hx
