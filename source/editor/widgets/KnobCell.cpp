/*
 * Combines a BenchKnob with a caption and a value line below it, with all spacing derived from the
 * knob size. A SliderAttachment binds the knob to the parameter. Each knob value change calls
 * readParameter, which takes the parameter's text and label and splits them into a number and a
 * unit, and then repaints. heightFor and paint use the same spacing, so a cell given
 * heightFor(size) fits everything that paint draws.
 */
#include "KnobCell.h"

#include "../look/Bench.h"
#include "AccessibleTitle.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    const juce::String minusSign { juce::CharPointer_UTF8 ("\xe2\x88\x92") };
} // namespace

KnobCell::KnobCell (juce::AudioProcessorValueTreeState& parameters,
                    const juce::String& parameterId,
                    const juce::String& caption,
                    int knobSize) :
    state (parameters),
    paramId (parameterId), label (caption), size (knobSize)
{
    addAndMakeVisible (knob);
    knob.setTitle (accessibleTitle (paramId, label));
    setComponentID (paramId);
    if (auto* parameter = state.getParameter (paramId))
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, paramId, knob);
        knob.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
    // The text is read again on every knob change, so the value line follows the knob as it moves.
    knob.onValueChange = [this]
    {
        readParameter();
        repaint();
    };
    readParameter();
}

juce::Font KnobCell::labelFontFor (int size)
{
    return fonts::mono (isLarge (size) ? 9.0f : 8.0f, 0.1f, true);
}

juce::Font KnobCell::valueFontFor (int size)
{
    return fonts::display (isLarge (size) ? 16.0f : 13.0f, 78.0f);
}

int KnobCell::heightFor (int size)
{
    // Adds the knob square, both font heights rounded up, and the offsets paint uses. Large sizes
    // use 9 pixels above the caption, 7 between the caption and the value, and 2 below the value
    // (18 in total). Small sizes use 7, 7 and 2 (16 in total).
    return size + ceilInt (labelFontFor (size).getHeight()) + ceilInt (valueFontFor (size).getHeight()) +
           (isLarge (size) ? 18 : 16);
}

void KnobCell::setStation (juce::Colour colour, bool lit)
{
    knob.setStation (colour, lit);
}

void KnobCell::setOnDark (bool dark)
{
    if (dark == onDark)
        return;
    onDark = dark;
    repaint();
}

void KnobCell::readParameter()
{
    auto* parameter = state.getParameter (paramId);
    // Without a parameter, both texts keep their previous values, which start out empty.
    if (parameter == nullptr)
        return;

    // The text is asked for at most 16 characters. For a parameter text "-3.5 dB" with label "dB",
    // the unit is cut off to leave "-3.5", the leading hyphen is replaced by minusSign, and
    // unitText becomes "dB".
    auto value = parameter->getText (parameter->getValue(), 16).trim();
    const auto unit = parameter->getLabel().trim();
    // The unit is drawn on its own, in smaller type.
    if (unit.isNotEmpty() && value.endsWith (unit))
        value = value.dropLastCharacters (unit.length()).trim();
    if (value.startsWithChar ('-'))
        value = minusSign + value.substring (1);
    valueText = value;
    unitText = unit;
}

void KnobCell::resized()
{
    // The knob is a size-by-size square at the top of the cell, centred across its width.
    knob.setBounds ((getWidth() - size) / 2, 0, size, size);
}

void KnobCell::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto labelFont = labelFontFor (size);
    const auto valueFont = valueFontFor (size);
    const auto unitFont = fonts::mono (isLarge (size) ? 9.0f : 8.0f, 0.0f, true);
    const auto valueColour = onDark ? p.light : p.ink;
    const auto captionColour = onDark ? p.light.withAlpha (0.62f) : p.muted;

    const auto labelHeight = ceilInt (labelFont.getHeight());
    const auto valueHeight = ceilInt (valueFont.getHeight());
    const auto y1 = size + (isLarge (size) ? 9 : 7);
    text (g,
          label.toUpperCase(),
          { 0, y1, getWidth(), labelHeight + 2 },
          captionColour,
          labelFont,
          juce::Justification::centred);

    const auto y2 = y1 + labelHeight + 7;
    const auto unitWithSpace = " " + unitText;
    const auto valueWidth = textWidth (valueText, valueFont);
    const auto unitWidth = unitText.isNotEmpty() ? textWidth (unitWithSpace, unitFont) : 0.0f;
    // The value and the unit are centred as one run: x0 is half of the width left over after both.
    // The unit gets a leading space and the caption colour, and it takes no width when it is
    // empty.
    const auto x0 = static_cast<int> (std::round ((static_cast<float> (getWidth()) - valueWidth - unitWidth) * 0.5f));
    text (g,
          valueText,
          { x0, y2, ceilInt (valueWidth) + 2, valueHeight + 2 },
          valueColour,
          valueFont,
          juce::Justification::centredLeft);
    if (unitText.isNotEmpty())
        text (g,
              unitWithSpace,
              { x0 + ceilInt (valueWidth), y2, ceilInt (unitWidth) + 2, valueHeight + 2 },
              captionColour,
              unitFont,
              juce::Justification::centredLeft);
}
} // namespace hx::bench
