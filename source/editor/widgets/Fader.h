#pragma once

#include "../look/Palette.h"
#include "TabFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx::bench
{
/** A horizontal percentage fader with its caption and value above the track ("Mix", "Global Mix").
    Drags, the wheel, a double-click (back to the default) and the keys each edit as one gesture.
    Message thread only. */
class Fader : public TabFocus<juce::Slider>
{
public:
    Fader (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::String label);
    ~Fader() override;

    /** The height of caption and track. */
    static int designHeight();

    void setStation (juce::Colour colour, bool lit);

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    struct EdgeToEdge;

    std::unique_ptr<EdgeToEdge> edgeToEdge;
    juce::String label;
    juce::Colour stationColour = defaultStationColour;
    bool lit = true;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};
} // namespace hx::bench
