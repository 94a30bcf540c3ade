#pragma once

#include "../look/Palette.h"
#include "TabFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx::bench
{
/** A small labelled toggle on an on/off parameter ("Auto Stage", "EQ", "Delta"): filled with the
    station colour when on. A click (or Space/Return when focused) flips it as one gesture; a chip
    whose parameter does not exist stays inert. Message thread only. */
class Chip : public TabFocus<juce::Component>
{
public:
    Chip (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::String label);

    void setStation (juce::Colour colour);
    void setOnDark (bool onDark);
    bool isOn() const { return on; }
    /** The width its upper-case label needs. */
    int designWidth() const;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void toggle();

    juce::String label;
    bool on = false, onDark = false;
    juce::Colour stationColour = defaultStationColour;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Chip)
};
} // namespace hx::bench
