/*
 * For each AudioParameterBool whose raw value is not exactly 0 or 1, sets the exact value of its
 * state and notifies the host.
 */
#include "ExactStateValues.h"

namespace hx
{
void reportStateValuesExactly (juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (const auto* toggle = dynamic_cast<const juce::AudioParameterBool*> (parameter))
        {
            const auto exact = toggle->get() ? 1.0f : 0.0f;
            if (parameter->getValue() != exact)
                parameter->setValueNotifyingHost (exact);
        }
}
} // namespace hx
