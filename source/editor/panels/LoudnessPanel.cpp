/*
 * Draws a two-row, four-column table of loudness and true-peak figures read from a
 * LoudnessReadout, and forwards clicks on the integrated and true-peak columns as a reset request.
 * refresh reads each published atomic, rounds it to tenths clamped at the floor, and rebuilds the
 * cached text only for a cell that changed, repainting once if any did. paint only draws the
 * cached texts. Hovering over the reset area brightens those two column labels, and setHovered
 * repaints only when that state flips.
 */
#include "LoudnessPanel.h"

#include "../look/Bench.h"

#include <algorithm>

namespace hx::bench
{
namespace
{
    // designWidth adds these up: 30 + 4 × 48 + 26 + 1 = 249 px.
    constexpr int rowLabelWidth = 30, columnWidth = 48, gapBeforeRule = 26;
    // In line with the header's meters: their labels' row, then two rows where their values stand.
    constexpr int labelTop = 12, labelHeight = 13, firstRowTop = 29, rowHeight = 16;
    // Silence and anything quieter than the peak meters' floor read "-inf", as they do.
    constexpr int floorTenths = -1000; // -100.0

    // -99.96 passes the check, rounds to -1000 and so also reads as the floor.
    int tenthsOf (float db)
    {
        // Silence is published as -infinity, which has no tenths; NaN reads as silence too.
        if (! (db > -100.0f))
            return floorTenths;
        return std::max (juce::roundToInt (db * 10.0f), floorTenths);
    }

    juce::Font labelFont()
    {
        return fonts::mono (8.0f, 0.2f, true);
    }

    juce::Font valueFont()
    {
        return fonts::mono (10.0f, 0.0f, true);
    }

    // Maps a column index to its atomic; any index past integrated falls to the true peak.
    float figure (const LoudnessReadout::Figures& figures, int column)
    {
        switch (column)
        {
            case LoudnessPanel::momentary:
                return figures.momentaryLufs.load (std::memory_order_relaxed);
            case LoudnessPanel::shortTerm:
                return figures.shortTermLufs.load (std::memory_order_relaxed);
            case LoudnessPanel::integrated:
                return figures.integratedLufs.load (std::memory_order_relaxed);
            default:
                return figures.truePeakDb.load (std::memory_order_relaxed);
        }
    }
} // namespace

LoudnessPanel::LoudnessPanel (LoudnessReadout& loudnessReadout) : readout (loudnessReadout)
{
    setTitle ("Loudness");
    setDescription ("Momentary, short-term and integrated loudness in LUFS and true peak in dBTP of the output "
                    "and the input. Click the integrated or true-peak figures to start them again.");
    // Both tables start at the floor and its text, so the refresh run here fills in only the cells
    // that read otherwise than silence.
    for (auto& row : shownTenths)
        row.fill (floorTenths);
    for (auto& row : shownTexts)
        row.fill (figureText (-INFINITY));
    refresh();
}

int LoudnessPanel::designWidth()
{
    return rowLabelWidth + numColumns * columnWidth + gapBeforeRule + 1;
}

// Formats the rounded tenths rather than db itself, so the text matches what refresh compared:
// -14.04 becomes -140 and is written from -14.0.
juce::String LoudnessPanel::figureText (float db)
{
    static const juce::String silence { juce::CharPointer_UTF8 ("\xe2\x88\x92inf") };
    const auto tenths = tenthsOf (db);
    return tenths <= floorTenths ? silence : signedDb (static_cast<float> (tenths) / 10.0f, 1);
}

// The whole panel repaints at most once per call, however many of the eight cells changed.
void LoudnessPanel::refresh()
{
    auto changed = false;
    for (const auto row : { output, input })
    {
        const auto& figures = row == output ? readout.output : readout.input;
        for (int column = 0; column < numColumns; ++column)
        {
            const auto tenths = tenthsOf (figure (figures, column));
            auto& shown = shownTenths[static_cast<size_t> (row)][static_cast<size_t> (column)];
            if (tenths == shown)
                continue;
            shown = tenths;
            shownTexts[static_cast<size_t> (row)][static_cast<size_t> (column)] =
                figureText (static_cast<float> (tenths) / 10.0f);
            changed = true;
        }
    }
    if (changed)
        repaint();
}

const juce::String& LoudnessPanel::getShownText (Row row, Column column) const
{
    return shownTexts[static_cast<size_t> (row)][static_cast<size_t> (column)];
}

juce::Rectangle<int> LoudnessPanel::columnArea (int column, int y, int height) const
{
    return { rowLabelWidth + column * columnWidth, y, columnWidth, height };
}

// Covers the integrated and true-peak columns from the label line through both value rows: x 126
// to 222, y 12 to 61.
juce::Rectangle<int> LoudnessPanel::resetArea() const
{
    return columnArea (integrated, labelTop, firstRowTop + 2 * rowHeight - labelTop)
        .getUnion (columnArea (truePeak, labelTop, firstRowTop + 2 * rowHeight - labelTop));
}

void LoudnessPanel::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto left = juce::Justification::centredLeft, right = juce::Justification::centredRight;
    text (g, "LUFS", { 0, labelTop, rowLabelWidth, labelHeight }, p.muted, labelFont(), left);
    static const std::array<const char*, numColumns> columnLabels { "M", "S", "I", "dBTP" };
    for (int column = 0; column < numColumns; ++column)
    {
        const auto resets = column == integrated || column == truePeak;
        text (g,
              columnLabels[static_cast<size_t> (column)],
              columnArea (column, labelTop, labelHeight),
              hovered && resets ? p.ink : p.muted,
              labelFont(),
              right);
    }

    for (const auto row : { output, input })
    {
        // The output row sits at y 29, the input row at y 45.
        const auto y = firstRowTop + row * rowHeight;
        text (g, row == output ? "OUT" : "IN", { 0, y, rowLabelWidth, rowHeight }, p.muted, labelFont(), left);
        // The output is what is read; the input, for comparison, stays quieter.
        const auto ink = row == output ? p.ink : p.muted;
        for (int column = 0; column < numColumns; ++column)
        {
            // A true peak shown above 0.0, that is +0.1 dBTP or more, is drawn in the mark colour.
            const auto overFullScale =
                column == truePeak && shownTenths[static_cast<size_t> (row)][static_cast<size_t> (column)] > 0;
            text (g,
                  shownTexts[static_cast<size_t> (row)][static_cast<size_t> (column)],
                  columnArea (column, y, rowHeight),
                  overFullScale ? col::mark : ink,
                  valueFont(),
                  right);
        }
    }

    g.setColour (p.rule);
    // The rule is 34 px tall from the bottom, the same as the rule between the header's meters,
    // and takes designWidth's last pixel.
    g.fillRect (getWidth() - 1, getHeight() - 34, 1, 34);
}

void LoudnessPanel::setHovered (bool isHovered)
{
    // Repaints only when the hover state flips, not on every mouse move.
    if (isHovered == hovered)
        return;
    hovered = isHovered;
    repaint();
}

void LoudnessPanel::mouseMove (const juce::MouseEvent& event)
{
    setHovered (resetArea().contains (event.getPosition()));
}

void LoudnessPanel::mouseExit (const juce::MouseEvent&)
{
    setHovered (false);
}

void LoudnessPanel::mouseDown (const juce::MouseEvent& event)
{
    // Only the request is sent; the shown figures change through a later refresh reading what the
    // readout publishes.
    if (resetArea().contains (event.getPosition()))
        readout.requestReset();
}
} // namespace hx::bench
