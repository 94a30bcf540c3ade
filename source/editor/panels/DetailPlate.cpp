/*
 * Builds, lays out and paints the plate for one station in three columns. The left column holds
 * the model chips and, in a dark window, the chosen model's glyph, name and circuit. The middle
 * column holds the title, the readout, the mix fader, the auto-stage chip and the knob grid. The
 * right column holds the harmonic print and the crest figure. rebuildControls creates the controls
 * and binds each to the parameter named by the station's prefix plus a suffix; resized places
 * them, and setStation calls both. refresh is called again and again: it passes the hue and on
 * state to the controls and repaints only the readout, crest or print area whose value changed,
 * and paint draws the readout and crest that refresh last kept.
 */
#include "DetailPlate.h"

#include "../look/Bench.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
namespace
{
    // Knob diameter handed to each KnobCell, and the width each knob's cell gets in the grid; the
    // grid's pitch is this width plus a gap that resized works out.
    constexpr int knobSize = 80;
    constexpr int knobCellWidth = 98;
    // Print bars are 18 pixels wide on a 24-pixel pitch, leaving 6 pixels between bars;
    // printHeight is the height a level of 1 reaches at full drive.
    constexpr int printBarPitch = 24;
    constexpr int printBarWidth = 18;
    constexpr int printHeight = 74;
    // Largest scale a circuit glyph is drawn at; glyphPlacement shrinks it only when the window is
    // too short.
    constexpr float fullGlyphScale = 1.25f;

    juce::Font modelNameFont()
    {
        return fonts::display (19.0f, 82.0f);
    }

    juce::Font circuitFont()
    {
        return fonts::mono (8.0f, 0.11f, false);
    }

    // Used both for painting and by inkOf, so the measured ink matches what is drawn.
    juce::PathStrokeType glyphStroke()
    {
        return juce::PathStrokeType (5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square);
    }

    /** The glyph's ink on the plate under a placement: its filled shapes and its strokes, whose
        width (in plate pixels) does not scale with the glyph. */
    juce::Rectangle<float> inkOf (const GutsPaths& glyph, const juce::AffineTransform& place)
    {
        // Starts from the fill's bounds; when there is no fill those bounds are empty and the
        // stroke's bounds are used alone, so an empty rectangle at the origin does not widen the
        // union.
        auto ink = glyph.fill.getBoundsTransformed (place);
        if (! glyph.stroke.isEmpty())
        {
            juce::Path stroked;
            glyphStroke().createStrokedPath (stroked, glyph.stroke, place);
            ink = ink.isEmpty() ? stroked.getBounds() : ink.getUnion (stroked.getBounds());
        }
        return ink;
    }

    juce::Font labelFont()
    {
        return fonts::mono (8.0f, 0.2f, true);
    }

    juce::Font titleFont()
    {
        return fonts::display (19.0f, 80.0f);
    }

    juce::Font crestFigureFont()
    {
        return fonts::display (34.0f, 70.0f);
    }

    // A fader row is at least 28 pixels tall, the height of the chip that sits on the same line.
    int faderRowHeight()
    {
        return std::max (Fader::designHeight(), 28);
    }

    // Below three knobs, two per row; otherwise half the count rounded up, capped at five: 7 knobs
    // give 4 per row in 2 rows, 11 knobs give 5 per row in 3 rows. The result is never below 2, so
    // resized can divide by perRow - 1.
    int knobsPerRow (int knobs)
    {
        return knobs < 3 ? 2 : std::min ((knobs + 1) / 2, 5);
    }

    // std::round takes halves away from zero, so 18.5 becomes 19.
    int roundHalfAway (double value)
    {
        return static_cast<int> (std::round (value));
    }
} // namespace

DetailPlate::DetailPlate (HalvexAudioProcessor& halvex) : processor (halvex), modelChips (halvex)
{
    addAndMakeVisible (modelChips);
    // A model change can change the chips' height, the glyph, the name and the print, so the plate
    // is laid out again and repainted in full.
    modelChips.onChange = [this]
    {
        resized();
        repaint();
    };
    rebuildControls();
    refresh();
}

int DetailPlate::designHeight()
{
    // The station with the most knob rows decides, so the plate keeps its size on a station change.
    int rows = 1;
    for (int s = 0; s < numStations; ++s)
    {
        const auto n = static_cast<int> (knobsFor (s).size());
        const auto perRow = knobsPerRow (n);
        rows = std::max (rows, (n + perRow - 1) / perRow);
    }
    const auto lh = ceilInt (labelFont().getHeight());
    const auto titleHeight = ceilInt (titleFont().getHeight());
    // The height is at least a label line plus 243 pixels, and more when the title, the fader row
    // and every knob row with its 18-pixel gap need it; 40 is added in either case.
    return std::max (lh + 243,
                     faderRowHeight() + rows * KnobCell::heightFor (knobSize) + titleHeight + rows * 18 + 12) +
           40;
}

juce::String DetailPlate::pid (const char* suffix) const
{
    return juce::String (moduleDescs()[static_cast<size_t> (station)].prefix) + suffix;
}

float DetailPlate::raw (const char* suffix, float missing) const
{
    // A parameter the station lacks gives the fallback instead: isOn reads a missing bypass as 1,
    // which means off, and the readouts read a missing drive as 0.
    const auto* value = processor.apvts.getRawParameterValue (pid (suffix));
    return value != nullptr ? value->load() : missing;
}

bool DetailPlate::isOn() const
{
    return raw ("_bypass", 1.0f) <= 0.5f;
}

void DetailPlate::setStation (int newStation)
{
    // An out-of-range station is clamped, and asking for the open station again returns early, so
    // its controls are not rebuilt.
    newStation = std::clamp (newStation, 0, numStations - 1);
    if (newStation == station)
        return;
    station = newStation;
    modelChips.setStation (station);
    rebuildControls();
    resized();
    repaint();
}

void DetailPlate::setNotchCentre (int x)
{
    if (x == notchCentre)
        return;
    notchCentre = x;
    repaint();
}

void DetailPlate::rebuildControls()
{
    // Clearing the vector destroys the old cells; the fader and the chip are replaced below when
    // new ones are assigned, so each call leaves exactly one set of controls.
    knobCells.clear();
    const auto hue = hueFor (station);
    const auto on = isOn();
    for (const auto& knob : knobsFor (station))
    {
        // Each knob binds to the station's prefix plus the knob's suffix from knobsFor.
        auto cell = std::make_unique<KnobCell> (processor.apvts, pid (knob.suffix.toRawUTF8()), knob.label, knobSize);
        cell->setStation (hue, on);
        addAndMakeVisible (*cell);
        knobCells.push_back (std::move (cell));
    }
    mixFader = std::make_unique<Fader> (processor.apvts, pid ("_mix"), "Mix");
    mixFader->setStation (hue, on);
    addAndMakeVisible (*mixFader);
    autoStageChip = std::make_unique<Chip> (processor.apvts, pid ("_auto_stage"), "Auto Stage");
    // Unlike the knobs and the fader, the chip is given only the hue and not the on state.
    autoStageChip->setStation (hue);
    addAndMakeVisible (*autoStageChip);

    // Tab goes chips, mix, auto stage, then the knobs row by row, as the plate reads.
    auto focusOrder = 1;
    for (juce::Component* control : { static_cast<juce::Component*> (&modelChips),
                                      static_cast<juce::Component*> (mixFader.get()),
                                      static_cast<juce::Component*> (autoStageChip.get()) })
        control->setExplicitFocusOrder (focusOrder++);
    for (auto& cell : knobCells)
        cell->setExplicitFocusOrder (focusOrder++);
}

juce::String DetailPlate::readoutText() const
{
    auto text = stationFigureText();
    // With its auto stage on, the station also says how much level that stage gives back.
    if (raw ("_auto_stage", 0.0f) > 0.5f)
        text +=
            " " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + " AUTO " +
            signedDb (processor.stationAutoStageDb[static_cast<size_t> (station)].load (std::memory_order_relaxed), 1) +
            " dB";
    return text;
}

juce::String DetailPlate::stationFigureText() const
{
    // Stations 5, 4 and 3 show a figure of their own; every other station shows its gain reduction
    // with one decimal.
    switch (station)
    {
        case 5:
            return "MAX RUN " + juce::String (processor.outMaxRunSamples.load (std::memory_order_relaxed)) + " smp";
        case 4:
        {
            // std::max keeps a negative zero, which would print as "-0.00".
            const auto overshoot = std::max (processor.outOvershootDb.load (std::memory_order_relaxed), 0.0f);
            return "OVERSHOOT " + juce::String (overshoot + 0.0f, 2) + " dB";
        }
        case 3:
        {
            // An estimate from the drive alone: 0.4 % at 0 dB, 9.7 % at +36 dB.
            const auto drive = raw ("_drive", 0.0f);
            // The drive is floored at -12 before the estimate, which gives about 0.14 % there
            // (printed as 0.1), and the result is capped at 99 %.
            const auto thd = 0.4 * std::pow (10.0, std::max (drive, -12.0f) / 26.0);
            return "THD " + juce::String (std::min (thd, 99.0), 1) + " %";
        }
        default:
            return "GR " +
                   juce::String (processor.stationGrDb[static_cast<size_t> (station)].load (std::memory_order_relaxed),
                                 1) +
                   " dB";
    }
}

void DetailPlate::refresh()
{
    const auto hue = hueFor (station);
    const auto on = isOn();
    for (auto& cell : knobCells)
        cell->setStation (hue, on);
    mixFader->setStation (hue, on);

    const auto text = readoutText();
    // A bypassed station shows a crest of 0.0 rather than the processor's last figure.
    const auto crest =
        on ? processor.stationCrestBackDb[static_cast<size_t> (station)].load (std::memory_order_relaxed) : 0.0f;
    // Each figure repaints its own line: the plate around them, its knobs included, stays as painted.
    if (text != readout)
    {
        readout = text;
        repaint (readoutArea());
    }
    // The comparison uses tenths, the precision the figure is printed at. For example, 2.34 and
    // 2.36 round to 23 and 24, so the area repaints. For 2.31 and 2.34, both round to 23, so
    // nothing repaints and crestDb keeps its old value.
    if (std::lround (crest * 10.0f) != std::lround (crestDb * 10.0f))
    {
        crestDb = crest;
        repaint (crestArea());
    }
    // The print follows the drive, which any knob, automation or preset may move.
    if (auto print = printBarHeights(); print != shownPrint)
    {
        shownPrint = std::move (print);
        repaint (printArea());
    }
}

juce::Rectangle<int> DetailPlate::printArea() const
{
    // The right column: 186 pixels wide and flush with the inner right edge, 20 pixels in from the
    // plate's side. It runs from the caption's top down to the crest caption.
    const auto columnX = 20 + std::max (getWidth() - 40, 0) - 186;
    return { columnX, 29, 186, crestTop() - 29 };
}

juce::Rectangle<int> DetailPlate::readoutArea() const
{
    const auto innerWidth = std::max (getWidth() - 40, 0);
    // The area ends 235 pixels left of the inner right edge, 25 short of the rule that opens the
    // right column. It is one title line tall, so the right-justified readout sits level with the
    // title.
    return { 20 + innerWidth - 535, 29, 300, ceilInt (titleFont().getHeight()) + 2 };
}

int DetailPlate::crestTop() const
{
    const auto lh = ceilInt (labelFont().getHeight());
    // Below the caption and a second 8-point line there are 110 pixels for the print. That room
    // holds the bars, which stand on labelBottom + 88, and the numbers drawn at labelBottom + 94.
    return 31 + lh + ceilInt (fonts::mono (8.0f, 0.0f, true).getHeight()) + 110;
}

juce::Rectangle<int> DetailPlate::crestArea() const
{
    const auto innerWidth = std::max (getWidth() - 40, 0);
    const auto lh = ceilInt (labelFont().getHeight());
    // The figure's line starts 8 pixels under the crest caption.
    return { 20 + innerWidth - 186, crestTop() + lh + 8, 186, ceilInt (crestFigureFont().getHeight()) + 2 };
}

void DetailPlate::resized()
{
    const auto x = 0, y = 0, width = getWidth();
    const auto innerWidth = std::max (width - 40, 0);
    const auto lh = ceilInt (labelFont().getHeight());

    // The chips sit in the left column, 13 pixels under its caption, at whatever height they need
    // for 236 pixels of width.
    modelChips.setBounds (x + 20, y + 29 + lh + 13, 236, modelChips.heightFor (236));

    // controlsTop is the bottom of the fader row: the fader and the 28-pixel chip both stand on
    // it, and the knob rows start 16 pixels below it.
    const auto controlsTop = y + ceilInt (titleFont().getHeight()) + 43 + faderRowHeight();
    mixFader->setBounds (x + 305, controlsTop - Fader::designHeight(), 170, Fader::designHeight());
    autoStageChip->setBounds (x + 491, controlsTop - 28, autoStageChip->designWidth(), 28);

    const auto n = static_cast<int> (knobCells.size());
    const auto perRow = knobsPerRow (n);
    // The gap spreads the knob grid over the width right of x 305, kept between 12 and 34 pixels.
    // At a width of 1000 the inner width is 960, so 4 per row give (960 - 496 - 392) / 3 = 24 and
    // a pitch of 122. perRow is at least 2, so the division is defined.
    const auto gap = std::clamp ((innerWidth - 496 - knobCellWidth * perRow) / (perRow - 1), 12, 34);
    const auto pitch = knobCellWidth + gap;
    const auto cellHeight = KnobCell::heightFor (knobSize);
    // Cells fill each row left to right; each row starts one cell height plus 18 pixels below the
    // row above it.
    for (int i = 0; i < n; ++i)
        knobCells[static_cast<size_t> (i)]->setBounds (x + 305 + pitch * (i % perRow),
                                                       controlsTop + (i / perRow) * (cellHeight + 18) + 16,
                                                       knobCellWidth,
                                                       cellHeight);
}

std::vector<int> DetailPlate::printBarHeights() const
{
    // A print with no level above 0.001 counts as none and yields an empty vector, which paint
    // draws as the dashed empty box.
    const auto* print = harmonicPrint (station, modelChips.getSelected());
    if (std::none_of (print, print + harmonicPrintLength, [] (float level) { return level > 0.001f; }))
        return {};
    // Maps a drive of -12 to depth 0 and +36 to depth 1, linearly. At a drive of 12 the depth is
    // 0.5, so a level of 0.5 draws 0.5 * 0.5 * 74 = 18.5 pixels, rounded to 19. Each bar is at
    // least 2 pixels tall.
    const auto depth = std::clamp ((raw ("_drive", 0.0f) + 12.0f) / 48.0f, 0.0f, 1.0f);
    std::vector<int> heights;
    for (int k = 0; k < harmonicPrintLength; ++k)
        heights.push_back (std::max (roundHalfAway (print[k] * depth * printHeight), 2));
    return heights;
}

const ModelInfo& DetailPlate::chosenModel() const
{
    const auto& models = modelsFor (station);
    // The chips' selection is clamped into the station's model list.
    return models[static_cast<size_t> (std::clamp (modelChips.getSelected(), 0, static_cast<int> (models.size()) - 1))];
}

juce::Rectangle<int> DetailPlate::modelNameBox() const
{
    const auto nameHeight = ceilInt (modelNameFont().getHeight());
    const auto c = ceilInt (circuitFont().getHeight() * 1.35f);
    // The name and the circuit line under it end 12 pixels above the bottom of the 118-pixel dark
    // window, whatever height the chips take.
    return { 32, modelChips.getBottom() - c - nameHeight + 117, 212, nameHeight + 2 };
}

juce::AffineTransform DetailPlate::glyphPlacement (const GutsPaths& glyph) const
{
    // Centred in the dark window above the name, at 1.25 times its size or less: the tallest glyphs
    // (the optical cell, the tube) would otherwise reach down into a long name such as "Asymmetric".
    constexpr float marginAbove = 8.0f, gapAboveName = 4.0f, windowCentreX = 20.0f + 236.0f * 0.5f;
    // The glyph's room runs from 8 pixels inside the window's top down to 4 pixels above the name
    // box.
    const auto top = static_cast<float> (modelChips.getBottom() + 18) + marginAbove;
    const auto bottom = static_cast<float> (modelNameBox().getY()) - gapAboveName;
    const auto centred = [&] (float scale)
    {
        const auto ink = inkOf (glyph, juce::AffineTransform::scale (scale));
        return juce::AffineTransform::scale (scale).translated (windowCentreX - ink.getCentreX(),
                                                                (top + bottom) * 0.5f - ink.getCentreY());
    };
    // The ink's height is the glyph's height times the scale plus the stroke's fixed width: two
    // heights give both, and so the scale that fills the room exactly.
    const auto fullHeight = inkOf (glyph, juce::AffineTransform::scale (fullGlyphScale)).getHeight();
    if (fullHeight <= bottom - top)
        return centred (fullGlyphScale);
    const auto unitHeight = inkOf (glyph, {}).getHeight();
    const auto heightPerScale = (fullHeight - unitHeight) / (fullGlyphScale - 1.0f);
    // Example: ink 50 pixels tall at scale 1 and 60 at 1.25 gives 40 pixels per unit of scale and
    // 10 of stroke; with 50 pixels of room the scale is (50 - 10) / 40 = 1.0.
    return centred ((bottom - top - (unitHeight - heightPerScale)) / heightPerScale);
}

juce::Rectangle<float> DetailPlate::glyphBounds() const
{
    const auto glyph = gutsGlyph (chosenModel().guts);
    return inkOf (glyph, glyphPlacement (glyph));
}

void DetailPlate::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto x = 0, y = 0, width = getWidth(), height = getHeight();
    const auto hue = hueFor (station);
    const auto lh = ceilInt (labelFont().getHeight());
    const auto innerWidth = std::max (width - 40, 0);
    const auto labelBottom = y + 31 + lh;
    const auto columnX = x + 20 + innerWidth - 186;
    const auto left = juce::Justification::centredLeft;

    // The plate starts 9 pixels down to leave room for the notch. The notch is a 22-pixel-wide
    // triangle with its base on the plate's top edge and its point at the component's top, over
    // notchCentre.
    plate (g, { x, y + 9, width, std::max (height - 9, 0) }, p.plate, p.rule);
    juce::Path notch;
    notch.addTriangle (static_cast<float> (notchCentre - 11),
                       9.0f,
                       static_cast<float> (notchCentre + 11),
                       9.0f,
                       static_cast<float> (notchCentre),
                       0.0f);
    g.setColour (hue);
    g.fillPath (notch);

    // Left column: the models and the chosen one's circuit in a dark window.
    text (g, "CIRCUIT MODEL", { x + 20, y + 29, 236, lh + 2 }, p.muted, labelFont(), left);
    const auto chipsBottom = modelChips.getBottom();
    g.setColour (p.well);
    // The dark window is 236 by 118 pixels and starts 18 below the chips. glyphPlacement and
    // modelNameBox measure from these same offsets.
    g.fillRect (x + 20, chipsBottom + 18, 236, 118);

    const auto& model = chosenModel();
    const auto glyph = gutsGlyph (model.guts);
    const auto place = glyphPlacement (glyph);
    g.setColour (hue);
    if (! glyph.fill.isEmpty())
        g.fillPath (glyph.fill, place);
    if (! glyph.stroke.isEmpty())
        g.strokePath (glyph.stroke, glyphStroke(), place);

    const auto nameBox = modelNameBox();
    const auto c = ceilInt (circuitFont().getHeight() * 1.35f);
    text (g, model.name, nameBox, p.light, modelNameFont(), left);
    text (g,
          model.circuit,
          { x + 32, nameBox.getBottom() + 3, 212, c + 2 },
          p.light.withAlpha (quietLightAlpha),
          circuitFont(),
          left);

    g.setColour (p.rule);
    // The two column rules stand at x 280, before the middle column at 305, and 24 pixels left of
    // the right column. Their height follows the plate's height and never goes below zero.
    const auto ruleHeight = std::max (height - 9, 40) - 40;
    g.fillRect (x + 280, y + 29, 1, ruleHeight);
    g.fillRect (x + 20 + innerWidth - 210, y + 29, 1, ruleHeight);

    // Middle column: title and readout (the controls are children).
    const auto titleHeight = ceilInt (titleFont().getHeight());
    text (g, stationInfo (station).title, { x + 305, y + 29, 400, titleHeight + 2 }, p.ink, titleFont(), left);
    // Draws the readout that refresh last kept, not a freshly built one.
    text (g,
          readout,
          readoutArea(),
          p.muted,
          fonts::mono (9.0f, 0.13f, true),
          juce::Justification::centredRight);

    // Right column: the harmonic print and the crest given back.
    text (g, "HARMONIC PRINT", { columnX, y + 29, 186, lh + 2 }, p.muted, labelFont(), left);
    const auto bars = printBarHeights();
    if (bars.empty())
    {
        juce::Path box;
        // The half-pixel offset puts the 1-pixel dashed outline on pixel centres, in the same area
        // the bars would take.
        box.addRectangle (static_cast<float> (columnX) + 0.5f, static_cast<float> (labelBottom) + 14.5f, 185.0f, 73.0f);
        juce::Path dashed;
        const float dashes[] { 4.0f, 4.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, box, dashes, 2);
        g.setColour (p.muted.withAlpha (0.7f));
        g.fillPath (dashed);
        text (g,
              "NO ADDED HARMONICS",
              { columnX, labelBottom + 14, 186, 74 },
              p.muted,
              fonts::mono (8.0f, 0.14f, true),
              juce::Justification::centred);
    }
    else
    {
        const auto numberFont = fonts::mono (8.0f, 0.0f, false);
        for (int k = 0; k < static_cast<int> (bars.size()); ++k)
        {
            // Bars stand on labelBottom + 88 and are numbered from 2 upward, so the first bar is
            // the second harmonic.
            const auto barX = columnX + printBarPitch * k;
            const auto barHeight = bars[static_cast<size_t> (k)];
            g.setColour (hue);
            g.fillRect (barX, labelBottom + 88 - barHeight, printBarWidth, barHeight);
            text (g,
                  juce::String (k + 2),
                  { barX, labelBottom + 94, printBarWidth, ceilInt (numberFont.getHeight()) + 2 },
                  p.muted,
                  numberFont,
                  juce::Justification::centred);
        }
    }

    text (g, "THIS STATION GIVES BACK", { columnX, crestTop(), 186, lh + 2 }, p.muted, labelFont(), left);
    const auto figureFont = crestFigureFont();
    // crestDb is the value refresh last kept, printed with one decimal.
    const auto figure = juce::String (crestDb, 1);
    // The figure is measured so the unit can follow it 5 pixels later and still end at the
    // column's right edge.
    const auto figureWidth = ceilInt (textWidth (figure, figureFont));
    const auto figureArea = crestArea();
    const auto figureY = figureArea.getY();
    text (g, figure, figureArea.withWidth (figureWidth + 2), p.ink, figureFont, left);
    text (g,
          " dB CREST",
          { columnX + figureWidth + 5, figureY, 181 - figureWidth, figureArea.getHeight() },
          p.muted,
          fonts::mono (10.0f, 0.0f, true),
          juce::Justification::bottomLeft);
}
} // namespace hx::bench
