/*
 * Tests how the editor window chooses, limits and remembers its scale. The parameterised
 * OpeningScale suite runs openingScale over fitScale for a 1180 x 1000 design, with several saved
 * scales and displays. The EditorWindow tests open a real editor on the fixture's processor and
 * check four things: the window size, the bench's scale transform, the constrainer's limits, and
 * whether the "editorScale" property of the processor state gets written. GlyphHeights repaints
 * the smallest window to measure its smallest text. The last test opens and closes the editor
 * repeatedly while the processor runs audio.
 */
#include "EditorFixture.h"
#include "editor/EditorScale.h"
#include "editor/look/Drawing.h"
#include "support/NamedCases.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using hx::test::PrintTo;

// One opening case: a saved scale, the display's user area (empty for no display), and the scale
// openingScale must return.
struct FitCase
{
    const char* name;
    double savedScale;
    std::optional<juce::Rectangle<int>> userArea;
    double expectedScale;
};

class OpeningScale : public testing::TestWithParam<FitCase>
{
};

// A design of 1180 x 1000 on a 1920 x 1050 desktop fits at min (0.97 * 1920 / 1180, 0.94 * 1050 / 1000).
TEST_P (OpeningScale, SavedScaleWithinTheLimitsElseTheFit)
{
    const auto& c = GetParam();
    // On the 1920 x 1050 desktop the fit is min (1.578, 0.987) = 0.987, so height governs. On 1100
    // x 957 it is min (0.904, 0.8996) = 0.8996, which lowers a saved 1.5. The expected values are
    // computed in double, hence the 1e-9 tolerance.
    const auto scale = hx::bench::openingScale (c.savedScale, hx::bench::fitScale (1180, 1000, c.userArea));
    EXPECT_NEAR (scale, c.expectedScale, 1e-9);
}

const juce::Rectangle<int> desktop { 0, 0, 1920, 1050 };
// Per these cases, 0.0 and 0.01 both count as no saved scale and take the fit. 0.3 is raised to
// the 0.55 floor, and so is the 400 x 300 fit of about 0.28. No display gives 2.4.
INSTANTIATE_TEST_SUITE_P (
    EditorWindow,
    OpeningScale,
    testing::Values (
        FitCase { "NoSavedScaleFitsTheDisplay", 0.0, desktop, 0.94 * 1050 / 1000 },
        FitCase { "ASavedScaleOfAHundredthCountsAsNone", 0.01, desktop, 0.94 * 1050 / 1000 },
        FitCase { "SavedScaleIsKept", 0.8, desktop, 0.8 },
        FitCase { "SavedScaleBelowTheLimitIsRaised", 0.3, desktop, 0.55 },
        FitCase { "SavedScaleAboveTheDisplayIsLowered",
                  1.5,
                  juce::Rectangle<int> (0, 0, 1100, 957),
                  0.94 * 957 / 1000 },
        FitCase { "NoDisplayOpensAt2_4", 0.0, std::nullopt, 2.4 },
        FitCase { "ADisplayTooSmallStillGivesTheSmallestScale", 0.0, juce::Rectangle<int> (0, 0, 400, 300), 0.55 }),
    hx::test::caseName<FitCase>);

class EditorWindow : public hx::test::EditorFixture
{
protected:
    // The fit the editor should pick for whatever design size the view reports, on the fixture's
    // current userArea, so the tests follow view changes.
    double fitFor (const hx::bench::BenchView& view) const
    {
        return hx::bench::fitScale (view.designWidth(), view.designHeight(), userArea);
    }
};

/** A software renderer that notes the smallest height, in its own pixels, of the glyphs it draws. */
class GlyphHeights : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Font height times the renderer's physical pixel scale gives the glyph's height in the
    // image's own pixels. The glyph is still drawn afterwards, so painting is unchanged.
    void drawGlyph (int glyph, const juce::AffineTransform& transform) override
    {
        smallest = std::min (smallest, getFont().getHeight() * getPhysicalPixelScaleFactor());
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyph, transform);
    }

    // Starts at the float maximum so the first glyph always lowers it. If nothing draws text, the
    // check below passes.
    float smallest = std::numeric_limits<float>::max();
};

// At the smallest window every view draws its text at least six pixels tall (the 7 and 8 point labels
// would be 5.5 and 5.9); the full-size window keeps every font as designed.
TEST_F (EditorWindow, AtTheSmallestSizeNoTextIsDrawnBelowSixPixels)
{
    auto& window = openEditor();
    for (const auto view : { hx::bench::View::focus, hx::bench::View::allSix, hx::bench::View::emphasis })
    {
        bench().setView (view);
        // The constrainer's minimum size is the smallest window the user can drag to, for the
        // current view.
        const auto smallest = window.getConstrainer();
        window.setSize (smallest->getMinimumWidth(), smallest->getMinimumHeight());
        // Asserted first so the pixel check really runs at the minimum scale. The tolerance covers
        // integer window sizes.
        ASSERT_NEAR (bench().getTransform().mat00, hx::bench::minimumScale, 0.002);

        juce::Image picture (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
        GlyphHeights heights (picture);
        juce::Graphics g (heights);
        // Paints the whole component tree through GlyphHeights into a cleared image of the
        // window's size.
        window.paintEntireComponent (g, true);
        // The 0.001 slack absorbs float rounding of height times scale.
        EXPECT_GE (heights.smallest, hx::bench::smallestTextPixels - 0.001f) << "view " << static_cast<int> (view);
    }
}

TEST_F (EditorWindow, OpensAtTheFittedSizeWithoutStoringIt)
{
    auto& window = openEditor();
    const auto& view = bench();
    const auto fit = fitFor (view);
    // The window size is the design size times the fit, truncated by the cast.
    EXPECT_EQ (window.getWidth(), static_cast<int> (view.designWidth() * fit));
    EXPECT_EQ (window.getHeight(), static_cast<int> (view.designHeight() * fit));
    // Opening at a fitted size writes nothing; only a user resize stores a scale, as the next test
    // shows.
    EXPECT_TRUE (storedScale().isVoid());

    // The bench is laid out at design size and drawn scaled into the window.
    EXPECT_EQ (view.getBounds(), juce::Rectangle<int> (0, 0, view.designWidth(), view.designHeight()));
    EXPECT_NEAR (view.getTransform().mat00, fit, 0.002);

    auto* limits = window.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The minimum is 0.55 of the design width, floored; for a 1180 wide design that is 649. The
    // maximum height is the design height, so the window never exceeds scale 1.
    EXPECT_EQ (limits->getMinimumWidth(), static_cast<int> (std::floor (0.55 * view.designWidth())));
    EXPECT_EQ (limits->getMaximumHeight(), view.designHeight());
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), static_cast<double> (view.designWidth()) / view.designHeight());
}

TEST_F (EditorWindow, AUserResizeIsStoredAndComesBackInAFreshInstance)
{
    auto& window = openEditor();
    const auto designWidth = bench().designWidth(), designHeight = bench().designHeight();
    // A resize to 0.7 of design size is stored as a scale near 0.7. Integer window sizes make it
    // inexact, hence the 0.002 tolerance.
    window.setSize (static_cast<int> (designWidth * 0.7), static_cast<int> (designHeight * 0.7));
    EXPECT_NEAR (static_cast<double> (storedScale()), 0.7, 0.002);

    // Round-trips the state through getStateInformation into a fresh processor, so the stored
    // scale must travel with the plugin state.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    HalvexAudioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    HalvexAudioProcessorEditor reopened (restored, [this] { return userArea; });
    EXPECT_EQ (reopened.getWidth(), static_cast<int> (designWidth * static_cast<double> (storedScale())));
    EXPECT_EQ (reopened.getHeight(), static_cast<int> (designHeight * static_cast<double> (storedScale())));
}

TEST_F (EditorWindow, AViewChangeRefitsAtTheSavedScaleWithoutStoringIt)
{
    // A scale saved before the editor opens stands for one the user chose earlier.
    processor.apvts.state.setProperty ("editorScale", 0.8, nullptr);
    auto& window = openEditor();
    // All six has a different design size, so the window refits at the saved 0.8. The exact
    // comparison on the stored scale shows it was not rewritten.
    bench().setView (hx::bench::View::allSix);
    EXPECT_EQ (window.getWidth(), static_cast<int> (bench().designWidth() * 0.8));
    EXPECT_EQ (window.getHeight(), static_cast<int> (bench().designHeight() * 0.8));
    EXPECT_EQ (static_cast<double> (storedScale()), 0.8);

    // With no scale chosen, the new view fits the display and still nothing is stored.
    processor.apvts.state.removeProperty ("editorScale", nullptr);
    bench().setView (hx::bench::View::focus);
    EXPECT_EQ (window.getWidth(), static_cast<int> (bench().designWidth() * fitFor (bench())));
    EXPECT_TRUE (storedScale().isVoid());
}

TEST_F (EditorWindow, WithoutADisplayItOpensAt2_4)
{
    // The user-area callback now returns nullopt, which means no display.
    userArea.reset();
    auto& window = openEditor();
    EXPECT_EQ (window.getWidth(), static_cast<int> (bench().designWidth() * 2.4));
}

TEST_F (EditorWindow, OpeningAndClosingRepeatedlyLeavesTheProcessorWorking)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 20; ++i)
    {
        // Each pass runs one timer update while the editor is alive, then processes a block and
        // destroys the editor.
        openEditor().timerCallback();
        buffer.clear();
        processor.processBlock (buffer, midi);
        editor.reset();
    }
    // After the last reset the processor holds no active editor.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
} // namespace
