#pragma once

#include "engine/Spectrum.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace hx::bench
{
/** The analyser well's floor and traces, drawn straight into an opaque image at the screen's pixel
    density, which the well then blits: the background, the area under the probe trace, and the dry
    and the probe trace stroked with round joints.

    A renderer's path fill and stroke cost an edge table of the whole outline per paint, thirty
    times a second; here each pixel column is sampled four times across, every sample taking the
    exact vertical extent of the area or of the stroke (the union of one capsule per segment, which
    is what round joints make), and a pixel's coverage is the mean overlap of those extents with
    it. Only the rows marked since the last render are drawn again. Allocates only when the size or
    the density changes. Message thread only. */
class TraceRaster
{
public:
    using Points = std::array<float, hx::Spectrum::numPoints>;

    struct Style
    {
        juce::Colour background, fill, dry, probe;
        float dryWidth = 1.0f, probeWidth = 1.0f; // stroke widths in component pixels

        bool operator== (const Style&) const = default;
    };

    /** Sizes the image for a component of `width` by `height` at `scale` physical pixels per component
        pixel; any change of these or of the style marks every row. */
    void prepare (int width, int height, float scale, const Style& style);

    /** Marks rows from `top` to `bottom` (component pixels) to be drawn at the next render. */
    void markRows (float top, float bottom);

    /** Draws the marked rows: the background and, when `traces` is true, the area under the probe
        trace down to `fillBottom`, then the dry and the probe trace. Coordinates are component
        pixels; `xs` rise from point to point. */
    void render (bool traces, const Points& xs, const Points& dryYs, const Points& probeYs, float fillBottom);

    const juce::Image& getImage() const { return image; }
    float getScale() const { return scale; }

private:
    static constexpr int samplesPerColumn = 8;

    /** Each sample's top and bottom of a stroke of `width` along the points, into sampleTop/Bottom. */
    void strokeExtents (const Points& xs, const Points& ys, float width);
    /** Each sample's height of the trace (below it lies the area), into sampleTop; +inf outside. */
    void traceHeights (const Points& xs, const Points& ys);
    /** Rows of a column (relative to firstRow) that the samples' extents reach, and those they cover whole. */
    struct ColumnRows
    {
        int first = 0, end = 0, firstFull = 0, endFull = 0;
    };
    /** A column's rows, with its samples' extents relative to firstRow into `t` and `b`; the area's
        (`toBottom`) reach down to `bottom`. */
    ColumnRows columnRows (int column, bool toBottom, float bottom, float* t, float* b) const;
    /** Lays the marked rows: background, and the area's colour where the area covers a pixel whole. */
    void clearWithArea (juce::Image::BitmapData& pixels, float bottom);
    /** Blends `colour` by each pixel's coverage of the samples' extents; the area's whole rows are laid already. */
    void blendCoverage (juce::Image::BitmapData& pixels, juce::Colour colour, bool toBottom, float bottom);

    juce::Image image;
    int width = 0, height = 0;
    float scale = 0.0f;
    Style style;
    int firstRow = 0, endRow = 0; // the rows marked, in physical pixels
    std::vector<float> sampleTop, sampleBottom;
    std::vector<int> fullFrom, fullTo;     // each column's rows the area covers whole
    std::vector<int> startsAt, endsAt;     // per row, where its columns begin in the orders below
    std::vector<int> startOrder, endOrder; // columns by the row their whole area starts and ends at
    std::vector<juce::uint8> rowPixels;    // the row being laid
};
} // namespace hx::bench
