/*
 * A horizontal slider, bound to a parameter by a SliderAttachment, that paints its own caption,
 * rounded value and bar instead of the look-and-feel's slider. A private look-and-feel makes the
 * whole component the mouse track. A double-click resets it to the parameter's default, every
 * value change repaints it, and keys go through the shared slider-key handler.
 */
#include "Fader.h"

#include "../look/Bench.h"
#include "AccessibleTitle.h"
#include "SliderKeys.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    juce::Font captionFont()
    {
        return fonts::mono (8.0f, 0.12f, true);
    }
} // namespace

/** The framework's look keeps a thumb's radius clear at each end of a linear slider's mouse travel;
    the fader has no thumb and draws its track edge to edge, so the mouse maps over the whole width. */
struct Fader::EdgeToEdge : juce::LookAndFeel_V4
{
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override
    {
        // The slider area is the whole of the bounds, and the text-box rectangle is empty.
        return { slider.getLocalBounds(), {} };
    }
};

Fader::Fader (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::String faderLabel) :
    TabFocus (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), edgeToEdge (std::make_unique<EdgeToEdge>()),
    label (std::move (faderLabel))
{
    setLookAndFeel (edgeToEdge.get());
    setComponentID (paramId);
    setTitle (accessibleTitle (paramId, label));
    if (auto* parameter = state.getParameter (paramId))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramId, *this);
        // The default value comes normalised, so it is converted to the slider's range before use.
        setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
    onValueChange = [this] { repaint(); };
}

Fader::~Fader()
{
    // Detaches the look-and-feel here, in the destructor body, before the edgeToEdge member that
    // the slider points to is destroyed.
    setLookAndFeel (nullptr);
}

int Fader::designHeight()
{
    // Matches paint: a caption row (the font height rounded up, plus 2), then a 4-pixel gap and a
    // 7-pixel track.
    return static_cast<int> (std::ceil (captionFont().getHeight())) + 13;
}

void Fader::setStation (juce::Colour colour, bool isLit)
{
    if (colour == stationColour && isLit == lit)
        return;
    stationColour = colour;
    lit = isLit;
    repaint();
}

void Fader::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto x = 0, y = 0, w = getWidth(), h = getHeight();
    const auto labelHeight = std::min (h, static_cast<int> (std::ceil (captionFont().getHeight())) + 2);
    const juce::Rectangle<int> labelRow { x, y, w, labelHeight };
    text (g, label.toUpperCase(), labelRow, p.muted, captionFont(), juce::Justification::centredLeft);
    text (g,
          juce::String (juce::roundToInt (getValue())) + " %",
          labelRow,
          p.ink,
          fonts::mono (8.0f, 0.0f, true),
          juce::Justification::centredRight);

    // When the component is shorter than the design height, the gap and the track shrink, so
    // neither is taller than the space left.
    const auto below = h - labelHeight;
    const auto gap = std::min (below, 4);
    const auto trackHeight = std::min (below - gap, 7);
    const juce::Rectangle<int> track { x, y + labelHeight + gap, w, trackHeight };
    g.setColour (p.wash);
    g.fillRect (track);
    const auto proportion = std::clamp (valueToProportionOfLength (getValue()), 0.0, 1.0);
    g.setColour (lit ? stationColour : p.muted);
    // The bar's width is the value's proportion of the slider's length times the width, rounded.
    // At width 200 and proportion 0.375 the bar is 75 pixels.
    g.fillRect (track.withWidth (std::max (static_cast<int> (std::round (w * proportion)), 0)));
    hairline (g, track, p.rule);

    if (hasKeyboardFocus (false))
        hairline (g, track.expanded (2), p.ink.withAlpha (0.5f));
}

bool Fader::keyPressed (const juce::KeyPress& key)
{
    // Returns whether the shared key handler used the key.
    return editSliderByKey (*this, key);
}
} // namespace hx::bench
