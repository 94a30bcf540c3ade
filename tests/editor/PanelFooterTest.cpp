/*
 * Drives the bench's footer bar through the PanelFixture's simulated mouse, host parameter writes,
 * processor fields and timer ticks, then checks what the footer shows and how it lays itself out.
 * The Footer fixture reaches the footer through the bench each time and can open it directly,
 * asserting the expanded height. Two parameterised suites feed table rows through GetParam: one on
 * where a press toggles the footer, one on the three choice strips. The fixed tests pin the
 * expanded layout of a 1132-pixel footer, the design-height change and single window refit per
 * toggle, the auto-gain and crest texts, and repaint counts taken with RepaintRecorder.
 */
#include "PanelFixture.h"
#include "editor/look/Bench.h"
#include "support/NamedCases.h"
#include "support/RepaintRecorder.h"

#include <array>

namespace
{
using hx::bench::CellStrip;
using hx::bench::FooterBar;
using hx::test::PrintTo;

class Footer : public hx::test::PanelFixture
{
protected:
    // Looked up through the bench on every call, so the fixture holds no reference of its own.
    FooterBar& footer() { return bench().getFooter(); }

    // Opens the footer with setOpen rather than a click; the ASSERT fails the test but returns
    // only from this helper.
    void expand()
    {
        footer().setOpen (true);
        ASSERT_EQ (footer().getHeight(), FooterBar::expandedHeight());
    }

    /** Counts the editor window's size changes. */
    struct Resizes : juce::ComponentListener
    {
        int count = 0;
        // Adds one only when wasResized is set, so pure moves add nothing and a refit that both
        // moves and resizes counts once.
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override { count += wasResized ? 1 : 0; }
    };
};

// One row of the press table: the starting state, the press point and whether the press should
// flip the footer.
struct ToggleCase
{
    const char* name;
    bool expanded;
    /** Where the press lands, in the footer's pixels: a negative y counts up from its bottom, a negative
        x means on the In Trim knob. */
    juce::Point<int> at;
    // The footer must end open exactly when expanded and toggles differ.
    bool toggles;
};

class FooterToggle : public Footer, public testing::WithParamInterface<ToggleCase>
{
};

// Only the top line toggles; the expanded footer's controls and the space around them do not collapse it.
TEST_P (FooterToggle, OnlyTheTopThirtyPixelsToggle)
{
    const auto& c = GetParam();
    // Opened before the callback below is installed, so this expansion is not counted as a design
    // change.
    if (c.expanded)
        expand();
    int designChanges = 0;
    // Counts design-size callbacks caused by the click alone: one for a toggle, none otherwise.
    bench().onDesignSizeChange = [&designChanges] { ++designChanges; };

    // The first knob cell; its centre is the press point for any row whose x is negative, whatever
    // its y.
    const auto& knob = *footer().getKnobCells().front();
    // A negative y is added to the current height, so { 600, -8 } on the expanded footer lands 8
    // pixels above its bottom edge.
    const auto at = c.at.x < 0 ? centreOnBench (knob)
                               : onBench (footer(), { c.at.x, c.at.y < 0 ? footer().getHeight() + c.at.y : c.at.y });
    // For presses meant for the footer's own surface, checks that no child sits under the point,
    // so the result cannot come from hitting a child instead.
    ASSERT_TRUE (c.at.x < 0 || &hx::test::Mouse::targetAt (bench(), at) == &footer()) << "not on the footer itself";
    mouse.click (bench(), at);

    EXPECT_EQ (footer().isOpen(), c.expanded != c.toggles);
    EXPECT_EQ (designChanges, c.toggles ? 1 : 0);
    // Knob cells must be visible exactly when the footer ends open, whichever way the click went.
    for (const auto& cell : footer().getKnobCells())
        EXPECT_EQ (cell->isVisible(), footer().isOpen());
}

// On the open footer y 30 still toggles and y 31 does not, which puts the boundary between those
// two rows; collapsed, presses down to y 29 open it.
INSTANTIATE_TEST_SUITE_P (Panel,
                          FooterToggle,
                          testing::Values (ToggleCase { "CollapsedOnItsText", false, { 40, 15 }, true },
                                           ToggleCase { "CollapsedOnTheChevron", false, { 1110, 14 }, true },
                                           ToggleCase { "CollapsedOnItsLastRow", false, { 600, 29 }, true },
                                           ToggleCase { "ExpandedOnTheTopLine", true, { 40, 5 }, true },
                                           ToggleCase { "ExpandedOnThirtyDown", true, { 40, 30 }, true },
                                           ToggleCase { "ExpandedJustBelowTheTopLine", true, { 40, 31 }, false },
                                           ToggleCase { "ExpandedOnAKnob", true, { -1, 0 }, false },
                                           ToggleCase { "ExpandedOnTheFigures", true, { 600, -8 }, false }),
                          hx::test::caseName<ToggleCase>);

// Checks the open footer's layout at a width of 1132: three knob cells in a fixed order on y 42,
// the global mix, three equal strips and the delta chip held 16 pixels from the right edge.
TEST_F (Footer, ExpandedAt1180TheMasterControlsSitWhereTheyShould)
{
    expand();
    ASSERT_EQ (footer().getWidth(), 1132);
    const auto& knobs = footer().getKnobCells();
    ASSERT_EQ (knobs.size(), 3u);
    const std::array<const char*, 3> ids { "in_gain", "push", "out_gain" };
    const std::array<int, 3> xs { 16, 90, 164 };
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        EXPECT_EQ (knobs[i]->getComponentID(), ids[i]);
        EXPECT_EQ (knobs[i]->getBounds().getPosition(), juce::Point<int> (xs[i], 42));
    }
    EXPECT_EQ (footer().getGlobalMix().getX(), 248);
    EXPECT_EQ (footer().getGlobalMix().getWidth(), 150);

    // The delta chip's label decides its width, and what it leaves decides the strips' width.
    const auto chipWidth = footer().getDeltaChip().designWidth();
    // Width left once the chip and a fixed 238 pixels are taken; the assert keeps the strip width
    // below from being tested on a crowded row.
    const auto left = 1132 - chipWidth - 238;
    ASSERT_GE (left, 600);
    // A chip 100 wide leaves 794, and (794 - 240) / 3 = 184 by integer division, below the 250
    // cap.
    const auto stripWidth = std::min ((left - 240) / 3, 250);
    auto& latency = footer().getLatencyStrip();
    auto& oversampling = footer().getOversamplingStrip();
    auto& autoGain = footer().getAutoGainStrip();
    // Every strip gets the computed width, a height of 28 and the chip's y, so all four sit on one
    // row.
    for (auto* strip : { &latency, &oversampling, &autoGain })
    {
        EXPECT_EQ (strip->getWidth(), stripWidth) << strip->getComponentID();
        EXPECT_EQ (strip->getHeight(), 28);
        EXPECT_EQ (strip->getY(), footer().getDeltaChip().getY());
    }
    // The strips run left to right with 12-pixel gaps, after the mix and before the chip.
    EXPECT_EQ (oversampling.getX(), latency.getRight() + 12);
    EXPECT_EQ (autoGain.getX(), oversampling.getRight() + 12);
    EXPECT_GT (latency.getX(), footer().getGlobalMix().getRight());
    EXPECT_LT (autoGain.getRight(), footer().getDeltaChip().getX());
    EXPECT_EQ (footer().getDeltaChip().getBounds().getRight(), 1132 - 16);
}

TEST_F (Footer, ExpandingAndCollapsingChangeTheDesignByTheExpandedFooterAndRefitTheWindowOnce)
{
    const auto collapsedHeight = bench().designHeight();
    Resizes resizes;
    // Listens on the editor rather than the bench, so the count is of window refits.
    editor->addComponentListener (&resizes);

    // { 40, 15 } lies in the toggling band both collapsed and open, so the same click opens and,
    // below, closes.
    mouse.click (bench(), onBench (footer(), { 40, 15 }));

    EXPECT_EQ (bench().designHeight(), collapsedHeight + FooterBar::expandedHeight() - FooterBar::collapsedHeight);
    EXPECT_EQ (resizes.count, 1);
    EXPECT_EQ (bench().getHeight(), bench().designHeight());
    EXPECT_EQ (footer().getBottom(), bench().designHeight() - 24);
    // The expected height is the design height times width over design width; the 1.0 tolerance
    // allows for rounding to whole pixels.
    const auto scale = static_cast<double> (editor->getWidth()) / bench().designWidth();
    EXPECT_NEAR (editor->getHeight(), bench().designHeight() * scale, 1.0) << "the window keeps the bench's aspect";

    // Cleared so the collapse below is counted on its own.
    resizes.count = 0;
    mouse.click (bench(), onBench (footer(), { 40, 15 }));
    EXPECT_EQ (bench().designHeight(), collapsedHeight);
    EXPECT_EQ (bench().getHeight(), collapsedHeight);
    EXPECT_EQ (resizes.count, 1) << "collapsing refits once too";
    // Detached before the local listener goes out of scope, since the editor outlives it.
    editor->removeComponentListener (&resizes);
}

// "SETTLING" stands for a static gain that has not locked yet. Off is always matched, so it never
// settles; in the static mode it shows until the processor reports the gain locked.
TEST_F (Footer, SettlingShowsOnlyWhileTheStaticGainIsUnlocked)
{
    // Attached before any change, so resetting it before a tick leaves only that tick's repaints
    // in the count.
    auto& repaints = hx::test::RepaintRecorder::attachTo (footer());

    // Twenty blocks in mode 0 give the processor time to report before the first check.
    setFromHost ("autogain_mode", 0.0f);
    for (int block = 0; block < 20; ++block)
        processBlock();
    tick();
    EXPECT_FALSE (footer().autoGainText().contains ("SETTLING")) << footer().autoGainText();

    setFromHost ("autogain_mode", 1.0f);
    processBlock();
    // Confirms the premise: right after the switch to mode 1 the processor's autoGainMatched flag
    // is still false.
    ASSERT_FALSE (processor.autoGainMatched.load()) << "a static gain just switched on is not locked";
    repaints.reset();
    tick();
    EXPECT_TRUE (footer().autoGainText().contains ("SETTLING")) << footer().autoGainText();
    EXPECT_GT (repaints.count, 0);

    // Written straight into the processor's flag, which the next tick must pick up.
    processor.autoGainMatched = true; // locked
    repaints.reset();
    tick();
    EXPECT_FALSE (footer().autoGainText().contains ("SETTLING")) << footer().autoGainText();
    EXPECT_GT (repaints.count, 0);
    // A second tick with nothing changed is expected to cause no repaint.
    repaints.reset();
    tick();
    EXPECT_EQ (repaints.count, 0) << "nothing changed";
}

// The input figure comes first and each figure has one decimal: 12.04 shows as 12.0 and zero as
// 0.0.
TEST_F (Footer, TheCrestPairReadsFromInputToOutput)
{
    struct Case
    {
        float inDb, outDb;
        const char* text;
    };
    // The character that takes the place of the ASCII "->" in each expected text below.
    const juce::String arrow (juce::CharPointer_UTF8 ("\xe2\x86\x92"));
    for (const auto& c : { Case { 12.0f, 9.0f, "CREST 12.0 -> 9.0 dB" },
                           Case { 9.0f, 12.04f, "CREST 9.0 -> 12.0 dB" },
                           Case { 0.0f, 0.0f, "CREST 0.0 -> 0.0 dB" } })
    {
        // Written directly on the processor; one tick then carries them into the footer's text.
        processor.inputCrestDb = c.inDb;
        processor.outputCrestDb = c.outDb;
        tick();
        EXPECT_EQ (footer().crestText(), juce::String (c.text).replace ("->", arrow));
    }
}

struct ChoiceCase
{
    const char* name;
    // Called on the footer as (footer().*c.strip)(), so a row names which of the three getters to
    // use.
    CellStrip& (FooterBar::*strip)();
    const char* id;
    int clicked, fromHost;
};

class FooterChoice : public Footer, public testing::WithParamInterface<ChoiceCase>
{
};

TEST_P (FooterChoice, AStripSetsItsChoiceAsOneGestureAndFollowsTheHost)
{
    const auto& c = GetParam();
    expand();
    auto& strip = (footer().*c.strip)();
    EXPECT_EQ (strip.getComponentID(), c.id);

    // The centre of cell c.clicked in strip coordinates, mapped onto the bench.
    mouse.click (bench(), centreOnBench (strip, strip.cellBounds (c.clicked)));
    // The parameter's plain value must equal the clicked cell's index.
    EXPECT_EQ (plain (c.id), static_cast<float> (c.clicked));
    EXPECT_TRUE (recorder.isOneGesture (c.id));
    EXPECT_EQ (strip.getSelected(), c.clicked);

    // A host write must move the selection too, so the strip follows the parameter and not only
    // its own clicks.
    setFromHost (c.id, static_cast<float> (c.fromHost));
    EXPECT_EQ (strip.getSelected(), c.fromHost);
}

// Each row clicks a nonzero cell and the host then writes 0, so both steps show as changes.
INSTANTIATE_TEST_SUITE_P (
    Panel,
    FooterChoice,
    testing::Values (ChoiceCase { "LatencyClass", &FooterBar::getLatencyStrip, "latency_class", 2, 0 },
                     ChoiceCase { "Oversampling", &FooterBar::getOversamplingStrip, "os_factor", 4, 0 },
                     ChoiceCase { "AutomaticGain", &FooterBar::getAutoGainStrip, "autogain_mode", 2, 0 }),
    hx::test::caseName<ChoiceCase>);
} // namespace
