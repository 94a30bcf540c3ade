#pragma once

#include "parameters/ModuleParams.h"

namespace hx
{
/** Depth of the push macro for the raw "push" value: clamp (push, 0, 1) ^ 1.35, so the first half of
    the knob acts gently. */
float pushDepth (float pushRaw);

/** Deepens an engaged station by the push depth: compressors lower their threshold, the upward
    station raises its maximum gain, saturation and clipper drive harder. The limiter and bypassed
    stations are left alone. */
void applyPush (ModuleParams& params, int station, float depth);
} // namespace hx
