#pragma once

#include "WavFiles.h"

namespace hx::render
{
/** Four seconds of a drum-like stereo groove (kick, snare, hats, a bass line) at 120 BPM, the same
    on every run: transient-rich material that shows what the stations do to peaks and crest. */
Audio makeDemoSignal (double sampleRate);
} // namespace hx::render
