#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx
{
/** Makes every parameter report exactly the value the state holds for it, right after a state
    restore. The framework restores only the parameters whose value differs from the one held, and
    of its parameter kinds only a switch keeps whatever raw value a host set: after a host's 0.152 and
    a restore of 0 the switch is off (below 0.5) but still reads 0.152, which a host shows and
    automates. Such a switch is set to its own state (0 or 1), notifying the host; every other
    parameter already reports the normalisation of the plain value it holds. Message thread. */
void reportStateValuesExactly (juce::AudioProcessor& processor);
} // namespace hx
