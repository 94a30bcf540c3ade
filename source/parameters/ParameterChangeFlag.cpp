/*
 * Registers the flag with the state for each watched ID, and unregisters it on destruction.
 */
#include "ParameterChangeFlag.h"

namespace hx
{
ParameterChangeFlag::ParameterChangeFlag (juce::AudioProcessorValueTreeState& stateToWatch,
                                          const juce::StringArray& idsToWatch) :
    state (stateToWatch),
    ids (idsToWatch)
{
    for (const auto& id : ids)
        state.addParameterListener (id, this);
}

ParameterChangeFlag::~ParameterChangeFlag()
{
    // Removing the listeners stops the state calling back into a destroyed flag.
    for (const auto& id : ids)
        state.removeParameterListener (id, this);
}
} // namespace hx
