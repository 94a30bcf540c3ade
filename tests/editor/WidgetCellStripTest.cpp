/*
 * Tests the cell strip's layout, its drawing of the selection and how mouse and keys select.
 * Geometry cases fix the width of each cell once the strip is laid out. The painted image is read
 * just inside each cell's corner to tell which cells are filled. Selecting through setSelected is
 * kept apart from presses: only clicks and arrow keys call onSelect.
 */
#include "editor/WidgetHarness.h"
#include "editor/look/Bench.h"
#include "editor/widgets/CellStrip.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using hx::bench::CellStrip;
using hx::test::laidOut;
using hx::test::PrintTo;

constexpr int stripHeight = 20;

// Each cell is built from its text alone.
std::vector<CellStrip::Cell> cellsCalled (std::initializer_list<const char*> texts)
{
    std::vector<CellStrip::Cell> cells;
    for (const auto* text : texts)
        cells.push_back ({ text });
    return cells;
}

struct GeometryCase
{
    const char* name;
    int width, gap;
    std::vector<int> widths;
};

class CellStripGeometry : public testing::TestWithParam<GeometryCase>
{
};

TEST_P (CellStripGeometry, CellsShareTheWidthWithTheSparePixelsFirst)
{
    const auto& c = GetParam();
    CellStrip strip { false, c.gap };
    // Default cells: only their number matters to the layout.
    strip.setCells (std::vector<CellStrip::Cell> (c.widths.size()));
    laidOut (strip, c.width, stripHeight);

    // x walks the expected left edges, each one past the last cell's right edge and one gap. In
    // "ThreeWithGaps", 101 less two gaps of 2 leaves 97 for three cells: 32 each with 1 spare
    // pixel to the first, so 33, 32 and 32 at 0, 35 and 69.
    auto x = 0;
    for (int i = 0; i < strip.getNumCells(); ++i)
    {
        EXPECT_EQ (strip.cellBounds (i), juce::Rectangle<int> (x, 0, c.widths[static_cast<size_t> (i)], stripHeight))
            << "cell " << i;
        x = strip.cellBounds (i).getRight() + c.gap;
    }
    // After the loop x holds one gap too many, so taking the gap off again gives the last cell's
    // right edge.
    EXPECT_EQ (x - c.gap, c.width) << "the last cell ends at the strip's edge";
}

INSTANTIATE_TEST_SUITE_P (
    WidgetCellStrip,
    CellStripGeometry,
    testing::Values (GeometryCase { "FourIn300", 300, 0, { 75, 75, 75, 75 } },
                     GeometryCase { "FourIn301", 301, 0, { 76, 75, 75, 75 } },
                     GeometryCase { "ThreeWithGaps", 101, 2, { 33, 32, 32 } },
                     GeometryCase { "SixWithFiveSparePixels", 100, 1, { 16, 16, 16, 16, 16, 15 } },
                     GeometryCase { "One", 50, 3, { 50 } }),
    hx::test::caseName<GeometryCase>);

/** Which cells are drawn filled as selected, read just inside each cell's corner, clear of its
    outline and its text. */
std::vector<bool> filledCells (CellStrip& strip)
{
    const auto image = hx::test::snapshot (strip);
    std::vector<bool> filled;
    for (int i = 0; i < strip.getNumCells(); ++i)
        filled.push_back (image.getPixelAt (strip.cellBounds (i).getX() + 2, 2) == hx::bench::pal().ink);
    return filled;
}

TEST (WidgetCellStrip, SetSelectedClampsToTheLastCellAndBelowZeroSelectsNone)
{
    CellStrip strip { false, 2 };
    strip.setCells (cellsCalled ({ "A", "B", "C" }));
    laidOut (strip, 150, stripHeight);
    int calls = 0;
    strip.onSelect = [&calls] (int) { ++calls; };

    // 99 is past the last index, so it clamps to 2, the third cell.
    strip.setSelected (99);
    EXPECT_EQ (strip.getSelected(), 2);
    EXPECT_EQ (filledCells (strip), (std::vector<bool> { false, false, true }));

    strip.setSelected (-5);
    EXPECT_EQ (strip.getSelected(), -1);
    EXPECT_EQ (filledCells (strip), (std::vector<bool> { false, false, false }));

    EXPECT_EQ (calls, 0) << "selecting from code is not a press";
}

TEST (WidgetCellStrip, AClickSelectsItsCellAndTellsTheOwnerEvenWhenAlreadySelected)
{
    hx::test::Mouse mouse;
    CellStrip strip { false, 4 };
    strip.setCells (cellsCalled ({ "A", "B", "C" }));
    // 92 pixels for three cells: 31, 31 and 30 wide, at 0, 35 and 70.
    laidOut (strip, 100, stripHeight);
    std::vector<int> pressed;
    strip.onSelect = [&pressed] (int index) { pressed.push_back (index); };

    mouse.click (strip, { 50.0f, 10.0f });
    // The second click on the already selected cell is still reported, which is why 1 appears
    // twice below.
    mouse.click (strip, { 50.0f, 10.0f });
    mouse.click (strip, { 33.0f, 10.0f }); // in the gap between the first two cells
    // x 99 lies in the third cell, which spans 70 to 100.
    mouse.click (strip, { 99.0f, 10.0f });

    EXPECT_EQ (pressed, (std::vector<int> { 1, 1, 2 }));
    EXPECT_EQ (strip.getSelected(), 2);
}

TEST (WidgetCellStrip, ArrowKeysStepTheSelectionAndStopAtTheEnds)
{
    CellStrip strip { true, 0 };
    strip.setCells (cellsCalled ({ "FOCUS", "ALL SIX", "EMPHASIS" }));
    std::vector<int> pressed;
    strip.onSelect = [&pressed] (int index) { pressed.push_back (index); };
    const juce::KeyPress left { juce::KeyPress::leftKey }, right { juce::KeyPress::rightKey };

    // Every press returns true, even the steps past an end that change nothing.
    for (const auto& key : { right, right, right, left, left, left })
        EXPECT_TRUE (strip.keyPressed (key));

    EXPECT_EQ (pressed, (std::vector<int> { 1, 2, 1, 0 })) << "a step past an end changes nothing";
    EXPECT_EQ (strip.getSelected(), 0);
    // Up and down are not taken by the strip, so keyPressed returns false and leaves them to
    // whoever handles them next.
    EXPECT_FALSE (strip.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
}
} // namespace
