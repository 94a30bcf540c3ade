/*
 * Lays out the open station's model names as chips that wrap into rows, paints them, and turns
 * clicks and arrow keys into writes of that station's model parameter. setStation binds a
 * ParameterAttachment whose callback is the only code that assigns selected, so a click or key
 * goes out through choose and the chip moves once the attachment reports the new value. chipBounds
 * is the single layout routine; painting, hit testing, the focus ring and heightFor all call it
 * with the same width, so they agree on where each chip sits.
 */
#include "ModelChips.h"

#include "../look/Bench.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    juce::Font chipFont()
    {
        // Shared by layout and painting, so the measured widths match the drawn text.
        return fonts::mono (9.0f, 0.08f, true);
    }

    // Distance between row tops: a 28-pixel chip plus a 5-pixel gap.
    constexpr int rowPitch = 33;
    constexpr int chipHeight = 28;
    constexpr int chipPadding = 16; // text plus 8 on each side
    constexpr int chipGap = 5;
} // namespace

ModelChips::ModelChips (HalvexAudioProcessor& halvex) : processor (halvex)
{
    // Binds the default station at once, so the chips have an ID, a title and an attachment before
    // anyone calls setStation.
    setStation (station);
}

void ModelChips::setStation (int newStation)
{
    station = newStation;
    // The index is clamped so the lookup always names a real module; the resulting ID is both the
    // component ID and the parameter ID looked up below.
    const auto id =
        juce::String (moduleDescs()[static_cast<size_t> (std::clamp (station, 0, numStations - 1))].prefix) + "_model";
    setComponentID (id);
    setTitle (juce::String (moduleDescs()[static_cast<size_t> (std::clamp (station, 0, numStations - 1))].name) +
              " Model");
    // The old attachment goes first, so the previous station's parameter can no longer move the
    // selection; if the new parameter is missing, the chips stay unbound and choose does nothing.
    attachment.reset();
    if (auto* parameter = processor.apvts.getParameter (id))
    {
        attachment = std::make_unique<juce::ParameterAttachment> (
            *parameter,
            [this] (float value)
            {
                const auto count = static_cast<int> (modelsFor (station).size());
                // Rounds to the nearest model and clamps: with 4 models, 2.6 gives 3 and 7.0 gives
                // 3.
                const auto index = std::clamp (static_cast<int> (std::round (value)), 0, count - 1);
                // An unchanged index returns early, so onChange fires only on a real change.
                if (index == selected)
                    return;
                selected = index;
                repaint();
                if (onChange)
                    onChange();
            });
        attachment->sendInitialUpdate();
    }
    // Needed when the initial update returned early because the new station's index equals the old
    // selected, yet the names differ.
    repaint();
}

juce::Rectangle<int> ModelChips::chipBounds (int index, int availableWidth) const
{
    const auto font = chipFont();
    const auto& models = modelsFor (station);
    int x = 0, row = 0;
    // Each chip follows the last, and wraps when it would overflow; a chip first in its row never
    // wraps. With width 100 and text widths 40 and 50, the first chip is 56 wide, x becomes 61,
    // and 61 + 66 > 100 puts the second at row 33.
    for (int j = 0; j < static_cast<int> (models.size()); ++j)
    {
        const auto width =
            static_cast<int> (std::ceil (textWidth (models[static_cast<size_t> (j)].name.toUpperCase(), font)));
        if (x > 0 && availableWidth < x + width + chipPadding)
        {
            row += rowPitch;
            x = 0;
        }
        if (j == index)
            return { x, row, width + chipPadding, chipHeight };
        x += width + chipPadding + chipGap;
    }
    return {};
}

int ModelChips::heightFor (int availableWidth) const
{
    // Two rows give 33 + 28 = 61; with no models the index is -1, the rectangle is empty and the
    // height is 0.
    return chipBounds (static_cast<int> (modelsFor (station).size()) - 1, availableWidth).getBottom();
}

void ModelChips::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto hue = hueFor (station);
    const auto font = chipFont();
    const auto& models = modelsFor (station);
    for (int i = 0; i < static_cast<int> (models.size()); ++i)
    {
        const auto area = chipBounds (i, getWidth());
        const auto isSelected = i == selected;
        plate (g, area, isSelected ? hue : juce::Colours::transparentBlack, isSelected ? hue : p.rule);
        text (g,
              models[static_cast<size_t> (i)].name.toUpperCase(),
              area,
              isSelected ? foregroundOn (hue).primary : p.ink,
              font,
              juce::Justification::centred);
    }
    // The focus ring is drawn around the selected chip, expanded by 2 pixels.
    if (hasKeyboardFocus (false))
        hairline (g, chipBounds (selected, getWidth()).expanded (2), p.ink.withAlpha (0.5f));
}

void ModelChips::choose (int index)
{
    // The write is one undoable gesture; the chip moves only when the attachment's callback
    // reports it back.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (static_cast<float> (index));
}

void ModelChips::mouseDown (const juce::MouseEvent& event)
{
    for (int i = 0; i < static_cast<int> (modelsFor (station).size()); ++i)
        if (chipBounds (i, getWidth()).contains (event.getPosition()))
        {
            choose (i);
            return;
        }
}

bool ModelChips::keyPressed (const juce::KeyPress& key)
{
    // Any key other than left or right returns false, so it passes on to other handlers.
    const auto step = key == juce::KeyPress::rightKey ? 1 : key == juce::KeyPress::leftKey ? -1 : 0;
    if (step == 0)
        return false;
    const auto count = static_cast<int> (modelsFor (station).size());
    // Clamping holds the ends: right on the last chip sends the same index again.
    choose (std::clamp (selected + step, 0, count - 1));
    return true;
}
} // namespace hx::bench
