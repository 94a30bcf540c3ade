/*
 * A button bound to an on/off parameter that draws a sliding thumb, and can show the parameter's
 * opposite sense. The attachment callback sets the shown state, mirrors it into the button's
 * toggle state for accessibility, and starts a 60 Hz timer. Each tick steps thumbStep by one
 * toward its end, and paintButton places the thumb from thumbPosition. Clicks and Space/Return
 * both go through clicked, which writes the flipped value as one gesture.
 */
#include "Rocker.h"

#include "../look/Bench.h"
#include "AccessibleTitle.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    constexpr int slideHz = 60;
} // namespace

Rocker::Rocker (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, bool invertedDisplay) :
    TabFocus (paramId), inverted (invertedDisplay)
{
    setComponentID (paramId);
    setTitle (accessibleTitle (paramId, inverted ? "Power" : "Bypass"));
    setToggleable (true); // announced as a toggle; the shown state follows the parameter, not the clicks
    setClickingTogglesState (false);
    if (auto* parameter = state.getParameter (paramId))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                                  [this] (float value)
                                                                  {
                                                                      // inverted flips the display: when it is set, a
                                                                      // parameter value of 1 shows off and 0 shows on.
                                                                      on = (value > 0.5f) != inverted;
                                                                      setToggleState (on, juce::dontSendNotification);
                                                                      // A change in the middle of a slide keeps the
                                                                      // running timer, and timerCallback simply heads
                                                                      // toward the new end.
                                                                      if (! isTimerRunning())
                                                                          startTimerHz (slideHz);
                                                                      repaint();
                                                                  });
        attachment->sendInitialUpdate();
    }
    // The initial update started the timer. Stopping it and setting thumbStep directly puts the
    // thumb at its resting end without animating.
    stopTimer(); // no slide at construction
    thumbStep = on ? throwTicks : 0;
}

void Rocker::setStation (juce::Colour colour, bool hue)
{
    if (colour == stationColour && hue == onHue)
        return;
    stationColour = colour;
    onHue = hue;
    repaint();
}

void Rocker::clicked()
{
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (on == inverted ? 1.0f : 0.0f);
}

bool Rocker::keyPressed (const juce::KeyPress& key)
{
    // The framework's button takes Return alone, and clicks later from the message queue; the
    // bench's other switches flip on Space or Return at once.
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;
    clicked();
    return true;
}

void Rocker::timerCallback()
{
    const auto target = on ? throwTicks : 0;
    // Moves one step per tick, so a full throw takes throwTicks ticks at 60 Hz. The timer stops
    // once the target is reached.
    if (thumbStep != target)
        thumbStep += target > thumbStep ? 1 : -1;
    if (thumbStep == target)
        stopTimer();
    repaint();
}

void Rocker::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& p = pal();
    const auto fg = foregroundOn (stationColour);
    const auto bounds = getLocalBounds();

    auto fill = juce::Colours::transparentBlack;
    auto edge = p.rule;
    auto thumb = p.ink;
    // There are three looks. On in hue mode, the plate and edge use the contrast colours and the
    // thumb is station colour. On without hue mode, the plate is filled with station colour. Off,
    // a wash is drawn with a faint thumb.
    if (on && onHue)
    {
        fill = fg.primary;
        edge = fg.secondary;
        thumb = stationColour;
    }
    else if (on)
    {
        fill = stationColour;
        thumb = fg.isDark ? p.ink : juce::Colour (0xffefe9d8);
    }
    else
    {
        g.setColour (p.wash);
        g.fillRect (bounds);
        edge = onHue ? fg.secondary : p.rule;
    }
    plate (g, bounds, fill, edge);

    const auto innerWidth = std::max (getWidth() - 4, 0);
    const auto innerHeight = std::max (getHeight() - 4, 0);
    // The thumb's width is 16/15 of the inner height, so an inner height of 15 gives a 16-pixel
    // thumb. The travel is whatever inner width remains.
    const auto thumbWidth = (16 * innerHeight) / 15;
    const auto travel = std::max (innerWidth - thumbWidth, 0);
    const auto thumbX =
        bounds.getX() + static_cast<int> (std::round (static_cast<float> (travel) * thumbPosition())) + 2;
    g.setColour (thumb.withAlpha (on ? 1.0f : 0.4f));
    g.fillRect (thumbX, bounds.getY() + 2, thumbWidth, innerHeight);

    // highlighted means the mouse is over the button; it and keyboard focus share one outline.
    if (highlighted || hasKeyboardFocus (false))
        hairline (g, bounds, (onHue ? fg.primary : p.ink).withAlpha (0.5f));
}
} // namespace hx::bench
