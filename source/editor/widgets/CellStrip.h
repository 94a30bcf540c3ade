#pragma once

#include "TabFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace hx::bench
{
/** A row of text cells of which one (or none) is selected: choice parameters and view switches. Not
    bound to a parameter by itself; its owner links it and hears every press through onSelect, even a
    press on the cell already selected. Left and right arrows move the selection when focused.
    Message thread only. */
class CellStrip : public TabFocus<juce::Component>
{
public:
    struct Cell
    {
        juce::String text;
        bool dimmed = false;
    };

    /** joined: the cells share one outline with separators instead of being separate boxes. */
    CellStrip (bool joined, int gap);

    void setCells (std::vector<Cell> newCells);
    /** Selects a cell (clamped; below 0 selects none) without calling onSelect. */
    void setSelected (int index);
    void setCellDimmed (int index, bool dimmed);
    void setOnDark (bool onDark);
    /** Replaces the cells' font (the strip starts with mono 9). */
    void setFont (juce::Font newFont);

    int getSelected() const { return selected; }
    int getNumCells() const { return static_cast<int> (cells.size()); }
    const Cell& getCell (int index) const { return cells[static_cast<size_t> (index)]; }

    /** The cell's rectangle: equal widths, the remainder pixels to the first cells. */
    juce::Rectangle<int> cellBounds (int index) const;

    std::function<void (int)> onSelect;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void press (int index);

    std::vector<Cell> cells;
    const bool joined;
    const int gap;
    bool onDark = false;
    int selected = 0;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CellStrip)
};
} // namespace hx::bench
