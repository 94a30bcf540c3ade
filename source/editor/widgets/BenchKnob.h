#pragma once

#include "../look/Palette.h"
#include "TabFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hx::bench
{
/** The bench's rotary knob: ticks, a value arc and a cap in the station colour when lit, inks only
    when not. All geometry is drawn in an 80 x 80 design square scaled to the component. Vertical
    drags turn it (170 pixels for the whole travel); drags, the wheel, a double-click and the keys
    (SliderKeys) each edit as one gesture. Message thread only. */
class BenchKnob : public TabFocus<juce::Slider>
{
public:
    BenchKnob();

    void setStation (juce::Colour colour, bool lit);
    juce::Colour getStationColour() const { return stationColour; }
    bool isLit() const { return lit; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    /** The value arc is drawn only above this proportion of the travel. */
    static constexpr double arcThreshold = 0.005;

private:
    juce::Colour stationColour = defaultStationColour;
    bool lit = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchKnob)
};
} // namespace hx::bench
