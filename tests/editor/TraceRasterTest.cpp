/*
 * Checks TraceRaster against a plain juce path drawing of the same points, and checks that it
 * redraws only the rows marked since its last render. The parameterised test samples a height
 * function into xs, dry and probe arrays, renders them with the raster and with drawnWithPaths at
 * the same scale, and counts pixels whose largest channel difference passes 8. The row test
 * renders flat traces and checks which pixels change after marking part of the height or all of
 * it.
 */
#include "editor/panels/TraceRaster.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using hx::bench::TraceRaster;
using hx::test::PrintTo;

// Design pixels; bottom is the floor's y, and every trace height is measured upward from it.
constexpr int width = 600, height = 200;
constexpr float bottom = 160.0f;

const TraceRaster::Style style { juce::Colour (0xff1a1914),
                                 juce::Colour (0xff7a5cc4).withAlpha (0.36f),
                                 juce::Colour (0xffefe9dc).withAlpha (0.26f),
                                 juce::Colour (0xffefe9dc),
                                 1.4f,
                                 2.2f };

struct RasterCase
{
    const char* name;
    float scale;
    // Converted to y as bottom minus this value, so 0 lies on the floor.
    std::function<float (double position)> probe; // height over the floor at 0..1 across
};

/** Peaks as steep as the analyser's bass partials, a plateau, and a comb of narrow spikes. */
float programme (double position)
{
    // Clipping the sine at zero and raising it to the sixth gives narrow peaks up to 90, about 6.4
    // periods across; the comb adds 30 to 55 with fast ripples past 0.6, and the 150 cap keeps
    // every y at 10 or more.
    const auto bass = 90.0 * std::pow (std::max (0.0, std::sin (position * 40.0)), 6.0);
    const auto comb = position > 0.6 ? 30.0 + 25.0 * std::abs (std::sin (position * 700.0)) : 0.0;
    return static_cast<float> (std::min (150.0, bass + comb + 8.0 * position));
}

/** The same picture drawn as the well drew it before: the renderer's path fill and strokes with
    round joints and caps. */
juce::Image drawnWithPaths (const TraceRaster::Points& xs,
                            const TraceRaster::Points& dry,
                            const TraceRaster::Points& probe,
                            float scale)
{
    const auto line = [&] (const TraceRaster::Points& ys)
    {
        juce::Path path;
        path.startNewSubPath (xs[0], ys[0]);
        for (size_t i = 1; i < xs.size(); ++i)
            path.lineTo (xs[i], ys[i]);
        return path;
    };
    // The probe line, taken down to the floor at the right edge and back at the left, encloses the
    // filled area under the trace.
    auto area = line (probe);
    area.lineTo (static_cast<float> (width), bottom);
    area.lineTo (0.0f, bottom);
    area.closeSubPath();

    // Rounded up so fractional scales fit: at 0.55 this is 330 by 110, the size the raster's image
    // must match.
    juce::Image image (juce::Image::RGB,
                       static_cast<int> (std::ceil (static_cast<float> (width) * scale)),
                       static_cast<int> (std::ceil (static_cast<float> (height) * scale)),
                       false);
    juce::Graphics g (image);
    // Drawing stays in design coordinates and the transform does the scaling.
    g.addTransform (juce::AffineTransform::scale (scale));
    g.fillAll (style.background);
    g.setColour (style.fill);
    g.fillPath (area);
    const auto stroke = [&] (const juce::Path& path, juce::Colour colour, float strokeWidth)
    {
        g.setColour (colour);
        g.strokePath (path,
                      juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // The dry stroke goes first so the probe stroke covers it where they cross.
    stroke (line (dry), style.dry, style.dryWidth);
    stroke (line (probe), style.probe, style.probeWidth);
    return image;
}

class TraceRasterAgainstPaths : public testing::TestWithParam<RasterCase>
{
};

// The reference pictures' tolerance: at most 0.2 % of the pixels more than 8 levels apart in a
// channel, which anti-aliasing at steep edges may reach (eight samples across a column leave an
// edge's coverage up to 1/16 off, some 15 levels of the trace's contrast), and no pixel far off.
TEST_P (TraceRasterAgainstPaths, DrawsWhatTheRenderersPathsDrewWithinAntiAliasing)
{
    const auto& c = GetParam();
    TraceRaster::Points xs {}, dry {}, probe {};
    for (size_t i = 0; i < xs.size(); ++i)
    {
        // Runs from 0 to 1 inclusive, so the last point lands on x = 600.
        const auto position = static_cast<double> (i) / static_cast<double> (xs.size() - 1);
        xs[i] = static_cast<float> (width * position);
        probe[i] = bottom - c.probe (position);
        // A fraction of the probe, shifted by 0.01 and wrapped, so the dry line differs from the
        // probe everywhere.
        dry[i] = bottom - 0.6f * c.probe (std::fmod (position + 0.01, 1.0));
    }

    TraceRaster raster;
    raster.prepare (width, height, c.scale, style);
    raster.render (true, xs, dry, probe, bottom);
    const auto& actual = raster.getImage();
    const auto expected = drawnWithPaths (xs, dry, probe, c.scale);
    ASSERT_EQ (actual.getBounds(), expected.getBounds()) << c.name;

    int differing = 0, worst = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);
            const auto delta = std::max ({ std::abs (a.getRed() - e.getRed()),
                                           std::abs (a.getGreen() - e.getGreen()),
                                           std::abs (a.getBlue() - e.getBlue()) });
            worst = std::max (worst, delta);
            differing += delta > 8 ? 1 : 0;
        }
    // 0.2 % of the pixels: at scale 1, 120000 / 500 allows 240.
    EXPECT_LE (differing, actual.getWidth() * actual.getHeight() / 500) << c.name << ": worst " << worst;
    // A bound on the single worst channel gap, so a small count of wildly wrong pixels still
    // fails.
    EXPECT_LE (worst, 40) << c.name;
}

INSTANTIATE_TEST_SUITE_P (ScalesAndShapes,
                          TraceRasterAgainstPaths,
                          testing::Values (RasterCase { "SilenceAt100", 1.0f, [] (double) { return 0.0f; } },
                                           RasterCase { "ProgrammeAt100", 1.0f, programme },
                                           RasterCase { "ProgrammeAt200", 2.0f, programme },
                                           RasterCase { "ProgrammeAt55", 0.55f, programme }),
                          hx::test::caseName<RasterCase>);

TEST (TraceRaster, DrawsOnlyTheRowsMarkedSinceTheLastRender)
{
    TraceRaster::Points xs {}, low {}, high {};
    for (size_t i = 0; i < xs.size(); ++i)
    {
        xs[i] = width * static_cast<float> (i) / static_cast<float> (xs.size() - 1);
        // The low traces lie on the floor, so the first render leaves nothing drawn above it.
        low[i] = bottom;
        high[i] = 40.0f;
    }
    TraceRaster raster;
    raster.prepare (width, height, 1.0f, style);
    raster.render (true, xs, low, low, bottom);

    // Risen traces, but only the lower rows marked: the rows above keep the floor they had.
    raster.markRows (100.0f, bottom + 2.0f);
    raster.render (true, xs, high, high, bottom);
    const auto& image = raster.getImage();
    // Row 40 holds the risen traces but lies above the marked band of 100 to 162, so it keeps the
    // old pixels.
    EXPECT_EQ (image.getPixelAt (300, 40), style.background) << "not marked, not drawn";
    EXPECT_NE (image.getPixelAt (300, 120), style.background) << "marked: under the risen trace";

    // With every row marked, row 40 is drawn: the probe stroke, 2.2 wide and centred on y = 40,
    // covers that row's pixel fully, so it is pure probe colour.
    raster.markRows (0.0f, bottom + 2.0f);
    raster.render (true, xs, high, high, bottom);
    EXPECT_EQ (image.getPixelAt (300, 40), style.probe);
}
} // namespace
