#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx
{
/** Makes every parameter report exactly the value the state tree holds for it, right after a state
    restore. The framework restores only the parameters whose value differs from the one held, and a
    switch keeps whatever raw value a host set: after a host's 0.152 and a restore of 0 the switch is
    off (below 0.5) but still reads 0.152, which a host shows and automates. Such parameters are set
    to the normalised tree value, notifying the host; the rest are not touched. Message thread. */
void reportStateValuesExactly (juce::AudioProcessorValueTreeState& apvts);
} // namespace hx
