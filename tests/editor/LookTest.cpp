/*
 * Tests the bench's look helpers. The station tables clamp their indices and share lists, and the
 * model names match each station's choice parameter. The other helpers covered are harmonic
 * prints, guts glyphs, the contrasting ink picked for a background, signed dB text, font
 * construction and family fallback, and the switch between the two palette finishes. One test
 * measures the WCAG 2 contrast of every text ink in the bone palette against the surfaces it is
 * drawn on.
 */
#include "editor/eq/EqStyle.h"
#include "editor/look/Bench.h"
#include "editor/look/EmbeddedFaces.h"
#include "support/NamedCases.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace
{
using namespace hx::bench;
// The minus sign that signedDb writes, used to build the expected strings.
const juce::String minus { juce::CharPointer_UTF8 ("\xe2\x88\x92") };

// Station 7 reads as CLIPPER and -2 as FAST COMP, so indices clamp to the first and last station.
// Address comparisons prove that lookups return one shared list object for stations 0 and 1 and
// for clamped indices.
TEST (StationTables, IndicesOutOfRangeClampAndListsAreShared)
{
    EXPECT_EQ (hueFor (-1), hueFor (0));
    EXPECT_EQ (hueFor (0), col::mark);
    EXPECT_EQ (hueFor (9), juce::Colour (0xffbe9822));
    EXPECT_EQ (stationInfo (7).title, "CLIPPER");
    EXPECT_EQ (stationInfo (-2).title, "FAST COMP");
    EXPECT_EQ (&modelsFor (0), &modelsFor (1));
    EXPECT_EQ (&modelsFor (-3), &modelsFor (0));
    EXPECT_EQ (&knobsFor (6), &knobsFor (0));
    EXPECT_EQ (knobsFor (2).size(), 10u);
    EXPECT_EQ (modelsFor (3)[0].circuit, juce::String (juce::CharPointer_UTF8 ("TANH \xc2\xb7 TRANSPARENT")));
}

struct PrintCase
{
    const char* name;
    int station, model;
    float h2, h3;
};
using hx::test::PrintTo;

class HarmonicPrints : public testing::TestWithParam<PrintCase>
{
};

TEST_P (HarmonicPrints, ComeFromTheStationsListWithTheModelClamped)
{
    const auto& c = GetParam();
    // harmonicPrint returns a pointer to at least two values, the second and third harmonic
    // levels.
    const auto* print = harmonicPrint (c.station, c.model);
    EXPECT_FLOAT_EQ (print[0], c.h2);
    EXPECT_FLOAT_EQ (print[1], c.h3);
}

// Model 20 on saturation clamps to the last model and -4 to the first.
INSTANTIATE_TEST_SUITE_P (Look,
                          HarmonicPrints,
                          testing::Values (PrintCase { "CompressorHasNone", 0, 2, 0.0f, 0.0f },
                                           PrintCase { "SaturationBeyondTheListIsHard", 3, 20, 0.08f, 1.0f },
                                           PrintCase { "SaturationBelowTheListIsSilk", 3, -4, 0.05f, 1.0f },
                                           PrintCase { "CleanLimiterHasNone", 4, 0, 0.0f, 0.0f },
                                           PrintCase { "WallLimiter", 4, 3, 0.06f, 0.52f },
                                           PrintCase { "AsymmetricClipper", 5, 2, 1.0f, 0.34f }),
                          hx::test::caseName<PrintCase>);

TEST (StationTables, EveryModelNameIsTheChoiceTextOfItsParameter)
{
    hx::test::ParameterHost host;
    for (int station = 0; station < hx::numStations; ++station)
    {
        // Each station's model parameter id is its module prefix plus "_model". A failed cast
        // reports which id was not a choice parameter.
        const auto id = juce::String (hx::moduleDescs()[static_cast<size_t> (station)].prefix) + "_model";
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (host.state.getParameter (id));
        ASSERT_NE (choice, nullptr) << id;
        juce::StringArray names;
        for (const auto& model : modelsFor (station))
            names.add (model.name);
        EXPECT_EQ (names, choice->choices) << id;
    }
}

TEST (GutsGlyphs, FillAndStrokeAsDrawn)
{
    // The stack glyph has only a fill and the bridge glyph only a stroke. An unknown Guts value of
    // 42 gives both paths empty.
    const auto stack = gutsGlyph (Guts::stack);
    EXPECT_TRUE (stack.stroke.isEmpty());
    EXPECT_EQ (stack.fill.getBounds(), juce::Rectangle<float> (26, 12, 66, 35));
    EXPECT_TRUE (gutsGlyph (Guts::bridge).fill.isEmpty());
    EXPECT_FALSE (gutsGlyph (Guts::bridge).stroke.isEmpty());
    EXPECT_TRUE (gutsGlyph (static_cast<Guts> (42)).fill.isEmpty());
    EXPECT_TRUE (gutsGlyph (static_cast<Guts> (42)).stroke.isEmpty());
}

TEST (Foreground, PicksTheInkThatContrastsMore)
{
    EXPECT_FALSE (foregroundOn (hueFor (3)).isDark); // Saturation violet: light ink
    EXPECT_TRUE (foregroundOn (hueFor (5)).isDark);  // Clipper ochre: dark ink
    // White gets the dark ink and black the light one. The secondary ink is the primary colour
    // with reduced alpha.
    const auto onWhite = foregroundOn (juce::Colours::white);
    EXPECT_TRUE (onWhite.isDark);
    EXPECT_EQ (onWhite.primary, juce::Colour (0xff1a1813));
    EXPECT_EQ (onWhite.secondary, juce::Colour (0xb31a1813));
    EXPECT_EQ (foregroundOn (juce::Colours::black).primary, juce::Colour (0xffefe9d8));
    // The background's alpha plays no part.
    EXPECT_EQ (foregroundOn (hueFor (5).withAlpha (0.1f)).isDark, true);
}

/** WCAG 2 contrast of a text ink, composited over its background, against that background. */
double contrastOf (juce::Colour ink, juce::Colour background)
{
    // Relative luminance: each sRGB channel is linearised (divided by 12.92 at or below 0.03928,
    // otherwise raised to 2.4) and weighted toward green.
    const auto luminance = [] (juce::Colour colour)
    {
        const auto linear = [] (float channel)
        { return channel <= 0.03928f ? channel / 12.92 : std::pow ((channel + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear (colour.getFloatRed()) + 0.7152 * linear (colour.getFloatGreen()) +
               0.0722 * linear (colour.getFloatBlue());
    };
    // Translucent inks are first composited over the background, so they are judged as they appear
    // on screen.
    const auto a = luminance (background.overlaidWith (ink)), b = luminance (background);
    // The brighter luminance plus 0.05 over the darker plus 0.05, giving a ratio from 1 (same
    // colour) to 21.
    return (std::max (a, b) + 0.05) / (std::min (a, b) + 0.05);
}

// Every text ink of the bench on every surface it is written on reads at 4.5:1 or more at full size.
TEST (Palette, EveryTextInkReadsOnItsSurfaces)
{
    // Uses the bone palette directly, so the check does not depend on the finish currently
    // selected.
    const auto& p = Palette::bone_();
    // Surfaces carrying the wash are built by overlaying it, matching what is painted behind the
    // text.
    const auto onPaper = p.paper.overlaidWith (p.wash); // the preset bar and the footer
    const auto onPlate = p.plate.overlaidWith (p.wash); // the browser's rows
    struct Pair
    {
        const char* text;
        juce::Colour ink, background;
    };
    std::vector<Pair> pairs {
        { "ink on paper", p.ink, p.paper },
        { "ink on the bar's wash", p.ink, onPaper },
        { "muted on paper", p.muted, p.paper },
        { "muted on plate", p.muted, p.plate },
        { "muted on a closed tile", p.muted, p.tile },
        { "muted on the bar's wash", p.muted, onPaper },
        { "muted on a browser row", p.muted, onPlate },
        { "error red on plate", col::mark, p.plate },
        { "light on the well", p.light, p.well },
        { "quiet light on the well", p.light.withAlpha (quietLightAlpha), p.well },
        // The spectrum's brightest trace may run under the EQ display's legend and axis label.
        { "EQ legend on its plate over a trace", eqstyle::kDim, p.light.overlaidWith (eqstyle::kLegendPlate) },
        // Hovered: the buttons, the preset name box and the browser's close box fill with the tile.
        { "ink on a hovered button", p.ink, p.tile },
        { "muted on the hovered name box", p.muted, p.tile },
        { "EQ pass-band detail on its box", eqstyle::kNoInv, p.light.overlaidWith (eqstyle::kWell.withAlpha (0.92f)) },
        { "paper on a selected row", p.paper.withAlpha (0.7f), p.ink },
        { "paper on the bypassed switch", p.paper.withAlpha (0.6f), p.ink },
    };
    // Adds two pairs per station: its foreground ink on its hue, and its EQ detail tint on the
    // detail box over the brightest trace.
    for (int station = 0; station < hx::numStations; ++station)
    {
        pairs.push_back ({ "ink on a station hue", foregroundOn (hueFor (station)).primary, hueFor (station) });
        // A hovered EQ node's detail box, its plate over the brightest trace.
        pairs.push_back ({ "EQ detail on its box",
                           hueFor (station).brighter (0.85f).withSaturation (0.35f),
                           p.light.overlaidWith (eqstyle::kWell.withAlpha (0.92f)) });
    }

    // 4.5:1 is the required minimum. The failure message prints both colours so the failing pair
    // can be found.
    for (const auto& [name, ink, background] : pairs)
        EXPECT_GE (contrastOf (ink, background), 4.5)
            << name << ": " << ink.toDisplayString (true) << " on " << background.toDisplayString (false);
}

// Rounding happens before the sign is chosen. -0.04 rounds to 0.0 and gets no minus, while -2.5 at
// zero decimals rounds away to 3 and keeps it.
TEST (SignedDb, TrueMinusOnlyWhenTheRoundedValueIsBelowZero)
{
    EXPECT_EQ (signedDb (-3.25f, 1), minus + "3.3");
    EXPECT_EQ (signedDb (-0.04f, 1), "0.0");
    EXPECT_EQ (signedDb (0.04f, 1), "0.0");
    EXPECT_EQ (signedDb (6.0f, 1), "6.0");
    EXPECT_EQ (signedDb (-12.0f, 1), minus + "12.0");
    EXPECT_EQ (signedDb (-100.0f, 1), minus + "100.0");
    EXPECT_EQ (signedDb (1.005f, 2), "1.00"); // the float 1.005 lies just below the half
    EXPECT_EQ (signedDb (-2.5f, 0), minus + "3");
}

// Between 62 and 125 the horizontal scale runs linearly from 0.82 to 1.05. At 78 that gives 0.82 +
// 16 * 0.23 / 63 = 0.878, and at 100 it gives 0.959.
TEST (Fonts, DisplayScaleNarrowsBelow62AndStopsAt125)
{
    EXPECT_FLOAT_EQ (fonts::display (13, 50).getHorizontalScale(), 0.82f);
    EXPECT_FLOAT_EQ (fonts::display (13, 62).getHorizontalScale(), 0.82f);
    EXPECT_NEAR (fonts::display (13, 78).getHorizontalScale(), 0.878f, 0.001f);
    EXPECT_NEAR (fonts::display (13, 100).getHorizontalScale(), 0.959f, 0.001f);
    EXPECT_FLOAT_EQ (fonts::display (13, 200).getHorizontalScale(), 1.05f);
    EXPECT_FLOAT_EQ (fonts::display (13, 200).getHeight(), 13.0f);
    EXPECT_TRUE (fonts::display (13, 200).isBold());
}

TEST (Fonts, TheEmbeddedFacesArePickedFirst)
{
    EXPECT_EQ (EmbeddedFaces::get().families(), juce::StringArray ({ "Inter", "JetBrains Mono" }));
    EXPECT_EQ (fonts::sansFamily(), "Inter");
    EXPECT_EQ (fonts::monoFamily(), "JetBrains Mono");

    // Asking mono for size 10 yields a font whose reported height is 13.4, with the kerning factor
    // passed through.
    const auto mono = fonts::mono (10, 0.18f, true);
    EXPECT_EQ (mono.getTypefacePtr(), EmbeddedFaces::get().find ("JetBrains Mono", true));
    EXPECT_FLOAT_EQ (mono.getHeight(), 13.4f);
    EXPECT_FLOAT_EQ (mono.getExtraKerningFactor(), 0.18f);
    EXPECT_EQ (fonts::sans (9, false).getTypefacePtr(), EmbeddedFaces::get().find ("Inter", false));
    EXPECT_EQ (fonts::display (16, 78).getTypefacePtr(), EmbeddedFaces::get().find ("Inter", true));
    // The faces draw: a word has width.
    EXPECT_GT (textWidth ("FOCUS", fonts::mono (9, 0.15f, true)), 20.0f);
}

// Per these cases, matching ignores case and returns the available spelling ("INTER"). With no
// preferred family present, the fallback is returned.
TEST (Fonts, PickFallsBackWhenNoPreferredFamilyIsThere)
{
    EXPECT_EQ (fonts::pick ({ "Archivo", "Inter" }, { "arial", "INTER" }, "<fallback>"), "INTER");
    EXPECT_EQ (fonts::pick ({ "Archivo", "Inter" }, { "Arial" }, "<fallback>"), "<fallback>");
}

// The finish is global state shared by all tests. The test sets it back to bone at the end so
// later tests see the default.
TEST (Palette, FinishesSwitchEveryColour)
{
    EXPECT_FALSE (finishIsGraphite());
    EXPECT_EQ (pal().paper, juce::Colour (0xffd5cdba));
    setFinish (true);
    EXPECT_TRUE (finishIsGraphite());
    EXPECT_EQ (pal().paper, juce::Colour (0xff2f2b25));
    EXPECT_EQ (pal().rule, juce::Colour (0x38ece5d3));
    setFinish (false);
    EXPECT_EQ (pal().surround, juce::Colour (0xff26241f));
}
} // namespace
