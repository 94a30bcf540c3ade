/*
 * Names a control for screen readers by putting the name of the first station whose prefix and an
 * underscore begin the parameter ID before the caption; with no match it returns the caption
 * unchanged.
 */
#include "AccessibleTitle.h"

#include "parameters/ModuleDescs.h"

namespace hx::bench
{
juce::String accessibleTitle (const juce::String& parameterId, const juce::String& label)
{
    for (const auto& station : hx::moduleDescs())
        if (parameterId.startsWith (juce::String (station.prefix) + "_"))
            return juce::String (station.name) + " " + label;
    return label;
}
} // namespace hx::bench
