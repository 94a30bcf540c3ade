#include "PanelFixture.h"
#include "support/NamedCases.h"
#include "support/RepaintRecorder.h"

#include <functional>

// A figure that changes repaints its own few pixels rather than its panel, and all that it changes:
// painting only what the editor's tick invalidated onto the picture from before the change gives the
// very picture the whole bench paints after it.

namespace
{
using hx::test::PrintTo;

struct FigureCase
{
    const char* name;
    std::function<void (HalvexAudioProcessor&)> change;
};

class RepaintCoverage : public hx::test::PanelFixture, public testing::WithParamInterface<FigureCase>
{
protected:
    /** The bench at one pixel per design pixel, whole or only within `areas`, onto `picture`. */
    void paintBench (juce::Image& picture, const juce::RectangleList<int>* areas = nullptr)
    {
        juce::Graphics g (picture);
        if (areas != nullptr)
            g.reduceClipRegion (*areas);
        bench().paintEntireComponent (g, true);
    }

    juce::Image wholeBench()
    {
        juce::Image picture (juce::Image::RGB, bench().getWidth(), bench().getHeight(), true);
        paintBench (picture);
        return picture;
    }
};

TEST_P (RepaintCoverage, AChangedFigureRepaintsAllItChangesAndLittleElse)
{
    tick();
    auto picture = wholeBench();
    auto& repaints = hx::test::RepaintRecorder::attachTo (bench());

    GetParam().change (processor);
    tick();
    ASSERT_FALSE (repaints.areas.isEmpty()) << "the figure changed";
    int repainted = 0; // the list's rectangles never overlap
    for (const auto& area : repaints.areas)
        repainted += area.getWidth() * area.getHeight();
    EXPECT_LT (repainted, bench().getWidth() * bench().getHeight() / 20) << "a figure's area, not its panel's";

    paintBench (picture, &repaints.areas);
    const auto whole = wholeBench();
    int stale = 0;
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            stale += picture.getPixelAt (x, y) != whole.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (stale, 0) << "pixels that changed without a repaint";
}

void setPlain (HalvexAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

INSTANTIATE_TEST_SUITE_P (
    Figures,
    RepaintCoverage,
    testing::Values (FigureCase { "InputMeter", [] (HalvexAudioProcessor& p) { p.inputPeakDb = -12.3f; } },
                     FigureCase { "OutputMeterToAWiderReading", [] (HalvexAudioProcessor& p) { p.outputPeakDb = -38.8f; } },
                     FigureCase { "FooterCrest", [] (HalvexAudioProcessor& p) { p.outputCrestDb = 9.7f; } },
                     FigureCase { "SourcePeakAndMatch", [] (HalvexAudioProcessor& p) { p.sourcePeak = 0.3f; } },
                     FigureCase { "PlateCrest", [] (HalvexAudioProcessor& p) { p.stationCrestBackDb[3] = 2.5f; } },
                     // The saturation's readout and harmonic print follow the drive (its knob repaints itself).
                     FigureCase { "PlateDrive", [] (HalvexAudioProcessor& p) { setPlain (p, "sat_drive", 24.0f); } }),
    hx::test::caseName<FigureCase>);
} // namespace
