/*
 * Tests the bench editor's frame on a bare processor, without a host: its opening view and
 * station, view changes through the header tabs and the design-size callback they fire, the design
 * height per view, the header meters' repaint rule and text, keyboard focus order and clicks, and
 * the master switch's layout. Each test gets a fresh processor and view from the fixture, already
 * at the design size. The Mouse helper clicks at points in the view's coordinates, so positions
 * inside the header are converted first.
 */
#include "EditorFixture.h"
#include "editor/look/Bench.h"
#include "editor/widgets/KnobCell.h"
#include "support/Mouse.h"
#include "support/RepaintRecorder.h"

namespace
{
using hx::bench::View;

class BenchFrame : public testing::Test
{
protected:
    // The callback is installed after setSize, so the initial sizing is not counted and
    // designSizeChanges starts each test at zero.
    BenchFrame()
    {
        view.setVisible (true);
        view.setSize (view.designWidth(), view.designHeight());
        view.onDesignSizeChange = [this] { ++designSizeChanges; };
    }

    // Takes a tab cell's centre in the tabs' own coordinates and maps it into the view's, where
    // mouse.click expects it; the cell index is the View value as an integer, so focus is cell 0
    // and emphasis cell 2.
    juce::Point<float> tabCentre (View tab)
    {
        auto& tabs = view.getHeader().getViewTabs();
        return view.getLocalPoint (&tabs, tabs.cellBounds (static_cast<int> (tab)).getCentre()).toFloat();
    }

    // Declared before the view, so it is constructed first and destroyed after the view that
    // refers to it.
    HalvexAudioProcessor processor;
    hx::bench::BenchView view { processor };
    int designSizeChanges = 0;
    hx::test::Mouse mouse;
};

TEST_F (BenchFrame, OpensInFocusOnSaturationAtTheNarrowDesignWidth)
{
    EXPECT_EQ (view.getView(), View::focus);
    EXPECT_EQ (view.getStation(), 3);
    EXPECT_EQ (view.designWidth(), 1180);
    EXPECT_EQ (view.getHeader().getViewTabs().getSelected(), 0);
    EXPECT_EQ (view.getHeader().getBounds(), juce::Rectangle<int> (24, 22, 1132, 62));
}

TEST_F (BenchFrame, ChoosingAViewFromTheTabsResizesTheDesignOnce)
{
    const auto focusHeight = view.designHeight();
    // One click on another view's tab changes the design width and fires the callback exactly
    // once.
    mouse.click (view, tabCentre (View::allSix));
    EXPECT_EQ (view.getView(), View::allSix);
    EXPECT_EQ (view.designWidth(), hx::bench::AllSixView::designWidth());
    EXPECT_EQ (view.designWidth(), 2147); // four knobs a row on the widest card
    EXPECT_EQ (designSizeChanges, 1);

    mouse.click (view, tabCentre (View::allSix));
    EXPECT_EQ (designSizeChanges, 1) << "the current view chosen again changes nothing";

    mouse.click (view, tabCentre (View::emphasis));
    EXPECT_EQ (view.getView(), View::emphasis);
    EXPECT_EQ (view.designWidth(), 1180);
    EXPECT_EQ (view.getHeader().getViewTabs().getSelected(), 2);
    EXPECT_EQ (designSizeChanges, 2);

    // A direct setView fires the callback too, which is why the count reaches 3.
    view.setView (View::focus);
    EXPECT_EQ (view.designHeight(), focusHeight);
    EXPECT_EQ (view.getHeader().getViewTabs().getSelected(), 0);
    EXPECT_EQ (designSizeChanges, 3);
}

TEST_F (BenchFrame, TheFooterEndsTwentyFourPixelsAboveTheBottomInEveryView)
{
    // The panels above the footer end at these heights; the collapsed footer is 30 high, 14 below.
    const auto m8 = static_cast<int> (std::ceil (hx::bench::fonts::mono (8, 0.2f, true).getHeight()));
    // Focus ends at the plate's bottom: 330 above the plate, then 368 below it, before the
    // footer's 14 + 30 and the 24 margin.
    const auto plateBottom = 330 + hx::bench::DetailPlate::designHeight() + 368;
    EXPECT_EQ (view.designHeight(), plateBottom + 14 + 30 + 24);
    view.setView (View::emphasis);
    // Emphasis: 520, an 8-point mono line rounded up to whole pixels, a knob cell for 52, then
    // 402, before the same 68 pixels of footer and margin.
    EXPECT_EQ (view.designHeight(), 520 + m8 + hx::bench::KnobCell::heightFor (52) + 402 + 14 + 30 + 24);
}

TEST_F (BenchFrame, HeaderMetersRepaintOnlyWhenTheShownTenthChanges)
{
    auto& header = view.getHeader();
    auto& repaints = hx::test::RepaintRecorder::attachTo (header);

    // With no audio yet, the shown values already read −inf, so a tick has nothing to repaint.
    view.tick();
    EXPECT_EQ (repaints.count, 0) << "before any audio both meters read -inf";
    processor.inputPeakDb = -240.0f; // digital silence, as the processor's arithmetic holds it
    processor.outputPeakDb = -243.0f;
    view.tick();
    EXPECT_EQ (repaints.count, 0) << "silence reads -inf as well";

    processor.inputPeakDb = -12.04f;
    view.tick();
    EXPECT_EQ (repaints.count, 1);
    EXPECT_FLOAT_EQ (header.getShownInPeakDb(), -12.04f);

    repaints.reset();
    processor.inputPeakDb = -11.96f; // still -12.0
    // −100.04 still reads −inf, as −243 did, so the output meter does not repaint either.
    processor.outputPeakDb = -100.04f;
    view.tick();
    EXPECT_EQ (repaints.count, 0);

    processor.outputPeakDb = -3.06f;
    view.tick();
    EXPECT_EQ (repaints.count, 1);
    EXPECT_FLOAT_EQ (header.getShownOutPeakDb(), -3.06f);
}

TEST (HeaderMeter, PeaksReadOneDecimalDownToMinusInfinityFromTheFloor)
{
    // The negative readings start with this character rather than an ASCII hyphen; 0.0 and 3.1
    // carry no sign.
    const juce::String minus { juce::CharPointer_UTF8 ("\xe2\x88\x92") };
    // Values are rounded to a tenth first: −99.96 rounds to −100.0 and reads −inf, while −99.94
    // rounds to −99.9 and is shown.
    const std::vector<std::pair<float, juce::String>> readings {
        { -243.0f, minus + "inf" },
        { -240.0f, minus + "inf" },
        { -100.04f, minus + "inf" },
        { -99.96f, minus + "inf" },
        { -99.94f, minus + "99.9" },
        { -12.04f, minus + "12.0" },
        { 0.0f, "0.0" },
        { 3.06f, "3.1" },
    };
    for (const auto& [peakDb, shown] : readings)
        EXPECT_EQ (hx::bench::HeaderBar::peakText (peakDb), shown) << peakDb << " dBFS";
}

TEST_F (BenchFrame, ALongerMeterReadingGrowsLeftAndNeverReachesTheTabs)
{
    // The meters are painted leftward from 26 pixels before the tabs: render and look for ink there.
    auto& header = view.getHeader();
    // Both meters at −100, which the table above shows reading −inf.
    processor.inputPeakDb = -100.0f;
    processor.outputPeakDb = -100.0f;
    view.tick();
    const auto image = header.createComponentSnapshot (header.getLocalBounds());
    // The scan covers the 25 columns from gapLeft + 1 up to the tabs' left edge, over every row;
    // any pixel that is not fully transparent fails.
    const auto gapLeft = header.getViewTabs().getX() - 26;
    for (int y = 0; y < header.getHeight(); ++y)
        for (int x = gapLeft + 1; x < header.getViewTabs().getX(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "ink at " << x << "," << y;
}

TEST_F (BenchFrame, EveryControlIsNamedAndTabbedInReadingOrder)
{
    // Gathers titles in the order the focus traverser visits controls, which is the order Tab
    // moves through them.
    const auto titlesInTabOrder = [this]
    {
        juce::StringArray titles;
        for (auto* control : juce::KeyboardFocusTraverser().getAllComponents (&view))
            titles.add (control->getTitle());
        return titles;
    };
    EXPECT_EQ (titlesInTabOrder(),
               juce::StringArray ({ "View",
                                    "Engage",
                                    "Saturation Engage EQ",
                                    "Saturation Musical",
                                    "Fast Comp Power",
                                    "Slow Comp Power",
                                    "Upward Comp Power",
                                    "Saturation Power",
                                    "Limiter Power",
                                    "Clipper Power",
                                    "Saturation Model",
                                    "Saturation Mix",
                                    "Saturation Auto Stage",
                                    "Saturation Drive",
                                    "Saturation Hardness",
                                    "Saturation Asymmetry",
                                    "Saturation Output",
                                    "Advanced" }));

    // The cards read one at a time, and the expanded footer's controls follow its toggle.
    view.setView (View::allSix);
    view.getFooter().setOpen (true);
    const auto titles = titlesInTabOrder();
    EXPECT_EQ (titles.indexOf ("Fast Comp Output") + 1, titles.indexOf ("Fast Comp Mix"));
    EXPECT_EQ (titles.indexOf ("Fast Comp EQ") + 1, titles.indexOf ("Slow Comp Power"));
    // With the footer open, Advanced is followed by exactly eight controls, the last of them
    // Delta.
    EXPECT_EQ (titles[titles.size() - 9], "Advanced");
    EXPECT_EQ (titles[titles.size() - 1], "Delta");
    EXPECT_FALSE (titles.contains (""));
}

// A click acts on a control without taking the keyboard focus, in every view: the keys a host uses
// itself (Space for its transport) still reach it after a click, and a focus ring shows only where
// Tab put the focus.
TEST_F (BenchFrame, NoControlTakesTheKeyboardFocusOnAClick)
{
    view.getFooter().setOpen (true);
    for (const auto shown : { View::focus, View::allSix, View::emphasis })
    {
        view.setView (shown);
        // Every control Tab can reach in the current view, at least eleven of them.
        const auto controls = juce::KeyboardFocusTraverser().getAllComponents (&view);
        EXPECT_GT (controls.size(), 10u);
        for (auto* control : controls)
            EXPECT_FALSE (control->getMouseClickGrabsKeyboardFocus()) << control->getTitle();
    }
}

TEST_F (BenchFrame, TheMasterSwitchMakesRoomWhenItReadsBypassed)
{
    auto& header = view.getHeader();
    auto& master = header.getMasterSwitch();
    const auto engagedWidth = master.getWidth();
    // Clicks the switch's centre, which turns the host "bypass" parameter on; the switch then
    // widens but stays flush with the header's right edge, and the tabs move so they still end 26
    // pixels left of it.
    mouse.click (view, view.getLocalPoint (&master, master.getLocalBounds().getCentre()).toFloat());
    EXPECT_EQ (processor.apvts.getRawParameterValue ("bypass")->load(), 1.0f);
    EXPECT_GT (master.getWidth(), engagedWidth);
    EXPECT_EQ (master.getRight(), header.getWidth());
    EXPECT_EQ (header.getViewTabs().getRight(), master.getX() - 26);
}
} // namespace
