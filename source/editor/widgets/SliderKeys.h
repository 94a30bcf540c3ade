#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hx::bench
{
/** Keyboard editing of a focused knob or fader, as one gesture per key press: the arrows move a
    hundredth of the control's travel (a thousandth with Shift), Page Up and Page Down a tenth, Home
    and End go to the ends. The framework's own keys step by the parameter's interval, which on a
    frequency or time control is far too fine to reach anything. False when the key is not one of
    these. */
bool editSliderByKey (juce::Slider& slider, const juce::KeyPress& key);
} // namespace hx::bench
