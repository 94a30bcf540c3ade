/*
 * Draws a row of equal-width text cells, keeps which one is selected, and turns mouse presses and
 * the left and right keys into selection changes that are reported through onSelect. setSelected
 * and setCells move the selection without notifying anyone, while press is the one path that both
 * repaints and calls the owner. Painting and hit-testing both take their geometry from cellBounds,
 * so the cell that is clicked is the cell that is drawn there. onDark switches every colour
 * between a light scheme and a dark one.
 */
#include "CellStrip.h"

#include "../look/Bench.h"

#include <algorithm>

namespace hx::bench
{
CellStrip::CellStrip (bool joinedCells, int cellGap) :
    joined (joinedCells), gap (cellGap), font (fonts::mono (9.0f, 0.15f, true))
{
}

void CellStrip::setCells (std::vector<Cell> newCells)
{
    cells = std::move (newCells);
    // A selection of -1 (none) becomes 0 here. With an empty list the upper bound is max(-1, 0) =
    // 0, so selected stays 0 even though no cell exists.
    selected = std::clamp (selected, 0, std::max (getNumCells() - 1, 0));
    repaint();
}

void CellStrip::setSelected (int index)
{
    // Any negative index maps to -1. An index past the end maps to the last cell, or to 0 when the
    // strip is empty.
    const auto clamped = index < 0 ? -1 : std::min (index, std::max (getNumCells() - 1, 0));
    if (clamped == selected)
        return;
    selected = clamped;
    repaint();
}

void CellStrip::setCellDimmed (int index, bool dimmed)
{
    // Indices out of range are ignored, and so is a change to the state the cell already has.
    if (index < 0 || index >= getNumCells() || cells[static_cast<size_t> (index)].dimmed == dimmed)
        return;
    cells[static_cast<size_t> (index)].dimmed = dimmed;
    repaint();
}

void CellStrip::setOnDark (bool dark)
{
    if (dark == onDark)
        return;
    onDark = dark;
    repaint();
}

void CellStrip::setFont (juce::Font newFont)
{
    font = std::move (newFont);
    repaint();
}

juce::Rectangle<int> CellStrip::cellBounds (int index) const
{
    // The width left after the gaps is split evenly, and each leftover pixel widens one of the
    // first cells. For width 101, three cells and gap 2: available is 97, base 32 and remainder 1,
    // so the cells start at 0, 35 and 69 with widths 33, 32 and 32 and end at 101. n is at least
    // 1, so an empty strip never divides by zero.
    const auto n = std::max (getNumCells(), 1);
    const auto available = getWidth() - (n - 1) * gap;
    const auto base = available / n;
    const auto remainder = available % n;
    const auto x = index * (gap + base) + std::min (remainder, index);
    return { x, 0, index < remainder ? base + 1 : base, getHeight() };
}

void CellStrip::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto selectedFill = onDark ? p.light : p.ink;
    const auto selectedText = onDark ? p.well : p.paper;
    const auto dimmedText = onDark ? p.light.withAlpha (quietLightAlpha) : p.muted;
    const auto edge = onDark ? p.light.withAlpha (0.3f) : p.rule;
    const auto background = onDark ? p.light.withAlpha (0.06f) : p.wash;

    for (int i = 0; i < getNumCells(); ++i)
    {
        const auto& cell = cells[static_cast<size_t> (i)];
        const auto area = cellBounds (i);
        if (! joined)
        {
            g.setColour (background);
            g.fillRect (area);
        }
        // Unselected cells draw their text in the selected-fill colour unless they are dimmed. The
        // selected cell inverts this: it is filled with that colour and uses the contrasting text
        // colour.
        auto textColour = cell.dimmed ? dimmedText : selectedFill;
        if (i == selected)
        {
            g.setColour (selectedFill);
            g.fillRect (area);
            textColour = selectedText;
        }
        text (g, cell.text, area, textColour, font, juce::Justification::centred);

        // Joined cells get a 1-pixel separator at the left of every cell but the first, plus one
        // outline round the whole strip. Separate cells each get their own outline, and the
        // selected cell's outline is drawn in the selected fill.
        if (joined && i >= 1)
        {
            g.setColour (edge);
            g.fillRect (area.getX(), 0, 1, getHeight());
        }
        else if (! joined)
            hairline (g, area, i == selected ? selectedFill : edge);
    }
    if (joined)
        hairline (g, getLocalBounds(), edge);

    // The focus ring is drawn last, so it lies over the cell outlines.
    if (hasKeyboardFocus (false))
        hairline (g, getLocalBounds(), p.ink.withAlpha (0.5f));
}

void CellStrip::press (int index)
{
    // Reached only from mouseDown and keyPressed, with an index inside the list. onSelect receives
    // the index even when that cell was already selected.
    const auto clamped = std::min (index, getNumCells() - 1);
    if (clamped != selected)
    {
        selected = clamped;
        repaint();
    }
    if (onSelect)
        onSelect (index);
}

void CellStrip::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    // A click outside the strip's height, or in a gap between cells, selects nothing.
    if (position.y < 0 || position.y > getHeight())
        return;
    for (int i = 0; i < getNumCells(); ++i)
    {
        const auto area = cellBounds (i);
        if (position.x >= area.getX() && position.x < area.getRight())
        {
            press (i);
            return;
        }
    }
}

bool CellStrip::keyPressed (const juce::KeyPress& key)
{
    // Right moves one cell up and left one cell down. Other keys return false so the parent can
    // handle them, but an arrow is consumed even at an end.
    const auto step = key == juce::KeyPress::rightKey ? 1 : key == juce::KeyPress::leftKey ? -1 : 0;
    if (step == 0 || getNumCells() == 0)
        return false;
    // A step past an end changes nothing, so the owner is not told of a press.
    const auto next = std::clamp (selected + step, 0, getNumCells() - 1);
    if (next != selected)
        press (next);
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> CellStrip::createAccessibilityHandler()
{
    // Announced as a list of choices whose value is the selected cell's text.
    struct Handler : juce::AccessibilityHandler
    {
        explicit Handler (CellStrip& owner) :
            juce::AccessibilityHandler (owner,
                                        juce::AccessibilityRole::list,
                                        {},
                                        Interfaces { std::make_unique<Value> (owner) })
        {
        }

        struct Value : juce::AccessibilityTextValueInterface
        {
            explicit Value (CellStrip& s) : strip (s) {}
            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override
            {
                const auto index = strip.getSelected();
                // Reports an empty string when nothing is selected. Edits from assistive
                // technology are ignored because the value is read-only.
                return index >= 0 && index < strip.getNumCells() ? strip.getCell (index).text : juce::String();
            }
            void setValueAsString (const juce::String&) override {}
            CellStrip& strip;
        };
    };
    return std::make_unique<Handler> (*this);
}
} // namespace hx::bench
