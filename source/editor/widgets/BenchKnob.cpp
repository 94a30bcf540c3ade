/*
 * Paints a rotary slider in an 80-unit design square scaled to the largest centred square of the
 * component: eleven scale ticks, a value arc, a cap filled with the station colour when lit, a
 * pointer and a focus ring. Value and angles share one 270-degree sweep from lower left through
 * top to lower right. setStation repaints only when the colour or the lit state actually changes,
 * and keys are handed to editSliderByKey.
 */
#include "BenchKnob.h"

#include "../look/Bench.h"
#include "SliderKeys.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    constexpr float designSize = 80.0f;
    constexpr float centre = 40.0f;
    constexpr int dragPixels = 170;
} // namespace

BenchKnob::BenchKnob() : TabFocus (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setRotaryParameters (juce::MathConstants<float>::pi * 0.25f, juce::MathConstants<float>::pi * 1.75f, true);
    // 170 pixels of vertical drag move the value across its full range.
    setMouseDragSensitivity (dragPixels);
}

void BenchKnob::setStation (juce::Colour colour, bool isLit)
{
    if (colour == stationColour && isLit == lit)
        return;
    stationColour = colour;
    lit = isLit;
    repaint();
}

void BenchKnob::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto m = static_cast<float> (std::min (getWidth(), getHeight()));
    const auto s = m / designSize;
    // Centres the square: a 100 by 80 knob gives m = 80, s = 1, ox = 10 and oy = 0.
    const auto ox = static_cast<float> (getWidth() - static_cast<int> (m)) / 2.0f;
    const auto oy = static_cast<float> (getHeight() - static_cast<int> (m)) / 2.0f;
    const auto toScreen = juce::AffineTransform::scale (s).translated (ox, oy);
    const auto at = [&] (float x, float y) { return juce::Point<float> (x, y).transformedBy (toScreen); };

    const auto proportion = std::clamp (valueToProportionOfLength (getValue()), 0.0, 1.0);
    // Proportion 0 gives -135 degrees, 0.5 gives 0 (straight up) and 1 gives +135, which rotates
    // the upward-pointing pointer.
    const auto pointerDegrees = static_cast<float> (270.0 * proportion - 135.0);

    // Scale ticks: 0 at lower left, 5 straight up, 10 at lower right; 0, 5 and 10 are major.
    for (int i = 0; i <= 10; ++i)
    {
        const auto major = i % 5 == 0;
        // Steps of 27 degrees cover 270: i = 0 is at -225 degrees, which with y pointing down is
        // lower left, i = 5 is at -90 (up) and i = 10 is at 45 (lower right).
        const auto theta = juce::degreesToRadians (27.0f * static_cast<float> (i) - 225.0f);
        const auto innerRadius = major ? 30.0f : 33.0f;
        const auto direction = juce::Point<float> (std::cos (theta), std::sin (theta));
        g.setColour (p.ink.withAlpha (major ? 0.75f : 0.4f));
        g.drawLine ({ at (centre + direction.x * innerRadius, centre + direction.y * innerRadius),
                      at (centre + direction.x * 38.0f, centre + direction.y * 38.0f) },
                    (major ? 2.0f : 1.0f) * s);
    }

    // The arc is skipped at or below arcThreshold, so a value at the bottom of the range shows no
    // arc.
    if (proportion > arcThreshold)
    {
        juce::Path arc;
        // The arc runs clockwise from -0.75 pi (lower left, matching tick 0) to the pointer's
        // angle.
        arc.addCentredArc (centre,
                           centre,
                           34.0f,
                           34.0f,
                           0.0f,
                           -juce::MathConstants<float>::pi * 0.75f,
                           juce::degreesToRadians (pointerDegrees),
                           true);
        g.setColour (lit ? stationColour : p.muted);
        g.strokePath (arc,
                      juce::PathStrokeType (4.0f * s, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                      toScreen);
    }

    const auto cap = juce::Rectangle<float> (14.0f, 14.0f, 52.0f, 52.0f).transformedBy (toScreen);
    if (lit)
    {
        g.setColour (stationColour);
        g.fillEllipse (cap);
    }
    g.setColour (p.ink);
    // The 1-unit outline is drawn on a 50-unit circle, so the stroke stays inside the 52-unit cap.
    const auto outlined = std::max (52.0f * s - 2.0f * s, 0.0f);
    g.drawEllipse (cap.withSizeKeepingCentre (outlined, outlined), s);

    juce::Path pointer;
    // Drawn upward from the origin, spanning radii 4.68 to 21.84 units, then rotated and moved to
    // the centre so it stays inside the cap's 26-unit radius.
    pointer.addRectangle (-1.5f, -21.84f, 3.0f, 17.16f);
    g.setColour (lit ? foregroundOn (stationColour).primary : p.ink);
    g.fillPath (pointer,
                juce::AffineTransform::rotation (juce::degreesToRadians (pointerDegrees))
                    .translated (centre, centre)
                    .followedBy (toScreen));

    if (hasKeyboardFocus (false))
    {
        // The focus ring is 58 units across, 3 units outside the cap's edge.
        const auto ring = std::max (52.0f * s + 6.0f * s, 0.0f);
        g.setColour (p.ink.withAlpha (0.55f));
        g.drawEllipse (cap.withSizeKeepingCentre (ring, ring), s);
    }
}

bool BenchKnob::keyPressed (const juce::KeyPress& key)
{
    return editSliderByKey (*this, key);
}
} // namespace hx::bench
