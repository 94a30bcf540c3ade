/*
 * A switch bound to the "bypass" parameter that shows the opposite sense, engaged. It repaints and
 * calls onStateChange when that sense flips. Clicks, Space/Return and the accessibility toggle all
 * call toggle, which writes the bypass value as one gesture. The displayed state changes only when
 * the attachment reports the new value back.
 */
#include "MasterSwitch.h"

#include "../look/Bench.h"
#include "ToggleAccessibility.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    juce::Font captionFont()
    {
        return fonts::mono (10.0f, 0.18f, true);
    }
} // namespace

MasterSwitch::MasterSwitch (juce::AudioProcessorValueTreeState& state)
{
    setComponentID ("bypass");
    setTitle ("Engage");
    if (auto* parameter = state.getParameter ("bypass"))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                                  [this] (float value)
                                                                  {
                                                                      const auto wasEngaged = engaged;
                                                                      // Engaged is the inverse of bypass: a value above
                                                                      // 0.5 means bypassed.
                                                                      engaged = ! (value > 0.5f);
                                                                      repaint();
                                                                      // onStateChange fires only when the state actually
                                                                      // changes. During construction it has not been
                                                                      // assigned yet, so the initial update never reaches
                                                                      // it.
                                                                      if (engaged != wasEngaged && onStateChange)
                                                                          onStateChange();
                                                                  });
        attachment->sendInitialUpdate();
    }
}

juce::String MasterSwitch::label() const
{
    return engaged ? "ENGAGED" : "BYPASSED";
}

int MasterSwitch::designWidth() const
{
    // The label width rounded up, plus 47: 14 pixels before the text and 33 after it for the lamp
    // and its margins. This matches the text area in paint.
    return static_cast<int> (std::ceil (textWidth (label(), captionFont()))) + 47;
}

void MasterSwitch::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto area = getLocalBounds();
    g.setColour (p.ink.withAlpha (engaged ? 1.0f : 0.5f));
    g.fillRect (area);
    text (g,
          label(),
          { area.getX() + 14, area.getY(), area.getWidth() - 47, area.getHeight() },
          p.paper.withAlpha (engaged ? 1.0f : 0.6f),
          captionFont(),
          juce::Justification::centredLeft);
    // The lamp is an 11-pixel square that starts 23 pixels in from the right edge, centred
    // vertically. It uses the lamp colour when engaged and a faint fixed colour when bypassed.
    g.setColour (engaged ? col::lamp : juce::Colour (0xffefe9d8).withAlpha (0.22f));
    g.fillRect (area.getX() + area.getWidth() - 23, area.getY() + area.getHeight() / 2 - 5, 11, 11);
    if (hasKeyboardFocus (false))
        hairline (g, area.reduced (2), p.paper.withAlpha (0.6f)); // inside: the plate itself is ink
}

void MasterSwitch::toggle()
{
    // When engaged it writes 1 (bypass on); when bypassed it writes 0.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (engaged ? 1.0f : 0.0f);
}

void MasterSwitch::mouseDown (const juce::MouseEvent&)
{
    toggle();
}

bool MasterSwitch::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;
    toggle();
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> MasterSwitch::createAccessibilityHandler()
{
    return makeToggleAccessibility (
        *this,
        [this] { return engaged; },
        [this] { toggle(); });
}
} // namespace hx::bench
