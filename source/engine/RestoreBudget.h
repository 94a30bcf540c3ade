#pragma once

#include "engine/EmphasisEq.h"

#include <algorithm>
#include <cmath>

namespace hx
{
/** How far the restore sides of emphasis pairs may lift together. A restore side lifts what its pre
    side cut by as much again, and with it whatever the stations between them added in the cut band;
    stacked pairs lift by the sum of their cuts (six pairs of four -30 dB bells: about 310 dB). Cut
    some 96 dB under the rest of the programme, a band no longer changes what any station does: it is
    below every detector's reading and every curve is straight there. A deeper restore adds nothing
    but lift, of the single-precision rounding of the path between the two sides (144 dB under the
    programme) and of everything the stations add, to far above full scale.

    So where the restore sides would together lift any frequency by more than maxRestoreLiftDb, every
    gain of every pair (bands and musical bank, pre and restore sides alike) is scaled down by one
    factor until they lift by that much: each pair keeps its shape and its mirror, only shallower.
    Pairs within the budget are left exactly as designed.

    The lift is measured exactly at every restoring section's turning points (centres, bumps) and on
    a sixth-octave grid between them: under a millisecond for six full pairs, and nothing at all where
    a quick bound (each section's own largest lift, summed) already keeps to the budget. Nothing
    allocates; runs wherever the pairs are designed. */
inline constexpr double maxRestoreLiftDb = 96.0;

/** Each restoring section's own largest lift in dB, summed over the pairs: never below restoreLiftDb. */
double restoreLiftBoundDb (const EmphasisEq* const* pairs, int numPairs) noexcept;

/** The most the restore sides of the pairs (designed at one rate) lift any frequency together, in dB. */
double restoreLiftDb (const EmphasisEq* const* pairs, int numPairs) noexcept;

/** The settings with every gain scaled by factor: the bands' and the musical bank's. */
EqParams withGainsScaled (const EqParams& settings, double factor) noexcept;

/** Keeps pairs just designed as set within maxRestoreLiftDb: where they restore more, calls
    design (factor), which designs every pair afresh from its settings withGainsScaled by factor, with
    a factor found in a few passes, each scaling by the lift's excess (shallower bells are also
    narrower, so the lift falls a little faster than the gains), until the lift is within half a
    decibel of the budget. Returns the factor: 1 where the pairs kept to the budget as designed. */
template<typename Design> double fitRestoreLift (const EmphasisEq* const* pairs, int numPairs, Design&& design)
{
    constexpr int passes = 6;
    constexpr double closeEnoughDb = 0.5;

    auto factor = 1.0;
    if (restoreLiftBoundDb (pairs, numPairs) <= maxRestoreLiftDb)
        return factor;
    for (int pass = 0; pass < passes; ++pass)
    {
        const auto liftDb = restoreLiftDb (pairs, numPairs);
        if (factor == 1.0 ? liftDb <= maxRestoreLiftDb : std::abs (liftDb - maxRestoreLiftDb) <= closeEnoughDb)
            break;
        factor = std::min (factor * maxRestoreLiftDb / liftDb, 1.0);
        design (factor);
    }
    return factor;
}
} // namespace hx
