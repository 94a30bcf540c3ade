/*
 * Lays each station out as a card side by side. A card holds a power rocker, the station's knobs,
 * a mix fader and an emphasis chip, all bound to the processor's parameter tree through the
 * station's prefix, and the view paints each card's head, status line and model selector itself.
 * refresh() pushes hue and on-state into the child controls. It repaints only what changed since
 * the last shown model, power state and crest tenth. A click on a selector arrow steps the model
 * parameter as one host gesture, and any other click inside a card opens that station and calls
 * onOpen.
 */
#include "AllSixView.h"

#include "../look/Bench.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
namespace
{
    constexpr int cardGap = 13;
    constexpr int cardKnobSize = 54;
    constexpr int cardKnobWidth = 72;
    constexpr int selectorHeight = 34;
    constexpr int arrowWidth = 26;

    juce::String prefixOf (int station)
    {
        // Indexes moduleDescs() without a check, so the station must be a valid index into it.
        return moduleDescs()[static_cast<size_t> (station)].prefix;
    }

    int knobCount (int station)
    {
        return static_cast<int> (knobsFor (station).size());
    }

    int knobsPerRow (int knobs)
    {
        // Fewer than 4 knobs go two to a row; otherwise a third of the count, rounded up and
        // capped at 4. So 4 or 5 knobs give 2 per row, 8 give 3 and 10 give 4.
        return knobs < 4 ? 2 : std::min ((knobs + 2) / 3, 4);
    }

    int numberHeight()
    {
        // The station number's font height serves as the head height in layout, painting and
        // hit-testing.
        return ceilInt (fonts::display (31.0f, 66.0f).getHeight());
    }

    int faderRowHeight()
    {
        // At least 28 so that the 28-high emphasis chip, bottom-aligned with the fader, fits the
        // row.
        return std::max (Fader::designHeight(), 28);
    }
} // namespace

AllSixView::AllSixView (HalvexAudioProcessor& halvex) : processor (halvex)
{
    for (int station = 0; station < numStations; ++station)
    {
        auto& card = cards[static_cast<size_t> (station)];
        card.station = station;
        const auto prefix = prefixOf (station);
        for (const auto& knob : knobsFor (station))
        {
            card.knobCells.push_back (
                std::make_unique<KnobCell> (processor.apvts, prefix + knob.suffix, knob.label, cardKnobSize));
            addAndMakeVisible (*card.knobCells.back());
        }
        card.power = std::make_unique<Rocker> (processor.apvts, prefix + "_bypass", true);
        addAndMakeVisible (*card.power);
        card.mix = std::make_unique<Fader> (processor.apvts, prefix + "_mix", "Mix");
        addAndMakeVisible (*card.mix);
        card.emphasis = std::make_unique<Chip> (processor.apvts, prefix + "_emph_on", "EQ");
        addAndMakeVisible (*card.emphasis);

        // Tab finishes one card before the next: power, knobs, mix, emphasis.
        auto focusOrder = station * 100 + 1;
        // Orders start at station × 100 + 1. Station 2, with ten knobs, gets 201 for the rocker,
        // 202 to 211 for the knobs, 212 for the mix and 213 for the emphasis chip.
        card.power->setExplicitFocusOrder (focusOrder++);
        for (auto& cell : card.knobCells)
            cell->setExplicitFocusOrder (focusOrder++);
        card.mix->setExplicitFocusOrder (focusOrder++);
        card.emphasis->setExplicitFocusOrder (focusOrder);
    }
    // Colours the children and records the first shown model, power state and crest.
    refresh();
}

int AllSixView::cardKnobRows()
{
    // The card with the most rows sets the height of every card. With the shown tables, 8 knobs at
    // 3 per row, 10 at 4 and 5 at 2 each need 3 rows.
    int rows = 1;
    for (int station = 0; station < numStations; ++station)
    {
        const auto perRow = knobsPerRow (knobCount (station));
        rows = std::max (rows, (knobCount (station) + perRow - 1) / perRow);
    }
    return rows;
}

int AllSixView::cardHeight()
{
    // Head, fader row, knob rows (each a cell height plus a 13-unit gap) and 94 units of fixed
    // spacing; every card shares this height.
    return numberHeight() + faderRowHeight() + cardKnobRows() * (KnobCell::heightFor (cardKnobSize) + 13) + 94;
}

int AllSixView::designWidth()
{
    int widest = 1;
    for (int station = 0; station < numStations; ++station)
        widest = std::max (widest, knobsPerRow (knobCount (station)));
    // The widest row decides the width: 4 knobs per row gives 474 × 4 + 251 = 2147.
    return 474 * widest + 251;
}

juce::Rectangle<int> AllSixView::cardBounds (int index) const
{
    // The gaps are taken off first, and integer division leaves any remainder unused at the right
    // edge.
    const auto cardWidth = (getWidth() - 5 * cardGap) / numStations;
    return { index * (cardWidth + cardGap), 0, cardWidth, cardHeight() };
}

bool AllSixView::isOn (int station) const
{
    const auto* bypass = processor.apvts.getRawParameterValue (prefixOf (station) + "_bypass");
    // A missing parameter reads as off; a stored bypass value above 0.5 means bypassed.
    return bypass != nullptr && bypass->load() <= 0.5f;
}

int AllSixView::currentModel (int station) const
{
    const auto* model = processor.apvts.getRawParameterValue (prefixOf (station) + "_model");
    if (model == nullptr)
        return 0;
    // The raw value is the choice index. It is truncated and clamped into the model list, so paint
    // can index the list directly.
    return std::clamp (static_cast<int> (model->load()), 0, static_cast<int> (modelsFor (station).size()) - 1);
}

void AllSixView::setOpen (int station)
{
    if (station == openStation)
        return;
    openStation = station;
    repaint();
}

void AllSixView::refresh()
{
    for (auto& card : cards)
    {
        const auto hue = hueFor (card.station);
        const auto on = isOn (card.station);
        for (auto& cell : card.knobCells)
            cell->setStation (hue, on);
        card.mix->setStation (hue, on);
        card.power->setStation (hue, false);
        card.emphasis->setStation (hue);
        const auto model = currentModel (card.station);
        // A model change repaints the whole view, not just this card.
        if (model != card.modelShown)
        {
            card.modelShown = model;
            repaint();
        }

        // A power change recolours the whole card; a new crest tenth rewrites only its status line.
        if (on != card.onShown)
        {
            card.onShown = on;
            repaint (cardBounds (card.station));
        }
        const auto crestDb =
            processor.stationCrestBackDb[static_cast<size_t> (card.station)].load (std::memory_order_relaxed);
        // Compared in tenths because the status shows one decimal: 3.04 against 3.06 gives 30
        // against 31 and repaints, while 3.01 against 3.04 gives 30 twice and does not.
        if (juce::roundToInt (crestDb * 10.0f) != juce::roundToInt (card.crestShownDb * 10.0f))
        {
            card.crestShownDb = crestDb;
            repaint (headBounds (card.station));
        }
    }
}

juce::Rectangle<int> AllSixView::headBounds (int station) const
{
    // The number's height plus 29 covers the title and status line and ends where the selector row
    // starts.
    return cardBounds (station).withHeight (numberHeight() + 29);
}

juce::String AllSixView::statusText (int station) const
{
    if (! isOn (station))
        return "BYPASSED";
    // Uses the crest recorded by refresh(), not a fresh read, so the text matches the value that
    // triggered the repaint.
    return "+" + juce::String (cards[static_cast<size_t> (station)].crestShownDb, 1) + " dB CREST";
}

void AllSixView::stepModel (int station, int direction)
{
    auto* parameter = processor.apvts.getParameter (prefixOf (station) + "_model");
    if (parameter == nullptr)
        return;
    const auto count = static_cast<int> (modelsFor (station).size());
    // Adding count before the modulo keeps a backward step from model 0 non-negative: with 5
    // models, (0 − 1 + 5) % 5 = 4, the last.
    const auto next = (currentModel (station) + direction + count) % count;
    // The choice index is converted to 0..1, and the single change is bracketed so the host
    // records it as one gesture.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (next)));
    parameter->endChangeGesture();
    // refresh() then compares the parameter's value with the shown model and repaints on a
    // difference.
    refresh();
}

void AllSixView::resized()
{
    const auto dH = numberHeight();
    const auto kh = KnobCell::heightFor (cardKnobSize);
    const auto rows = cardKnobRows();
    for (auto& card : cards)
    {
        const auto area = cardBounds (card.station);
        const auto cx = area.getX(), cw = area.getWidth();
        card.power->setBounds (cx + cw - 55, (dH - 19) / 2 + 14, 40, 21);

        const auto n = static_cast<int> (card.knobCells.size());
        if (n > 0)
        {
            const auto perRow = knobsPerRow (n);
            const auto available = cw - 30;
            // The gap spreads the free width between cells but is held to 4..26, and the divisor
            // stays at least 1. With a card 300 wide, 270 is available; three 72-wide cells leave
            // 54, giving a gap of 27 clamped to 26.
            const auto gap = std::clamp ((available - cardKnobWidth * perRow) / std::max (perRow - 1, 1), 4, 26);
            // The margin centres the row and is held at zero when the cells overflow. The example
            // above gives (270 − 268) / 2 = 1.
            const auto margin = std::max ((available - ((perRow - 1) * gap + cardKnobWidth * perRow)) / 2, 0);
            for (int i = 0; i < n; ++i)
                card.knobCells[static_cast<size_t> (i)]->setBounds (cx + 15 + margin +
                                                                        (i % perRow) * (cardKnobWidth + gap),
                                                                    dH + 77 + (i / perRow) * (kh + 13),
                                                                    cardKnobWidth,
                                                                    kh);
        }

        // Starts below the tallest card's knob rows, not this card's, so the mix faders line up
        // across cards.
        const auto faderY = rows * (kh + 13) + dH + 77;
        const auto chipWidth = card.emphasis->designWidth();
        card.mix->setBounds (cx + 15, faderY, cw - chipWidth - 40, Fader::designHeight());
        // The 28-high chip is bottom-aligned with the fader, at the card's right inner edge.
        card.emphasis->setBounds (cx + cw - chipWidth - 15, faderY + Fader::designHeight() - 28, chipWidth, 28);
    }
}

void AllSixView::paint (juce::Graphics& g)
{
    for (const auto& card : cards)
        paintCard (g, card);
}

void AllSixView::paintCard (juce::Graphics& g, const Card& card) const
{
    const auto& p = pal();
    const auto s = card.station;
    const auto hue = hueFor (s);
    const auto fg = foregroundOn (hue);
    const auto on = isOn (s);
    const auto area = cardBounds (s);
    const auto cx = area.getX(), cw = area.getWidth();
    const auto dH = numberHeight();
    const auto left = juce::Justification::centredLeft;

    // An open station is outlined in its hue. The 7-unit bar across the top shows the hue only
    // while the station is on.
    plate (g, area, p.plate, s == openStation ? hue : p.rule);
    g.setColour (on ? hue : p.rule);
    g.fillRect (cx, 0, cw, 7);

    const auto numberFont = fonts::display (31.0f, 66.0f);
    // Index 0 shows as "01".
    const auto number = juce::String (s + 1).paddedLeft ('0', 2);
    const auto numberWidth = ceilInt (textWidth (number, numberFont));
    const auto headColour = on ? p.ink : p.muted;
    text (g, number, { cx + 15, 14, numberWidth + 2, dH + 2 }, headColour, numberFont, left);

    const auto titleFont = fonts::sans (13.0f, true);
    const auto h13 = ceilInt (titleFont.getHeight());
    const auto titleX = cx + numberWidth + 28;
    // The title ends 54 units before the card's right edge, where the rocker sits.
    const auto titleWidth = cw - numberWidth - 82;
    text (g, stationInfo (s).title, { titleX, 14, titleWidth, h13 + 2 }, headColour, titleFont, left);

    const auto statusFont = fonts::mono (8.0f, 0.12f, false);
    text (g,
          statusText (s),
          { titleX, h13 + 20, titleWidth, ceilInt (statusFont.getHeight()) + 2 },
          p.muted,
          statusFont,
          left);

    // The model selector: arrows at both ends, the model in the middle.
    const auto y0 = dH + 29;
    hairline (g, { cx + 15, y0, cw - 30, selectorHeight }, p.rule);
    const auto arrowFont = fonts::mono (12.0f, 0.0f, true);
    text (g,
          juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xb9")),
          { cx + 15, y0, arrowWidth, selectorHeight },
          p.muted,
          arrowFont,
          juce::Justification::centred);
    text (g,
          juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xba")),
          { cx + cw - 41, y0, arrowWidth, selectorHeight },
          p.muted,
          arrowFont,
          juce::Justification::centred);
    g.setColour (p.rule);
    g.fillRect (cx + 41, y0, 1, selectorHeight);
    g.fillRect (cx + cw - 41, y0, 1, selectorHeight);
    // Spans the space between the two dividers; a card narrower than 84 gets zero width instead of
    // a negative one.
    const juce::Rectangle<int> middle { cx + 42, y0, std::max (cw, 84) - 84, selectorHeight };
    if (on)
    {
        g.setColour (hue);
        g.fillRect (middle);
    }
    // modelShown was clamped by currentModel(), so indexing the list needs no check here.
    const auto& model = modelsFor (s)[static_cast<size_t> (card.modelShown)];
    const auto nameFont = fonts::mono (9.0f, 0.13f, true);
    const auto circuitFont = fonts::mono (7.5f, 0.1f, false);
    const auto h9 = ceilInt (nameFont.getHeight());
    text (g,
          model.name.toUpperCase(),
          { middle.getX(), dH + 35, middle.getWidth(), h9 + 1 },
          on ? fg.primary : p.muted,
          nameFont,
          juce::Justification::centred);
    text (g,
          model.circuit,
          { middle.getX(), dH + 38 + h9, middle.getWidth(), ceilInt (circuitFont.getHeight()) + 1 },
          on ? fg.primary : p.muted, // a fainter ink on the hue would read below 4.5:1
          circuitFont,
          juce::Justification::centred);
}

void AllSixView::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    for (const auto& card : cards)
    {
        const auto area = cardBounds (card.station);
        if (! area.contains (position))
            continue;
        const auto dH = numberHeight();
        // Matches paint: the selector row is 34 high and starts at dH + 29.
        const auto inSelectorRow = position.y >= dH + 29 && position.y < dH + 63;
        const auto cx = area.getX(), cw = area.getWidth();
        // Each arrow's hit box is 27 wide, from the card's inner edge to its divider.
        if (inSelectorRow && position.x >= cx + 15 && position.x < cx + 42)
            stepModel (card.station, -1);
        else if (inSelectorRow && position.x >= cx + cw - 42 && position.x < cx + cw - 15)
            stepModel (card.station, +1);
        else
        {
            setOpen (card.station);
            if (onOpen)
                onOpen (card.station);
        }
        // A point lies in at most one card, so the search stops; clicks in the gaps between cards
        // do nothing.
        return;
    }
}
} // namespace hx::bench
