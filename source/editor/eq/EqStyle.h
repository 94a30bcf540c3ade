#pragma once

#include <juce_graphics/juce_graphics.h>

/** The EQ display's own colours, shared with the band panel that floats over it. */
namespace eqstyle
{
/** Body of nodes and handle, fill of the detail boxes and the band panel, ink on filled nodes. */
inline const juce::Colour kWell { 0xff17160f };
/** The 0 dB line. */
inline const juce::Colour kZeroLn { 0xff6d6752 };
/** Bands that are never restored (High Pass, Low Pass) and the musical bank. */
inline const juce::Colour kNoInv { 0xffab9db4 };
/** The axis label and the legend. */
inline const juce::Colour kDim { 0x99efe9d8 };
/** Under the axis label and the legend, which the spectrum's fill and traces cross: dark enough that
    the dim ink reads at 4.5:1 over the brightest trace, clear enough to leave the spectrum showing. */
inline const juce::Colour kLegendPlate { 0xd917160f };
/** The band panel's delete button. */
inline const juce::Colour kDelete { 0xffd4574f };
} // namespace eqstyle
