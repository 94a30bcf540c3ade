/*
 * Rasterises a filled area and two round-capped traces into an RGB image with analytic vertical
 * coverage: each pixel column is sampled at eight x positions, and each sample keeps only a top
 * and a bottom extent. prepare sizes the image and buffers, markRows widens a dirty row band, and
 * render redraws only that band. render first lays the band with the background and the area's
 * fully covered rows, then blends the partial rows of the fill, the dry trace and the probe trace
 * in that order, refilling the sample extents before each blend.
 */
#include "TraceRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace hx::bench
{
namespace
{
    // An infinite top with a minus-infinite bottom makes top < bottom false, so such a sample
    // covers nothing.
    constexpr auto none = std::numeric_limits<float>::infinity();

    /** The range of samples whose centres, at (index + 0.5) / perPixel, lie in [from, to]. */
    std::pair<int, int> samplesWithin (float from, float to, int perPixel, int count)
    {
        // With 8 samples per pixel, [1, 2] gives samples 8 to 15: sample 8's centre is 1.0625 and
        // sample 7's is 0.9375.
        const auto first = static_cast<int> (std::ceil (from * static_cast<float> (perPixel) - 0.5f));
        const auto last = static_cast<int> (std::floor (to * static_cast<float> (perPixel) - 0.5f));
        return { std::max (first, 0), std::min (last, count - 1) };
    }

    float sampleX (int index, int perPixel)
    {
        // With 8 per pixel, sample 0 sits at 0.0625 and sample 7 at 0.9375.
        return (static_cast<float> (index) + 0.5f) / static_cast<float> (perPixel);
    }
} // namespace

void TraceRaster::prepare (int newWidth, int newHeight, float newScale, const Style& newStyle)
{
    // An unchanged setup returns early, so the dirty band survives.
    if (newWidth == width && newHeight == height && newScale == scale && newStyle == style)
        return;
    width = newWidth;
    height = newHeight;
    scale = newScale;
    style = newStyle;
    // The image is in device pixels: the size times scale, rounded up, and at least 1.
    const auto columns = std::max (1, static_cast<int> (std::ceil (static_cast<float> (width) * scale)));
    const auto rows = std::max (1, static_cast<int> (std::ceil (static_cast<float> (height) * scale)));
    // The image is replaced only when its pixel size changes.
    if (! image.isValid() || image.getWidth() != columns || image.getHeight() != rows)
        image = juce::Image (juce::Image::RGB, columns, rows, false, juce::SoftwareImageType());
    const auto samples = static_cast<size_t> (columns * samplesPerColumn);
    sampleTop.resize (samples);
    sampleBottom.resize (samples);
    for (auto* perColumn : { &fullFrom, &fullTo, &startOrder, &endOrder })
        perColumn->resize (static_cast<size_t> (columns));
    // One entry more than the rows, because a full span can end at the last row.
    for (auto* perRow : { &startsAt, &endsAt })
        perRow->resize (static_cast<size_t> (rows + 1));
    rowPixels.resize (static_cast<size_t> (columns) * sizeof (juce::PixelRGB));
    // A new setup marks every row dirty, so the next render draws the whole image.
    firstRow = 0;
    endRow = rows;
}

void TraceRaster::markRows (float top, float bottom)
{
    // The top is floored and the bottom ceiled, so every touched row is included, clipped to the
    // image.
    const auto from = std::max (0, static_cast<int> (std::floor (top * scale)));
    const auto to = std::min (image.getHeight(), static_cast<int> (std::ceil (bottom * scale)));
    if (from >= to)
        return;
    // An empty band is replaced, not merged; after render the band is 0 to 0, and merging would
    // stretch the new band up to row 0.
    if (firstRow >= endRow)
    {
        firstRow = from;
        endRow = to;
        return;
    }
    firstRow = std::min (firstRow, from);
    endRow = std::max (endRow, to);
}

void TraceRaster::render (bool traces, const Points& xs, const Points& dryYs, const Points& probeYs, float fillBottom)
{
    // Nothing dirty or no image means no work, and the band is kept.
    if (firstRow >= endRow || ! image.isValid())
        return;

    // The bitmap covers only the dirty band, so its row numbers start at firstRow; columnRows
    // subtracts it.
    juce::Image::BitmapData pixels (image,
                                    0,
                                    firstRow,
                                    image.getWidth(),
                                    endRow - firstRow,
                                    juce::Image::BitmapData::writeOnly);
    // The probe trace is the area's top edge; without traces every top is none, so clearWithArea
    // finds no full rows and lays plain background.
    if (traces)
        traceHeights (xs, probeYs);
    else
        std::fill (sampleTop.begin(), sampleTop.end(), none);
    clearWithArea (pixels, fillBottom * scale);

    if (traces)
    {
        // The fill reuses the tops from traceHeights, so its partial rows meet the full rows
        // clearWithArea laid.
        blendCoverage (pixels, style.fill, true, fillBottom * scale);
        strokeExtents (xs, dryYs, style.dryWidth);
        blendCoverage (pixels, style.dry, false, 0.0f);
        strokeExtents (xs, probeYs, style.probeWidth);
        blendCoverage (pixels, style.probe, false, 0.0f);
    }
    // Empties the band until markRows marks rows again.
    firstRow = endRow = 0;
}

void TraceRaster::traceHeights (const Points& xs, const Points& ys)
{
    const auto count = static_cast<int> (sampleTop.size());
    size_t segment = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto x = sampleX (i, samplesPerColumn);
        auto& top = sampleTop[static_cast<size_t> (i)];
        // Samples outside the points' x range get no area; the walk below assumes xs ascends.
        if (x < xs.front() * scale || x > xs.back() * scale)
        {
            top = none;
            continue;
        }
        // The segment only moves forward as x grows, so the pass is linear; it stops at the last
        // segment, so segment + 1 stays valid.
        while (segment + 2 < xs.size() && xs[segment + 1] * scale <= x)
            ++segment;
        const auto x0 = xs[segment] * scale, x1 = xs[segment + 1] * scale;
        const auto y0 = ys[segment] * scale, y1 = ys[segment + 1] * scale;
        // A zero-width segment takes its left y. Between (10, 5) and (20, 15), x 12.5 gives t 0.25
        // and top 7.5.
        const auto t = x1 > x0 ? std::clamp ((x - x0) / (x1 - x0), 0.0f, 1.0f) : 0.0f;
        top = y0 + t * (y1 - y0);
    }
}

void TraceRaster::strokeExtents (const Points& xs, const Points& ys, float strokeWidth)
{
    std::fill (sampleTop.begin(), sampleTop.end(), none);
    std::fill (sampleBottom.begin(), sampleBottom.end(), -none);
    const auto count = static_cast<int> (sampleTop.size());
    // A stroke width of 2 at scale 1.5 gives a radius of 1.5 device pixels.
    const auto radius = 0.5f * strokeWidth * scale;
    const auto widen = [this] (int i, float top, float bottom)
    {
        auto& t = sampleTop[static_cast<size_t> (i)];
        auto& b = sampleBottom[static_cast<size_t> (i)];
        t = std::min (t, top);
        b = std::max (b, bottom);
    };

    // A stroke with round joints and caps is the union of a capsule per segment: the segment's two
    // edges offset by the radius, and a disc at each point.
    for (size_t p = 0; p < xs.size(); ++p)
    {
        const auto cx = xs[p] * scale, cy = ys[p] * scale;
        const auto [first, last] = samplesWithin (cx - radius, cx + radius, samplesPerColumn, count);
        for (int i = first; i <= last; ++i)
        {
            const auto d = sampleX (i, samplesPerColumn) - cx;
            // The disc's half-height over the sample: radius 1 and offset 0.6 give 0.8.
            const auto h = std::sqrt (std::max (radius * radius - d * d, 0.0f));
            widen (i, cy - h, cy + h);
        }
    }

    for (size_t p = 0; p + 1 < xs.size(); ++p)
    {
        const auto x0 = xs[p] * scale, y0 = ys[p] * scale;
        const auto dx = xs[p + 1] * scale - x0, dy = ys[p + 1] * scale - y0;
        if (! (dx > 1.0e-4f))
            continue; // nothing between the two discs
        const auto length = std::sqrt (dx * dx + dy * dy);
        const auto slope = dy / dx;
        const auto shiftX = radius * dy / length,
                   shiftY = radius * dx / length; // the offset to the upper edge is (shiftX, -shiftY)

        // Each sample's top is the upper edge's y at that x, taken only over the edge's own
        // shifted x span; a flat segment has shiftX 0 and shiftY equal to the radius, so it spans
        // y0 ± radius over its length.
        const auto [firstUpper, lastUpper] = samplesWithin (x0 + shiftX, x0 + dx + shiftX, samplesPerColumn, count);
        for (int i = firstUpper; i <= lastUpper; ++i)
        {
            auto& t = sampleTop[static_cast<size_t> (i)];
            t = std::min (t, y0 - shiftY + slope * (sampleX (i, samplesPerColumn) - x0 - shiftX));
        }
        const auto [firstLower, lastLower] = samplesWithin (x0 - shiftX, x0 + dx - shiftX, samplesPerColumn, count);
        for (int i = firstLower; i <= lastLower; ++i)
        {
            auto& b = sampleBottom[static_cast<size_t> (i)];
            b = std::max (b, y0 + shiftY + slope * (sampleX (i, samplesPerColumn) - x0 + shiftX));
        }
    }
}

TraceRaster::ColumnRows TraceRaster::columnRows (int column, bool toBottom, float bottom, float* t, float* b) const
{
    // Each column's eight samples are contiguous in the extent buffers.
    const auto* tops = sampleTop.data() + column * samplesPerColumn;
    const auto* bottoms = sampleBottom.data() + column * samplesPerColumn;
    const auto rowOffset = static_cast<float> (firstRow);
    // The outer extent over the samples that cover anything, and the rows that all of them cover.
    auto outerTop = none, outerBottom = -none, innerTop = -none, innerBottom = none;
    for (int j = 0; j < samplesPerColumn; ++j)
    {
        t[j] = tops[j] - rowOffset;
        // For the area the bottom is the fill's bottom, not the sample's own extent.
        b[j] = (toBottom ? bottom : bottoms[j]) - rowOffset;
        if (! (t[j] < b[j]))
        {
            t[j] = b[j] = 0.0f; // this sample covers nothing, and no row is covered whole
            innerBottom = -none;
            continue;
        }
        outerTop = std::min (outerTop, t[j]);
        outerBottom = std::max (outerBottom, b[j]);
        innerTop = std::max (innerTop, t[j]);
        innerBottom = std::min (innerBottom, b[j]);
    }
    // If no sample covers anything, the default ColumnRows is returned.
    if (! (outerTop < outerBottom))
        return {};

    const auto rows = endRow - firstRow;
    ColumnRows result;
    // first and end bound every touched row; firstFull and endFull bound the rows every sample
    // covers whole. Samples spanning 2.3 to 6.7 and 2.9 to 6.1 give first 2, end 7, firstFull 3
    // and endFull 6.
    result.first = std::max (0, static_cast<int> (std::floor (outerTop)));
    result.end = std::min (rows, static_cast<int> (std::ceil (outerBottom)));
    result.firstFull = std::max (result.first, static_cast<int> (std::ceil (innerTop)));
    // innerBottom is minus infinity once any sample is empty, so that column gets no full rows.
    result.endFull = innerBottom > innerTop ? std::min (result.end, static_cast<int> (std::floor (innerBottom))) : 0;
    if (result.endFull <= result.firstFull)
        result.firstFull = result.endFull = result.end; // no whole row: all are in part
    return result;
}

void TraceRaster::clearWithArea (juce::Image::BitmapData& pixels, float bottom)
{
    juce::PixelRGB background, full;
    background.set (style.background.getPixelARGB());
    // The colour of a fully covered area pixel: the fill blended over the background.
    full.set (style.background.getPixelARGB());
    full.blend (style.fill.getPixelARGB());

    // Each column's whole rows of the area, sorted by where they start and where they end: going
    // down, a row is the row above with those columns switched, copied in one go.
    const auto rows = pixels.height;
    const auto columns = pixels.width;
    // A counting sort: count the columns whose full span starts and ends at each row.
    std::fill (startsAt.begin(), startsAt.begin() + rows + 1, 0);
    std::fill (endsAt.begin(), endsAt.begin() + rows + 1, 0);
    float t[samplesPerColumn], b[samplesPerColumn];
    for (int column = 0; column < columns; ++column)
    {
        const auto span = columnRows (column, true, bottom, t, b);
        fullFrom[static_cast<size_t> (column)] = span.firstFull;
        fullTo[static_cast<size_t> (column)] = span.endFull;
        if (span.firstFull < span.endFull)
        {
            ++startsAt[static_cast<size_t> (span.firstFull)];
            ++endsAt[static_cast<size_t> (span.endFull)];
        }
    }
    // After these prefix sums, startsAt[r] counts the spans that start at row r or above.
    for (int row = 0; row < rows; ++row)
    {
        startsAt[static_cast<size_t> (row + 1)] += startsAt[static_cast<size_t> (row)];
        endsAt[static_cast<size_t> (row + 1)] += endsAt[static_cast<size_t> (row)];
    }
    // Filling from the back leaves startsAt[r] as the first index of row r's bucket, so row r's
    // columns are entries startsAt[r] up to startsAt[r + 1].
    for (int column = columns; --column >= 0;)
        if (fullFrom[static_cast<size_t> (column)] < fullTo[static_cast<size_t> (column)])
        {
            startOrder[static_cast<size_t> (--startsAt[static_cast<size_t> (fullFrom[static_cast<size_t> (column)])])] =
                column;
            endOrder[static_cast<size_t> (--endsAt[static_cast<size_t> (fullTo[static_cast<size_t> (column)])])] =
                column;
        }

    auto* line = reinterpret_cast<juce::PixelRGB*> (rowPixels.data());
    // line holds the current row's colours, starting as plain background.
    for (int column = 0; column < columns; ++column)
        line[column].set (background);
    const auto lineBytes = static_cast<size_t> (columns) * sizeof (juce::PixelRGB);
    for (int row = 0; row < rows; ++row)
    {
        for (auto i = startsAt[static_cast<size_t> (row)]; i < startsAt[static_cast<size_t> (row + 1)]; ++i)
            line[startOrder[static_cast<size_t> (i)]].set (full);
        for (auto i = endsAt[static_cast<size_t> (row)]; i < endsAt[static_cast<size_t> (row + 1)]; ++i)
            line[endOrder[static_cast<size_t> (i)]].set (background);
        // Each row costs only its switched columns plus one copy.
        std::memcpy (pixels.getLinePointer (row), line, lineBytes);
    }
}

void TraceRaster::blendCoverage (juce::Image::BitmapData& pixels, juce::Colour colour, bool toBottom, float bottom)
{
    const auto source = colour.getPixelARGB();
    constexpr auto share = 1.0f / samplesPerColumn;
    float t[samplesPerColumn], b[samplesPerColumn];
    for (int column = 0; column < pixels.width; ++column)
    {
        const auto span = columnRows (column, toBottom, bottom, t, b);
        const auto partial = [&] (int row)
        {
            // Each sample's overlap with the row, summed in halves so that the compiler may do the
            // samples side by side in registers (a running float sum would pin their order).
            const auto top = static_cast<float> (row), nextTop = top + 1.0f;
            float overlap[samplesPerColumn];
            for (int j = 0; j < samplesPerColumn; ++j)
                overlap[j] = std::max (std::min (nextTop, b[j]) - std::max (top, t[j]), 0.0f);
            static_assert (samplesPerColumn == 8);
            const auto covered = ((overlap[0] + overlap[4]) + (overlap[2] + overlap[6])) +
                                 ((overlap[1] + overlap[5]) + (overlap[3] + overlap[7]));
            // Four of the eight samples covering the whole row give 0.5 × 255 + 0.5, so alpha 128.
            const auto alpha = static_cast<juce::uint32> (covered * share * 255.0f + 0.5f);
            auto* pixel = reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (column, row));
            // Alpha 255 or more blends the colour unscaled; alpha 0 leaves the pixel untouched.
            if (alpha >= 255)
                pixel->blend (source);
            else if (alpha > 0)
                pixel->blend (source, alpha);
        };

        // Rows above the full band get partial coverage.
        for (int row = span.first; row < span.firstFull; ++row)
            partial (row);
        // The area's whole rows were laid with the background (clearWithArea).
        if (! toBottom)
            for (int row = span.firstFull; row < span.endFull; ++row)
                reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (column, row))->blend (source);
        // Rows below the full band get partial coverage.
        for (int row = span.endFull; row < span.end; ++row)
            partial (row);
    }
}
} // namespace hx::bench
