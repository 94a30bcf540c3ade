/*
 * Builds the screen-reader handler for a custom on/off control: a toggle-button role whose press
 * and toggle actions both call the same toggle function, with the checked state read from isOn
 * each time the state is asked for.
 */
#include "ToggleAccessibility.h"

namespace hx::bench
{
namespace
{
    class ToggleHandler : public juce::AccessibilityHandler
    {
    public:
        ToggleHandler (juce::Component& control, std::function<bool()> isOnFunction, std::function<void()> toggle) :
            juce::AccessibilityHandler (control,
                                        juce::AccessibilityRole::toggleButton,
                                        juce::AccessibilityActions()
                                            .addAction (juce::AccessibilityActionType::press, toggle)
                                            .addAction (juce::AccessibilityActionType::toggle, toggle)),
            isOn (std::move (isOnFunction))
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // Marked checkable even while off, so the control is announced as an unchecked toggle
            // rather than without any state.
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return isOn() ? state.withChecked() : state;
        }

    private:
        // Only isOn is kept here; toggle lives inside the registered actions.
        std::function<bool()> isOn;
    };
} // namespace

std::unique_ptr<juce::AccessibilityHandler> makeToggleAccessibility (juce::Component& control,
                                                                     std::function<bool()> isOn,
                                                                     std::function<void()> toggle)
{
    return std::make_unique<ToggleHandler> (control, std::move (isOn), std::move (toggle));
}
} // namespace hx::bench
