#include "StateNumbers.h"

#include "parameters/PlainNumber.h"

#include <limits>

namespace hx
{
namespace
{
    /** The property as a number when it is a plain one within a float's range, else removed. */
    void readPlainly (juce::ValueTree& tree, const juce::Identifier& property)
    {
        if (! tree.hasProperty (property))
            return;

        double value = 0.0;
        if (parsePlainNumber (tree[property].toString(), value) &&
            std::abs (value) <= static_cast<double> (std::numeric_limits<float>::max()))
            tree.setProperty (property, value, nullptr);
        else
            tree.removeProperty (property, nullptr);
    }
} // namespace

void readStateNumbersPlainly (juce::ValueTree& state)
{
    // The root properties read as numbers: the preset manager's design peak, the editor's scale.
    for (const auto* property : { "designPeakDb", "editorScale" })
        readPlainly (state, property);

    for (auto child : state)
        readPlainly (child, "value");
}
} // namespace hx
