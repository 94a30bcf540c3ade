/*
 * Checks the bench's detail plate for the station selected with setStation: which knob cells it
 * builds and where they sit, the harmonic print's bar heights and painted pixels, how the model
 * chips wrap, the readout text for each station, when it repaints, and how a host model or bypass
 * change redraws or dims it. The Plate fixture opens a station and asserts it took, snapshots the
 * plate into an image for pixel checks, and derives the print column's x and the label row's
 * bottom from the plate's width and a font height. Parameterised suites feed tables of knobs,
 * prints and readouts; state reaches the plate through setFromHost, processor fields and tick.
 */
#include "PanelFixture.h"
#include "editor/look/Bench.h"
#include "support/NamedCases.h"
#include "support/RepaintRecorder.h"

#include <algorithm>
#include <map>

namespace
{
using hx::bench::DetailPlate;
using hx::test::PrintTo;

// Every plate ID below is this prefix, an underscore and a suffix, such as prefix + "_model".
juce::String prefixOf (int station)
{
    return hx::moduleDescs()[static_cast<size_t> (station)].prefix;
}

class Plate : public hx::test::PanelFixture
{
protected:
    DetailPlate& plate() { return bench().getPlate(); }

    // Switches the bench and asserts the plate followed; the ASSERT returns only from this helper.
    void open (int station)
    {
        bench().setStation (station);
        ASSERT_EQ (plate().getStation(), station);
    }

    // Renders the plate alone at scale 1, so pixel coordinates in the image equal plate-local
    // coordinates.
    juce::Image snapshot() { return plate().createComponentSnapshot (plate().getLocalBounds(), true, 1.0f); }

    /** The right column, where the harmonic print and the crest are drawn. */
    int printColumnX() { return plate().getWidth() - 206; }

    // 31 plus the font height rounded up: a 10.2-pixel font gives 31 + 11 = 42.
    int labelRowBottom()
    {
        return 31 + static_cast<int> (std::ceil (hx::bench::fonts::mono (8.0f, 0.2f, true).getHeight()));
    }
};

// A station's knob suffixes in cell order as one space-separated string, with how many knobs the
// first row holds.
struct KnobCase
{
    const char* name;
    int station;
    const char* suffixes;
    int perRow;
};

class PlateKnobs : public Plate, public testing::WithParamInterface<KnobCase>
{
};

// Every knob of the station, bound to a parameter that exists, in two rows under the title that stay
// clear of the mix fader, the auto-stage chip and the print column.
TEST_P (PlateKnobs, EveryKnobOfTheStationInTwoRows)
{
    const auto& c = GetParam();
    open (c.station);

    const auto& cells = plate().getKnobCells();
    // Splits on whitespace; false means quotes get no special treatment.
    const auto suffixes = juce::StringArray::fromTokens (c.suffixes, false);
    // Equal counts let the loop below index the suffixes by cell.
    ASSERT_EQ (static_cast<int> (cells.size()), suffixes.size());
    // Keyed by each cell's y, so the map ends with one entry per distinct row.
    std::map<int, int> cellsPerRow;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto& cell = *cells[i];
        const auto id = prefixOf (c.station) + "_" + suffixes[static_cast<int> (i)];
        EXPECT_EQ (cell.getComponentID(), id);
        EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id;
        EXPECT_TRUE (cell.isVisible());
        ++cellsPerRow[cell.getY()];
        EXPECT_FALSE (cell.getBounds().intersects (plate().getMixFader().getBounds())) << id;
        EXPECT_FALSE (cell.getBounds().intersects (plate().getAutoStageChip().getBounds())) << id;
        // The right edge must stop 24 pixels short of the print column, which starts 206 pixels in
        // from the plate's right edge.
        EXPECT_LE (cell.getRight(), printColumnX() - 24) << id << " runs into the print column";
        EXPECT_LE (cell.getBottom(), plate().getHeight()) << id;
    }
    // Exactly two distinct y values; the map is ordered, so begin() is the top row, which must
    // hold perRow cells, for example 5 of UpwardComp's 10.
    ASSERT_EQ (cellsPerRow.size(), 2u);
    EXPECT_EQ (cellsPerRow.begin()->second, c.perRow);
    EXPECT_EQ (cells.front()->getX(), 305);
    // Cell perRow opens the second row and must share the first cell's x of 305.
    EXPECT_EQ (cells[static_cast<size_t> (c.perRow)]->getX(), 305) << "the second row starts under the first";

    EXPECT_EQ (plate().getModelChips().getComponentID(), prefixOf (c.station) + "_model");
    EXPECT_EQ (plate().getMixFader().getComponentID(), prefixOf (c.station) + "_mix");
    EXPECT_EQ (plate().getAutoStageChip().getComponentID(), prefixOf (c.station) + "_auto_stage");
}

// One row per station from 0 to 5; the first rows hold 4, 4, 5, 2, 2 and 3 knobs.
INSTANTIATE_TEST_SUITE_P (
    Panel,
    PlateKnobs,
    testing::Values (
        KnobCase { "FastComp", 0, "thresh ratio attack release knee blend rmswin out_gain", 4 },
        KnobCase { "SlowComp", 1, "thresh ratio attack release knee blend rmswin out_gain", 4 },
        KnobCase { "UpwardComp", 2, "thresh ratio upmax upfloor attack release knee blend rmswin out_gain", 5 },
        KnobCase { "Saturation", 3, "drive hard asym out_gain", 2 },
        KnobCase { "Limiter", 4, "ceiling look nbox out_gain", 2 },
        KnobCase { "Clipper", 5, "drive hard asym ceiling out_gain", 3 }),
    hx::test::caseName<KnobCase>);

// A station, a model index the host selects, and whether the print should have any bars.
struct PrintCase
{
    const char* name;
    int station, model;
    bool hasHarmonics;
};

class PlatePrint : public Plate, public testing::WithParamInterface<PrintCase>
{
};

TEST_P (PlatePrint, CompressorsAndTheCleanAndAutoLimitersAddNoHarmonics)
{
    const auto& c = GetParam();
    open (c.station);
    setFromHost (prefixOf (c.station) + "_model", static_cast<float> (c.model));
    ASSERT_EQ (plate().getModelChips().getSelected(), c.model);
    // hasHarmonics true means printBarHeights returns bars; false means an empty vector.
    EXPECT_EQ (! plate().printBarHeights().empty(), c.hasHarmonics);
}

INSTANTIATE_TEST_SUITE_P (Panel,
                          PlatePrint,
                          testing::Values (PrintCase { "FastCompVariMu", 0, 4, false },
                                           PrintCase { "SlowCompFet", 1, 2, false },
                                           PrintCase { "UpwardCompInflate", 2, 2, false },
                                           PrintCase { "LimiterClean", 4, 0, false },
                                           PrintCase { "LimiterPunch", 4, 1, true },
                                           PrintCase { "LimiterAuto", 4, 2, false },
                                           PrintCase { "LimiterWall", 4, 3, true },
                                           PrintCase { "SaturationSilk", 3, 0, true },
                                           PrintCase { "ClipperSine", 5, 4, true }),
                          hx::test::caseName<PrintCase>);

// The print's levels are relative across models (Kernel's loudest is 0.70 of Silk's), so at full drive
// the loudest bar is that level of the 74-pixel well: all of it for a model whose print peaks at 1.
TEST_F (Plate, PrintBarsAreTheTwoPixelMinimumAtLeastDriveAndTheWholePrintAtMost)
{
    // Sweeps every model of station 3: drive -12 must give eight bars of 2 pixels, and drive 36 a
    // tallest bar of the print's highest value times 74, rounded, so a print peaking at 0.70 gives
    // 52 (from 51.8).
    open (3);
    for (int model = 0; model < static_cast<int> (hx::bench::modelsFor (3).size()); ++model)
    {
        setFromHost ("sat_model", static_cast<float> (model));
        setFromHost ("sat_drive", -12.0f);
        const auto quiet = plate().printBarHeights();
        EXPECT_EQ (quiet, std::vector<int> (8, 2)) << "model " << model;
        setFromHost ("sat_drive", 36.0f);
        const auto loud = plate().printBarHeights();
        // The model's raw print, read as eight floats to match the eight bars.
        const auto* print = hx::bench::harmonicPrint (3, model);
        ASSERT_EQ (loud.size(), 8u);
        EXPECT_EQ (*std::max_element (loud.begin(), loud.end()),
                   juce::roundToInt (*std::max_element (print, print + 8) * 74.0f))
            << "model " << model;
    }

    // What is painted: Silk's third harmonic, its loudest, is a column of 74 hue pixels on the baseline.
    setFromHost ("sat_model", 0.0f);
    const auto image = snapshot();
    // The pixel column 24 + 9 pixels into the print column.
    const auto x = printColumnX() + 24 + 9;
    // Counting starts one pixel above a baseline 88 rows below the label row's bottom.
    const auto baseline = labelRowBottom() + 88;
    int height = 0;
    // Exact colour comparison, so the first pixel that is not the hue ends the count.
    while (image.getPixelAt (x, baseline - 1 - height) == hx::bench::hueFor (3))
        ++height;
    EXPECT_EQ (height, 74);
}

// The chips fill a row up to 236 pixels and wrap only when the next chip would end past it; the
// glyph window sits 18 pixels under the last row, wherever that is.
TEST_F (Plate, ModelChipsWrapAt236PixelsAndTheGlyphWindowFollows)
{
    // Passed to chipBounds as the width available to one row of chips.
    constexpr int rowWidth = 236;
    for (int station = 0; station < hx::numStations; ++station)
    {
        open (station);
        const auto& chips = plate().getModelChips();
        const auto count = static_cast<int> (hx::bench::modelsFor (station).size());
        for (int j = 1; j < count; ++j)
        {
            const auto previous = chips.chipBounds (j - 1, rowWidth), chip = chips.chipBounds (j, rowWidth);
            // With a previous right edge of 200 and a 40-wide chip, 200 + 5 + 40 = 245 exceeds
            // 236, so that chip must start a new row 33 pixels down at x 0.
            if (chip.getY() == previous.getY())
            {
                EXPECT_EQ (chip.getX(), previous.getRight() + 5) << station << ": chip " << j;
                EXPECT_LE (chip.getRight(), rowWidth) << station << ": chip " << j;
            }
            else
            {
                EXPECT_EQ (chip.getY(), previous.getY() + 33) << station << ": chip " << j;
                EXPECT_EQ (chip.getX(), 0);
                EXPECT_GT (previous.getRight() + 5 + chip.getWidth(), rowWidth)
                    << station << ": chip " << j << " wrapped though it fitted";
            }
        }
        // The chips component is as tall as the last chip's bottom and exactly as wide as a row.
        EXPECT_EQ (chips.getHeight(), chips.chipBounds (count - 1, rowWidth).getBottom());
        EXPECT_EQ (chips.getWidth(), rowWidth);
    }

    // Saturation's nine models need more than one row; the well follows the chips down.
    open (3);
    const auto& chips = plate().getModelChips();
    // Chip 8 below the first row shows that wrapping happened for this station.
    ASSERT_GT (chips.chipBounds (8, rowWidth).getY(), 0);
    const auto image = snapshot();
    const auto well = hx::bench::pal().well;
    // At x 40 the well colour starts exactly 18 rows under the chips and not 17, so the well moves
    // with the chips' height.
    EXPECT_EQ (image.getPixelAt (40, chips.getBottom() + 18), well);
    EXPECT_NE (image.getPixelAt (40, chips.getBottom() + 17), well);

    // A chip on the last row is where it is drawn: a click there chooses its model as one gesture.
    mouse.click (bench(), centreOnBench (chips, chips.chipBounds (8, rowWidth)));
    EXPECT_EQ (plain ("sat_model"), 8.0f);
    EXPECT_TRUE (recorder.isOneGesture ("sat_model"));
    EXPECT_EQ (chips.getSelected(), 8);
}

// What figure means depends on the station; the switch in the test below routes it.
struct ReadoutCase
{
    const char* name;
    int station;
    float figure;
    const char* text;
};

class PlateReadout : public Plate, public testing::WithParamInterface<ReadoutCase>
{
};

TEST_P (PlateReadout, ShowsTheStationsFigureAndNeverANegativeOvershoot)
{
    const auto& c = GetParam();
    open (c.station);
    // Station 5 takes an integer run length, 4 the overshoot in dB, 3 the drive through the host,
    // and every other station its gain-reduction slot.
    switch (c.station)
    {
        case 5:
            processor.outMaxRunSamples = static_cast<int> (c.figure);
            break;
        case 4:
            processor.outOvershootDb = c.figure;
            break;
        case 3:
            setFromHost ("sat_drive", c.figure);
            break;
        default:
            processor.stationGrDb[static_cast<size_t> (c.station)] = c.figure;
    }
    tick();
    EXPECT_EQ (plate().getReadout(), juce::String (c.text));
}

// 3.46 reads 3.5 and 1.234 reads 1.23; overshoots at or below zero, -0.0 included, read 0.00 with
// no sign.
INSTANTIATE_TEST_SUITE_P (Panel,
                          PlateReadout,
                          testing::Values (ReadoutCase { "FastCompAtRest", 0, 0.0f, "GR 0.0 dB" },
                                           ReadoutCase { "UpwardCompReducing", 2, 3.46f, "GR 3.5 dB" },
                                           ReadoutCase { "LimiterOvershoot", 4, 1.234f, "OVERSHOOT 1.23 dB" },
                                           ReadoutCase { "LimiterBelowCeiling", 4, -2.5f, "OVERSHOOT 0.00 dB" },
                                           ReadoutCase { "LimiterNegativeZero", 4, -0.0f, "OVERSHOOT 0.00 dB" },
                                           ReadoutCase { "SaturationAtZeroDrive", 3, 0.0f, "THD 0.4 %" },
                                           ReadoutCase { "SaturationAtFullDrive", 3, 36.0f, "THD 9.7 %" },
                                           ReadoutCase { "ClipperRun", 5, 12.0f, "MAX RUN 12 smp" }),
                          hx::test::caseName<ReadoutCase>);

// The AUTO figure joins the text only after fast_auto_stage is switched on; -2.46 is shown to one
// decimal as 2.5 after its own sign character.
TEST_F (Plate, AStationWithItsAutoStageOnAlsoReadsWhatTheStageGivesBack)
{
    open (0);
    processor.stationGrDb[0] = 4.0f;
    processor.stationAutoStageDb[0] = -2.46f;
    tick();
    EXPECT_EQ (plate().getReadout(), juce::String ("GR 4.0 dB"));
    setFromHost ("fast_auto_stage", 1.0f);
    tick();
    EXPECT_EQ (plate().getReadout(),
               juce::String (juce::CharPointer_UTF8 ("GR 4.0 dB \xc2\xb7 AUTO \xe2\x88\x92"
                                                     "2.5 dB")));
}

// Station 4 shows the overshoot to two decimals and the crest to one: 0.504 still reads 0.50 and
// causes no repaint, 0.506 reads 0.51; -1 and -2 both read 0.00; crest 1.04 reads 1.0, 1.06 reads
// 1.1 and 1.09 still reads 1.1.
TEST_F (Plate, RepaintsOnlyWhenTheReadoutTextOrTheCrestTenthChanges)
{
    open (4);
    tick();
    auto& repaints = hx::test::RepaintRecorder::attachTo (plate());
    struct Step
    {
        float overshootDb, crestDb;
        bool repaints;
    };
    const Step steps[] {
        { 0.5f, 0.0f, true },   { 0.504f, 0.0f, false }, { 0.506f, 0.0f, true },
        { -1.0f, 0.0f, true },  { -2.0f, 0.0f, false },  { -2.0f, 1.04f, true },
        { -2.0f, 1.06f, true }, { -2.0f, 1.09f, false }, { -2.0f, 1.09f, false },
    };
    for (const auto& step : steps)
    {
        repaints.reset();
        processor.outOvershootDb = step.overshootDb;
        // Written on every step, so an unchanged crest leaves the overshoot text as the only
        // change.
        processor.stationCrestBackDb[4] = step.crestDb;
        tick();
        EXPECT_EQ (repaints.count > 0, step.repaints) << step.overshootDb << " dB, crest " << step.crestDb;
    }
}

// The glyph is drawn in the station's hue and the name in light ink: no pixel of the hue may fall in
// the name's box, for any model (long names such as "Asymmetric" met the tall glyphs at full size).
TEST_F (Plate, NoModelsGlyphReachesIntoItsName)
{
    // For every station and model, no pixel of exactly the hue may fall in the name's box, and the
    // glyph's bounds must end at or above the box's top.
    for (int station = 0; station < hx::numStations; ++station)
    {
        open (station);
        const auto hue = hx::bench::hueFor (station);
        const auto& models = hx::bench::modelsFor (station);
        for (int model = 0; model < static_cast<int> (models.size()); ++model)
        {
            setFromHost (prefixOf (station) + "_model", static_cast<float> (model));
            const auto image = snapshot();
            const auto box = plate().modelNameBox();
            auto huePixels = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                    huePixels += image.getPixelAt (x, y) == hue ? 1 : 0;
            EXPECT_EQ (huePixels, 0) << models[static_cast<size_t> (model)].name;
            EXPECT_LE (plate().glyphBounds().getBottom(), static_cast<float> (box.getY()))
                << models[static_cast<size_t> (model)].name;
        }
    }
}

// After the host changes station 3's model, the plate must have asked to repaint its whole bounds
// and four areas must differ between the snapshots.
TEST_F (Plate, AModelChangedByTheHostRedrawsChipsGlyphLabelsAndPrintAtOnce)
{
    open (3);
    const auto before = snapshot();
    const auto silk = plate().printBarHeights();
    auto& repaints = hx::test::RepaintRecorder::attachTo (plate());

    setFromHost ("sat_model", 2.0f); // Iron: a transformer glyph and a denser print

    EXPECT_EQ (plate().getModelChips().getSelected(), 2);
    EXPECT_TRUE (repaints.areas.containsRectangle (plate().getLocalBounds())) << "not repainted as a whole";
    EXPECT_NE (plate().printBarHeights(), silk);
    // Clears any cached image, so the next snapshot paints afresh instead of reusing the image
    // taken before the change.
    plate().setCachedComponentImage (nullptr);
    const auto after = snapshot();

    // Stops at the first differing pixel; areas are plate-local because the snapshots are taken at
    // scale 1.
    const auto changedIn = [&] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    return true;
        return false;
    };
    const auto chipsBottom = plate().getModelChips().getBottom();
    EXPECT_TRUE (changedIn (plate().getModelChips().getBounds())) << "chips";
    // The areas hang off the chips' bottom: the glyph from +18 for 80 rows, the name from +98 for
    // 38, and the print from 14 below the label row for 74 rows.
    EXPECT_TRUE (changedIn ({ 20, chipsBottom + 18, 236, 80 })) << "glyph";
    EXPECT_TRUE (changedIn ({ 20, chipsBottom + 98, 236, 38 })) << "model name and circuit";
    EXPECT_TRUE (changedIn ({ printColumnX(), labelRowBottom() + 14, 186, 74 })) << "print";
}

// Bypassing station 3 zeroes the shown crest while the processor still holds 4.2, and unlights
// every knob.
TEST_F (Plate, ABypassedStationGivesBackNoCrestAndItsControlsGoDark)
{
    open (3);
    processor.stationCrestBackDb[3] = 4.2f;
    tick();
    EXPECT_FLOAT_EQ (plate().getShownCrestDb(), 4.2f);
    for (const auto& cell : plate().getKnobCells())
        EXPECT_TRUE (cell->getKnob().isLit());

    setFromHost ("sat_bypass", 1.0f);
    tick();
    EXPECT_EQ (plate().getShownCrestDb(), 0.0f);
    for (const auto& cell : plate().getKnobCells())
        EXPECT_FALSE (cell->getKnob().isLit()) << cell->getComponentID();
    EXPECT_EQ (plate().getReadout(), juce::String ("THD 0.4 %")) << "the readout still shows its figure";
}
} // namespace
