#include "SliderKeys.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
bool editSliderByKey (juce::Slider& slider, const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto fine = key.getModifiers().isShiftDown();
    const auto current = slider.valueToProportionOfLength (slider.getValue());

    double target = current;
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target += fine ? 0.001 : 0.01;
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target -= fine ? 0.001 : 0.01;
    else if (code == juce::KeyPress::pageUpKey)
        target += 0.1;
    else if (code == juce::KeyPress::pageDownKey)
        target -= 0.1;
    else if (code == juce::KeyPress::homeKey)
        target = 0.0;
    else if (code == juce::KeyPress::endKey)
        target = 1.0;
    else
        return false;

    auto value = slider.proportionOfLengthToValue (std::clamp (target, 0.0, 1.0));
    // A step smaller than the parameter's interval would round back to where it was.
    const auto interval = slider.getInterval();
    if (std::abs (value - slider.getValue()) < interval)
        value = slider.getValue() + (target > current ? interval : -interval);
    value = std::clamp (value, slider.getMinimum(), slider.getMaximum());
    // At an end there is nothing to edit, and an empty gesture would still reach the host.
    if (value == slider.getValue())
        return true;

    const juce::Slider::ScopedDragNotification gesture (slider);
    slider.setValue (value, juce::sendNotificationSync);
    return true;
}
} // namespace hx::bench
