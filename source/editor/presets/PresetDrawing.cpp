/*
 * Draws the parts the preset overlays share straight onto a Graphics: a translucent wash over an
 * area, a bordered card whose title band is cut off and handed back as the body, and plate-backed
 * buttons in accent, plain or disabled form. Nothing is kept between calls, and each call reads
 * pal() afresh, so the pieces follow whatever palette is in force when they are painted.
 */
#include "PresetDrawing.h"

#include "../look/Bench.h"

namespace hx::bench::preset_ui
{
namespace
{
    constexpr int cardTitleHeight = 46;
}

void drawScrim (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (pal().well.withAlpha (0.8f));
    g.fillRect (area);
}

juce::Rectangle<int> drawCard (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    const auto& p = pal();
    g.setColour (p.paper);
    g.fillRect (area);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRect (area, 1);

    auto body = area;
    // The title band is capped at the card's height, so a card shorter than 46 pixels yields an
    // empty body rather than a negative one.
    const auto header = body.removeFromTop (std::min (cardTitleHeight, area.getHeight()));
    // The title sits 20 pixels in from the left and stops 64 short of the right; its width is
    // floored at zero for narrow cards.
    text (g,
          title,
          { header.getX() + 20, header.getY(), std::max (header.getWidth() - 84, 0), header.getHeight() },
          p.ink,
          fonts::mono (11.0f, 0.22f, true),
          juce::Justification::centredLeft);
    g.setColour (p.rule);
    g.fillRect (header.getX() + 20, header.getBottom() - 1, std::max (header.getWidth() - 40, 0), 1);
    return body;
}

void drawButton (juce::Graphics& g,
                 juce::Rectangle<int> area,
                 const juce::String& label,
                 bool enabled,
                 bool hovered,
                 bool accent)
{
    const auto& p = pal();
    const auto font = fonts::mono (9.0f, 0.14f, true);
    if (accent)
    {
        plate (g, area, col::mark, p.rule);
        text (g, label, area, foregroundOn (col::mark).primary, font, juce::Justification::centred);
        return;
    }
    // A disabled button adds no wash of its own: on the bar's wash a second one would leave its
    // muted label below 4.5:1.
    plate (g, area, ! enabled ? juce::Colours::transparentBlack : hovered ? p.tile : p.plate, p.rule);
    text (g, label, area, enabled ? p.ink : p.muted, font, juce::Justification::centred);
}

void drawPlainButton (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& label, bool hovered)
{
    drawButton (g, area, label, true, hovered, false);
}
} // namespace hx::bench::preset_ui
