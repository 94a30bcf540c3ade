#pragma once

#include "BenchKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx::bench
{
/** A knob bound to one parameter with its caption and its value and unit written under it. Panels
    build every knob through a cell of a given size (80 on the detail plate, 54 on the cards, 52 in the
    emphasis row, 46 in the footer); sizes from 72 up use the large type. A cell whose parameter does
    not exist shows no value and a knob that turns without effect. Message thread only. */
class KnobCell : public juce::Component
{
public:
    KnobCell (juce::AudioProcessorValueTreeState& state,
              const juce::String& paramId,
              const juce::String& label,
              int size);

    static juce::Font labelFontFor (int size);
    static juce::Font valueFontFor (int size);
    /** The cell's height for a knob size: knob, caption and value line. */
    static int heightFor (int size);

    void setStation (juce::Colour colour, bool lit);
    void setOnDark (bool onDark);
    /** Reads the value and unit texts from the parameter again. */
    void readParameter();

    BenchKnob& getKnob() { return knob; }
    const juce::String& getValueText() const { return valueText; }
    const juce::String& getUnitText() const { return unitText; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    static bool isLarge (int size) { return size >= 72; }

    juce::AudioProcessorValueTreeState& state;
    const juce::String paramId, label;
    const int size;
    bool onDark = false;
    BenchKnob knob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    juce::String valueText, unitText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobCell)
};
} // namespace hx::bench
