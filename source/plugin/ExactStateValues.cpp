#include "ExactStateValues.h"

namespace hx
{
void reportStateValuesExactly (juce::AudioProcessorValueTreeState& apvts)
{
    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // The tree's value, which the framework mirrors in the parameter's raw plain value.
        const auto* plain = apvts.getRawParameterValue (ranged->paramID);
        if (plain == nullptr)
            continue;

        const auto exact = ranged->convertTo0to1 (plain->load());
        if (ranged->getValue() != exact)
            ranged->setValueNotifyingHost (exact);
    }
}
} // namespace hx
