/*
 * A toggle chip bound to one on/off parameter through a ParameterAttachment. The attachment's
 * callback is the only place the drawn state changes. Clicks, Space/Return and the accessibility
 * toggle all go through toggle, which writes the opposite value as a single gesture. Painting
 * combines that state with the station colour and the dark-background flag.
 */
#include "Chip.h"

#include "../look/Bench.h"
#include "AccessibleTitle.h"
#include "ToggleAccessibility.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    juce::Font chipFont()
    {
        return fonts::mono (9.0f, 0.08f, true);
    }
} // namespace

Chip::Chip (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, juce::String chipLabel) :
    label (std::move (chipLabel))
{
    setComponentID (paramId);
    setTitle (accessibleTitle (paramId, label));
    // A missing parameter leaves attachment null, so toggle does nothing and the chip stays off.
    if (auto* parameter = state.getParameter (paramId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                                  [this] (float value)
                                                                  {
                                                                      // Values above 0.5 count as on. sendInitialUpdate
                                                                      // runs this once, so the chip starts out matching
                                                                      // the parameter.
                                                                      on = value > 0.5f;
                                                                      repaint();
                                                                  });
        attachment->sendInitialUpdate();
    }
}

void Chip::setStation (juce::Colour colour)
{
    if (colour == stationColour)
        return;
    stationColour = colour;
    repaint();
}

void Chip::setOnDark (bool dark)
{
    if (dark == onDark)
        return;
    onDark = dark;
    repaint();
}

int Chip::designWidth() const
{
    // The width of the upper-case label in the chip font, rounded up, plus 16 pixels.
    return static_cast<int> (std::ceil (textWidth (label.toUpperCase(), chipFont()))) + 16;
}

void Chip::paint (juce::Graphics& g)
{
    const auto& p = pal();
    auto fill = juce::Colours::transparentBlack;
    auto edge = p.rule;
    auto ink = p.ink;
    // When on, the plate is station colour and the text uses a colour chosen for contrast against
    // it. When off on a dark background, the edge and text are translucent light. Otherwise the
    // plate is transparent with a rule edge and ink text.
    if (on)
    {
        fill = edge = stationColour;
        ink = foregroundOn (stationColour).primary;
    }
    else if (onDark)
    {
        edge = p.light.withAlpha (0.35f);
        ink = p.light.withAlpha (0.75f);
    }
    plate (g, getLocalBounds(), fill, edge);
    text (g, label.toUpperCase(), getLocalBounds(), ink, chipFont(), juce::Justification::centred);
    if (hasKeyboardFocus (false))
        hairline (g, getLocalBounds().reduced (2), ink.withAlpha (0.5f));
}

void Chip::toggle()
{
    // Writes 0 when on and 1 when off. `on` changes only when the attachment reports the new value
    // back.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

void Chip::mouseDown (const juce::MouseEvent&)
{
    toggle();
}

bool Chip::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;
    toggle();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> Chip::createAccessibilityHandler()
{
    return makeToggleAccessibility (
        *this,
        [this] { return on; },
        [this] { toggle(); });
}
} // namespace hx::bench
