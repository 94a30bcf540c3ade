#pragma once

#include "parameters/ModuleParams.h"

namespace hx
{
/** The clipper's transfer curve for a sample already scaled to the ceiling (1 = the ceiling); the
    result stays within ±1, to rounding. Three base curves, a quintic, a cubic and a hard clip, are
    crossfaded by the hardness (0 quintic, 0.5 cubic, 1 hard): Soft never goes harder than the
    cubic, Hard never softer; Asymmetric drives the negative half up to 1.9 times harder (asymmetry
    0..0.9), so it clips lower; Foldback mixes in a triangle fold as the hardness rises; Sine is a
    sine fold, held at its value beyond ±3, that the hardness mixes with the clip curve (up to 40 %).
    Both folds turn loud input back towards zero. Stateless and cheap: a few multiplies, a sine in
    Sine mode. */
double clipShaped (double x, ClipMode mode, double hardness, double asymmetry) noexcept;

/** clipShaped over a run of samples, in place, with the very result of one call per sample: the
    mode's choice is made once for the run and the curve is inlined into the loop. */
void clipShapedRun (double* samples, int numSamples, ClipMode mode, double hardness, double asymmetry) noexcept;
} // namespace hx
