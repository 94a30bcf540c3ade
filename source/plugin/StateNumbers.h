#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace hx
{
/** Reads the numbers of a state about to be restored (every parameter's "value", and the preset's
    design peak and the editor's scale on the root) as plain numbers, before the framework reads
    them from their text. The framework's reader overflows an integer on an exponent of ten digits
    or more (undefined behaviour, which the state fuzzer found) and reads "12dB" as 12; a number
    this plug-in could have written is kept as that number, anything else (not a plain finite number,
    or beyond a float) is dropped, so the parameter or property falls back to its default, as a
    preset file's would. Message thread. */
void readStateNumbersPlainly (juce::ValueTree& state);
} // namespace hx
