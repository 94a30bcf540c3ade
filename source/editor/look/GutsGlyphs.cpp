/*
 * Builds each circuit glyph from hard-coded shapes in the 120 by 56 design box, with y growing
 * downwards. Solid parts are added to fill as rectangles, ellipses or a triangle, and line
 * drawings go into stroke as polylines or curves. Every case writes only one of the two paths, and
 * the other stays empty.
 */
#include "GutsGlyphs.h"

#include <initializer_list>

namespace hx::bench
{
namespace
{
    // Each rectangle becomes its own closed sub-path of the same path, so a single fill paints all
    // of them.
    void addRectangles (juce::Path& path, std::initializer_list<juce::Rectangle<float>> rectangles)
    {
        for (const auto& r : rectangles)
            path.addRectangle (r);
    }

    // Opens a sub-path at the first point and joins the rest with straight segments. It reads the
    // first point unconditionally, so the list must hold at least one.
    juce::Path polyline (std::initializer_list<juce::Point<float>> points)
    {
        juce::Path path;
        path.startNewSubPath (*points.begin());
        for (auto p = points.begin() + 1; p != points.end(); ++p)
            path.lineTo (*p);
        return path;
    }
} // namespace

GutsPaths gutsGlyph (Guts guts)
{
    GutsPaths glyph;
    auto& fill = glyph.fill;
    switch (guts)
    {
        case Guts::vca:
            // Rectangles are x, y, width, height: a 52 by 28 body at 34,16 with two 10 by 3 leads
            // on each side, from 24 on the left and from 86 on the right.
            addRectangles (
                fill,
                { { 34, 16, 52, 28 }, { 24, 21, 10, 3 }, { 24, 36, 10, 3 }, { 86, 21, 10, 3 }, { 86, 36, 10, 3 } });
            break;
        case Guts::transformer:
            addRectangles (
                fill,
                { { 30, 10, 6, 40 }, { 84, 10, 6, 40 }, { 46, 16, 5, 28 }, { 57, 16, 5, 28 }, { 68, 16, 5, 28 } });
            break;
        case Guts::bridge:
            // A step: flat at y 44, up to y 20 between x 48 and 72, then back down to 44.
            glyph.stroke = polyline ({ { 22, 44 }, { 48, 44 }, { 48, 20 }, { 72, 20 }, { 72, 44 }, { 98, 44 } });
            break;
        case Guts::opto:
            // A 22-unit disc centred at 60,30, with leads left and right and short bars above and
            // below.
            fill.addEllipse (49, 19, 22, 22);
            addRectangles (fill, { { 24, 28, 12, 4 }, { 84, 28, 12, 4 }, { 58, 6, 4, 10 }, { 58, 44, 4, 10 } });
            break;
        case Guts::tube:
            fill.addEllipse (43, 7, 34, 38);
            addRectangles (fill, { { 48, 45, 24, 7 } });
            break;
        case Guts::stack:
            addRectangles (fill, { { 26, 12, 46, 7 }, { 36, 26, 46, 7 }, { 46, 40, 46, 7 } });
            break;
        case Guts::softCurve:
            // One cubic from the bottom left at 22,50 to the top right at 98,10. The control
            // points sit at y 50 and y 10, which keeps both ends flat.
            glyph.stroke.startNewSubPath (22, 50);
            glyph.stroke.cubicTo (48, 50, 46, 10, 98, 10);
            break;
        case Guts::fold:
            glyph.stroke = polyline ({ { 22, 44 }, { 38, 14 }, { 54, 44 }, { 70, 14 }, { 86, 44 }, { 98, 24 } });
            break;
        case Guts::diode:
            // A triangle pointing right to its apex at 82,30, with a bar standing at the tip.
            fill.addTriangle (46, 12, 46, 48, 82, 30);
            addRectangles (fill, { { 82, 10, 5, 40 } });
            break;
        case Guts::hardKnee:
            // Curves up to 60,14, then runs straight and flat to 98,14.
            glyph.stroke.startNewSubPath (22, 50);
            glyph.stroke.cubicTo (44, 50, 44, 14, 60, 14);
            glyph.stroke.lineTo (98, 14);
            break;
    }
    return glyph;
}
} // namespace hx::bench
