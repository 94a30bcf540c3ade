#pragma once

#include "../widgets/TabFocus.h"
#include "plugin/HalvexAudioProcessor.h"

#include <functional>

namespace hx::bench
{
/** The open station's circuit models as a row of chips (wrapping into further rows), bound to its
    "_model" parameter: the chosen model is filled with the station's hue, a click chooses another as
    one gesture, and a change from the host moves the selection and calls onChange. Left and right
    arrows step the model when focused. Message thread only. */
class ModelChips : public TabFocus<juce::Component>
{
public:
    explicit ModelChips (HalvexAudioProcessor& processor);

    /** Rebinds the chips to another station's "_model" parameter. */
    void setStation (int station);
    int getSelected() const { return selected; }

    /** A chip's rectangle when the chips are laid out in a width; empty past the list. */
    juce::Rectangle<int> chipBounds (int index, int availableWidth) const;
    /** The bottom of the last chip in that width. */
    int heightFor (int availableWidth) const;

    std::function<void()> onChange;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void choose (int index);

    HalvexAudioProcessor& processor;
    int station = 3;
    int selected = 0;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModelChips)
};
} // namespace hx::bench
