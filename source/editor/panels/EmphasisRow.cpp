/*
 * Builds and lays out the emphasis controls of one station on a single line: engage chip, route
 * and scope strips, the mirror knob, the musical chip with its four knobs, and four band chips
 * pushed to the right edge. A help line is painted above them. Each control binds to the station's
 * prefix plus a suffix. A station change destroys and rebuilds every control before laying them
 * out again.
 */
#include "EmphasisRow.h"

#include "../look/Bench.h"
#include "FooterBar.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    // Knobs here are smaller than on the detail plate; controlHeight is shared by the chips and
    // the strips.
    constexpr int knobSize = 52;
    constexpr int controlHeight = 28;

    juce::Font helpFont()
    {
        return fonts::mono (8.0f, 0.2f, true);
    }

    int helpHeight()
    {
        return ceilInt (helpFont().getHeight());
    }

    // Separator placed between the parts of the help text.
    const juce::String dot { juce::CharPointer_UTF8 ("\xc2\xb7") };
} // namespace

EmphasisRow::EmphasisRow (HalvexAudioProcessor& halvex) : processor (halvex)
{
    rebuild();
}

int EmphasisRow::designHeight()
{
    // The help line, then 14 pixels above the knob cells and 16 pixels below them.
    return helpHeight() + KnobCell::heightFor (knobSize) + 30;
}

juce::String EmphasisRow::pid (const char* suffix) const
{
    return juce::String (hx::moduleDescs()[static_cast<size_t> (station)].prefix) + suffix;
}

void EmphasisRow::setStation (int newStation)
{
    newStation = std::clamp (newStation, 0, hx::numStations - 1);
    if (newStation == station)
        return;
    station = newStation;
    rebuild();
    resized();
    repaint();
}

void EmphasisRow::rebuild()
{
    // The links are dropped first, and each new link is made before its new strip replaces the old
    // one, so no link outlives the strip it was bound to.
    routeLink.reset();
    scopeLink.reset();
    knobCells.clear();
    for (auto& chip : bandChips)
        chip.reset();

    auto& state = processor.apvts;
    const auto hue = hueFor (station);
    const auto makeChip = [&] (const char* suffix, const juce::String& label)
    {
        auto chip = std::make_unique<Chip> (state, pid (suffix), label);
        chip->setStation (hue);
        addAndMakeVisible (*chip);
        return chip;
    };
    // The link is written through the reference, so route and scope each keep their own.
    const auto makeStrip = [&] (std::vector<CellStrip::Cell> cells, const char* suffix, auto& link)
    {
        auto strip = std::make_unique<CellStrip> (true, 0);
        strip->setCells (std::move (cells));
        strip->setFont (fonts::mono (8.0f, 0.12f, true));
        link = linkChoice (state, pid (suffix), *strip);
        addAndMakeVisible (*strip);
        return strip;
    };
    const auto addKnob = [&] (const char* suffix, const char* label)
    {
        knobCells.push_back (std::make_unique<KnobCell> (state, pid (suffix), label, knobSize));
        knobCells.back()->setStation (hue, true);
        addAndMakeVisible (*knobCells.back());
    };

    // Creation order is also the order resized relies on: knobCells[0] is Mirror, and the musical
    // knobs follow at indices 1 to 4.
    engageChip = makeChip ("_emph_on", "Engage EQ");
    routeStrip = makeStrip ({ { "OFF" }, { "DETECTOR" }, { "AUDIO" } }, "_emph_route", routeLink);
    scopeStrip = makeStrip ({ { "STATION" }, { "WHOLE RACK" } }, "_emph_scope", scopeLink);
    addKnob ("_emph_mir", "Mirror");
    musicalChip = makeChip ("_mus_on", "Musical");
    addKnob ("_mus_note", "Note");
    addKnob ("_mus_g", "Notch");
    addKnob ("_mus_q", "Q");
    addKnob ("_mus_h", "Partials");
    for (int band = 0; band < 4; ++band)
    {
        const auto suffix = "_eq" + juce::String (band) + "_on";
        auto& chip = bandChips[static_cast<size_t> (band)];
        // Labels read B1 to B4 for the parameters _eq0_on to _eq3_on, and setTitle gives each chip
        // a longer name.
        chip = std::make_unique<Chip> (state, pid (suffix.toRawUTF8()), "B" + juce::String (band + 1));
        chip->setStation (hue);
        chip->setTitle ("Band " + juce::String (band + 1) + " on");
        addAndMakeVisible (*chip);
    }
}

void EmphasisRow::resized()
{
    const auto lh = helpHeight();
    const auto kh = KnobCell::heightFor (knobSize);
    const auto y = lh + (kh - controlHeight) / 2 + 14; // the 28-pixel controls centred on the knobs

    const auto e = engageChip->designWidth();
    engageChip->setBounds (0, y, e, controlHeight);
    routeStrip->setBounds (e + 10, y, 200, controlHeight);
    scopeStrip->setBounds (e + 220, y, 170, controlHeight);
    // Left to right: route 10 pixels after engage, scope 10 after route, Mirror 14 after scope,
    // and the musical chip 20 after Mirror.
    knobCells[0]->setBounds (e + 404, lh + 14, 70, kh);
    const auto m = musicalChip->designWidth();
    musicalChip->setBounds (e + 494, y, m, controlHeight);
    for (size_t i = 1; i < knobCells.size(); ++i)
        knobCells[i]->setBounds (e + m + 506 + 76 * static_cast<int> (i - 1), lh + 14, 70, kh);

    auto x = getWidth();
    // Walks right to left from the right edge, so B4 sits rightmost; each chip takes its own
    // design width with 5 pixels between neighbours.
    for (int band = 3; band >= 0; --band)
    {
        auto& chip = *bandChips[static_cast<size_t> (band)];
        x -= chip.designWidth();
        chip.setBounds (x, y, chip.designWidth(), controlHeight);
        x -= 5;
    }
}

juce::String EmphasisRow::helpText() const
{
    return "EMPHASIS PAIR " + dot + " " + stationInfo (station).title + " " + dot +
           " CLICK THE ENDS FOR A SHELF, THE MIDDLE FOR A BELL " + dot +
           " CLICK A NODE FOR ITS TYPE, FREQ, GAIN, Q AND DELETE";
}

void EmphasisRow::paint (juce::Graphics& g)
{
    text (g,
          helpText(),
          { 0, 0, getWidth(), helpHeight() + 2 },
          pal().muted,
          helpFont(),
          juce::Justification::centredLeft);
}
} // namespace hx::bench
