#pragma once

#include "TabFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace hx::bench
{
/** The global "ENGAGED" / "BYPASSED" switch on the "bypass" parameter: an ink plate with a lamp that
    glows while the plug-in is engaged. A click (or Space/Return when focused) flips it as one
    gesture. Message thread only. */
class MasterSwitch : public TabFocus<juce::Component>
{
public:
    explicit MasterSwitch (juce::AudioProcessorValueTreeState& state);

    bool isEngaged() const { return engaged; }
    /** The width its label needs: wider when it reads "BYPASSED". */
    int designWidth() const;

    /** Called after the switch flipped: its label, and so its design width, changed. */
    std::function<void()> onStateChange;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String label() const;
    void toggle();

    bool engaged = true;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterSwitch)
};
} // namespace hx::bench
