/*
 * Builds and lays out the bench's footer: collapsed, it shows one line of crest and auto-gain
 * figures; opened, it adds the master controls bound to the processor's parameter state. The
 * constructor creates every control hidden, binds the three choice strips through linkChoice and
 * numbers focus in the order controls() returns. setOpen shows or hides that same list, lays it
 * out and then tells the owner through onToggle. refresh polls the processor's atomic crest and
 * gain figures and repaints only the figure areas when one differs at 0.1 dB, so paint draws the
 * values refresh last took.
 */
#include "FooterBar.h"

#include "../look/Bench.h"

#include <cmath>

namespace hx::bench
{
namespace
{
    // Size handed both to each KnobCell and to KnobCell::heightFor, so the layout's row height and
    // the cells' own height agree.
    constexpr int footerKnobSize = 46;

    juce::Font labelFont()
    {
        return fonts::mono (8.0f, 0.2f, true);
    }

    // Rounds to whole tenths so refresh compares what would be shown: 3.04 and 2.96 both give 30
    // and cause no repaint.
    int tenths (float db)
    {
        return juce::roundToInt (db * 10.0f);
    }

    const juce::String dot { juce::CharPointer_UTF8 ("\xc2\xb7") };
    const juce::String arrow { juce::CharPointer_UTF8 ("\xe2\x86\x92") };
} // namespace

// The parameter's value is rounded to the nearest cell index (1.6 selects cell 2), and each press
// writes the index back as one complete gesture. onSelect holds the attachment's raw pointer and
// the attachment holds the strip by reference, so each must outlive the other's use; FooterBar
// declares stripLinks after its strips, so the attachments are destroyed first.
std::unique_ptr<juce::ParameterAttachment> linkChoice (juce::AudioProcessorValueTreeState& state,
                                                       const juce::String& paramId,
                                                       CellStrip& strip)
{
    auto* parameter = state.getParameter (paramId);
    if (parameter == nullptr)
        return nullptr;
    strip.setComponentID (paramId);
    strip.setTitle (parameter->getName (64));
    auto link = std::make_unique<juce::ParameterAttachment> (
        *parameter,
        [&strip] (float value) { strip.setSelected (static_cast<int> (std::round (value))); });
    // Pushes the stored value once so the strip shows the current choice before any change
    // arrives.
    link->sendInitialUpdate();
    strip.onSelect = [attachment = link.get()] (int index)
    { attachment->setValueAsCompleteGesture (static_cast<float> (index)); };
    return link;
}

FooterBar::FooterBar (HalvexAudioProcessor& halvex) :
    processor (halvex), globalMix (halvex.apvts, "global_mix", "Global Mix"), deltaChip (halvex.apvts, "delta", "Delta")
{
    const auto ink = pal().ink;
    // Added hidden with addChildComponent because the footer starts collapsed; setOpen makes them
    // visible.
    for (const auto& [id, label] :
         { std::pair { "in_gain", "In Trim" }, std::pair { "push", "Push" }, std::pair { "out_gain", "Volume" } })
    {
        knobCells.push_back (std::make_unique<KnobCell> (processor.apvts, id, label, footerKnobSize));
        knobCells.back()->setStation (ink, true);
        addChildComponent (*knobCells.back());
    }
    globalMix.setStation (ink, true);
    deltaChip.setStation (ink);
    addChildComponent (globalMix);
    addChildComponent (deltaChip);

    const auto stripFont = fonts::mono (8.0f, 0.12f, true);
    // Each strip's cells follow its choice parameter's index order, since linkChoice maps index to
    // cell one to one; a missing parameter leaves the strip unbound but still shown.
    for (auto& [strip, id, cells] :
         { std::tuple { &latencyStrip,
                        "latency_class",
                        std::vector<CellStrip::Cell> { { "LIVE" }, { "NORMAL" }, { "MASTERING" } } },
           std::tuple { &oversamplingStrip,
                        "os_factor",
                        std::vector<CellStrip::Cell> { { "1x" }, { "2x" }, { "4x" }, { "8x" }, { "16x" } } },
           std::tuple { &autoGainStrip,
                        "autogain_mode",
                        std::vector<CellStrip::Cell> { { "OFF" }, { "STATIC" }, { "PEAK" } } } })
    {
        strip->setCells (cells);
        strip->setFont (stripFont);
        if (auto link = linkChoice (processor.apvts, id, *strip))
            stripLinks.push_back (std::move (link));
        addChildComponent (*strip);
    }
    // Focus runs 1 upward in controls() order: knobs, mix, the three strips, then the delta chip.
    auto focusOrder = 1;
    for (auto* control : controls())
        control->setExplicitFocusOrder (focusOrder++);
    setTitle ("Advanced");
}

int FooterBar::expandedHeight()
{
    // Label line plus one knob cell plus 74 px for margins and the figure line. This must stay in
    // step with the offsets in resized, figureAreas and paint: 42 above the knobs, the rule at k +
    // 50, the figures at k + 59.
    return ceilInt (labelFont().getHeight()) + KnobCell::heightFor (footerKnobSize) + 74;
}

std::vector<juce::Component*> FooterBar::controls()
{
    std::vector<juce::Component*> all;
    for (auto& cell : knobCells)
        all.push_back (cell.get());
    for (juce::Component* c : std::initializer_list<juce::Component*> { &globalMix,
                                                                        &latencyStrip,
                                                                        &oversamplingStrip,
                                                                        &autoGainStrip,
                                                                        &deltaChip })
        all.push_back (c);
    return all;
}

void FooterBar::setOpen (bool open)
{
    // An unchanged state returns early, so onToggle fires only on a real change; the controls are
    // laid out and repainted before the owner reacts to the new designHeight.
    if (open == expanded)
        return;
    expanded = open;
    for (auto* control : controls())
        control->setVisible (expanded);
    resized();
    repaint();
    if (onToggle)
        onToggle();
}

void FooterBar::refresh()
{
    // Each atomic is loaded on its own, so the four values need not come from the same moment;
    // matched is compared exactly, the dB figures only at tenths.
    const auto in = processor.inputCrestDb.load (std::memory_order_relaxed);
    const auto out = processor.outputCrestDb.load (std::memory_order_relaxed);
    const auto gain = processor.autoGainDb.load (std::memory_order_relaxed);
    const auto matched = processor.autoGainMatched.load (std::memory_order_relaxed);
    if (tenths (in) == tenths (shownInCrestDb) && tenths (out) == tenths (shownOutCrestDb) &&
        tenths (gain) == tenths (shownGainDb) && matched == shownMatched)
        return;
    shownInCrestDb = in;
    shownOutCrestDb = out;
    shownGainDb = gain;
    shownMatched = matched;
    for (const auto& area : figureAreas())
        repaint (area);
}

// Collapsed, both figures share a 420 px area on the title line ending 56 px from the right edge,
// clear of the chevron near width − 22. Expanded, both areas sit at y = k + 59 under the rule:
// crest right-aligned and auto gain centred across the width.
std::array<juce::Rectangle<int>, 2> FooterBar::figureAreas() const
{
    const auto width = getWidth();
    const auto lh = ceilInt (labelFont().getHeight()) + 2;
    if (! expanded)
        return { juce::Rectangle<int> { width - 476, 9, 420, lh }, juce::Rectangle<int>() };
    const auto k = KnobCell::heightFor (footerKnobSize);
    return { juce::Rectangle<int> { width - 416, k + 59, 400, lh }, juce::Rectangle<int> { 16, k + 59, width - 32, lh } };
}

juce::String FooterBar::crestText() const
{
    return "CREST " + juce::String (shownInCrestDb, 1) + " " + arrow + " " + juce::String (shownOutCrestDb, 1) + " dB";
}

juce::String FooterBar::autoGainText() const
{
    auto text = "AUTO GAIN " + signedDb (shownGainDb, 1) + " dB";
    if (! shownMatched)
        text += " " + dot + " SETTLING";
    return text;
}

void FooterBar::resized()
{
    // Nothing is placed while collapsed because the controls are hidden; setOpen calls this again
    // on opening.
    if (! expanded)
        return;
    const auto width = getWidth();
    const auto k = KnobCell::heightFor (footerKnobSize);
    auto x = 16;
    // Cells are 64 wide on a 74 px pitch from x = 16, so after three knobs x is 238 and the fader
    // starts at 248, centred on the knob row.
    for (auto& cell : knobCells)
    {
        cell->setBounds (x, 42, 64, k);
        x += 74;
    }
    const auto fh = Fader::designHeight();
    globalMix.setBounds (x + 10, (k - fh) / 2 + 42, 150, fh);

    const auto chipWidth = deltaChip.designWidth();
    // d is the room from x to the chip. For example, d = 1200 gives (960 / 3) capped to 250 per
    // strip; 1200 − 966 leaves 234, so the strips shift right by 105.
    auto d = width - chipWidth - x;
    const auto stripWidth = d >= 600 ? std::min ((d - 240) / 3, 250) : 120;
    d -= 3 * stripWidth + 216;
    x += (std::max (d, 24) - 24) / 2; // centres the strips in what is left

    const auto rowY = (k - 28) / 2 + 42;
    latencyStrip.setBounds (x + 180, rowY, stripWidth, 28);
    oversamplingStrip.setBounds (x + 192 + stripWidth, rowY, stripWidth, 28);
    autoGainStrip.setBounds (x + 204 + 2 * stripWidth, rowY, stripWidth, 28);
    deltaChip.setBounds (width - chipWidth - 16, rowY, chipWidth, 28);
}

void FooterBar::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto width = getWidth();
    const auto lh = ceilInt (labelFont().getHeight()) + 2;
    plate (g, getLocalBounds(), p.wash, p.rule);

    const auto toggleColour = expanded ? p.ink : p.muted;
    text (g,
          "ADVANCED " + dot + (expanded ? " HIDE" : " MASTER, OVERSAMPLING, LATENCY, AUTO GAIN"),
          { 16, 9, width - 32, lh },
          toggleColour,
          labelFont(),
          juce::Justification::centredLeft);

    // The two strokes meet at v + 2 × direction, below their ends while collapsed, giving a
    // downward chevron.
    const auto u = static_cast<float> (width - 22), v = static_cast<float> (lh) / 2.0f + 9.0f;
    const auto direction = expanded ? -1.0f : 1.0f; // the chevron points up when expanded
    g.setColour (toggleColour);
    g.drawLine (u - 4.0f, v - 2.0f * direction, u, v + 2.0f * direction, 1.6f);
    g.drawLine (u, v + 2.0f * direction, u + 4.0f, v - 2.0f * direction, 1.6f);

    const auto figures = figureAreas();
    // Collapsed, both figures are drawn on one line in the first area, and nothing else follows.
    if (! expanded)
    {
        text (g,
              crestText() + "   " + dot + "   " + autoGainText(),
              figures[0],
              p.muted,
              fonts::mono (8.0f, 0.13f, true),
              juce::Justification::centredRight);
        return;
    }
    const auto k = KnobCell::heightFor (footerKnobSize);
    g.setColour (p.rule);
    // The rule at k + 50 parts the controls from the figure line at k + 59.
    g.fillRect (16, k + 50, width - 32, 1);
    text (g, crestText(), figures[0], p.ink, fonts::mono (9.0f, 0.13f, true), juce::Justification::centredRight);
    text (g, autoGainText(), figures[1], p.muted, labelFont(), juce::Justification::centred);
}

void FooterBar::mouseDown (const juce::MouseEvent& event)
{
    // Only the title line's height toggles, so clicks on the expanded body between controls do
    // nothing.
    if (event.getPosition().y <= collapsedHeight)
        setOpen (! expanded);
}

bool FooterBar::keyPressed (const juce::KeyPress& key)
{
    // Returning false passes other keys on to parent components.
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;
    setOpen (! expanded);
    return true;
}
} // namespace hx::bench
