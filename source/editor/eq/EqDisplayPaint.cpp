/*
 * Paints the EQ display in layers and keeps two caches so that the 30 Hz repaints stay cheap. The
 * first is the stroked outline of the curve, rebuilt only when curveBuilds or the physical pixel
 * scale changes. The second is an ARGB image of the fill and the outline over their bounds, which
 * is also keyed on the two colours. While a band is hovered or dragged the image is bypassed, so
 * that band's own response can sit between the fill and the curve. Per-band values are read fresh
 * from the parameters on each paint, while the partial counts come from the display's pair as of
 * its last rebuild.
 */
#include "EqDisplay.h"
#include "EqStyle.h"
#include "EqText.h"
#include "editor/look/Bench.h"
#include "parameters/MusicalNote.h"

#include <algorithm>
#include <cmath>

// How the EQ display draws itself over the analyser well: the 0 dB line, the musical bank and its
// handle, the response filled and stroked, the detail of the band under the pointer, the nodes with
// their partials, the axis label and the legend.

using namespace eqstyle;

namespace
{
const juce::String dot { juce::CharPointer_UTF8 ("\xc2\xb7") };
const juce::String plusMinus { juce::CharPointer_UTF8 ("\xc2\xb1") };

// Sizes in the bench's mono units (drawn 1.34 times taller): 18, 9.75 and 11.25 pixels high.
juce::Font detailFont()
{
    return hx::bench::fonts::mono (13.432837f, 0.0f, false);
}

juce::Font nodeFont()
{
    return hx::bench::fonts::mono (7.2761197f, 0.0f, false);
}

juce::Font captionFont()
{
    return hx::bench::fonts::mono (8.395522f, 0.0f, false);
}

/** How far the legend's plate reaches past its text on either side. */
constexpr int legendPadding = 2;

juce::String signedGain (double db)
{
    // One decimal, with an explicit plus for zero and positive gains: 6 shows as "+6.0" and −2.5
    // as "-2.5".
    return (db >= 0.0 ? "+" : "") + juce::String (db, 1);
}

bool isFilledType (int type)
{
    // These types get a solid node; any other type in use gets a hollow ring with its number in
    // the band colour.
    return type == hx::Emphasis::Bell || type == hx::Emphasis::LowShelf || type == hx::Emphasis::HighShelf ||
           type == hx::Emphasis::Musical;
}

juce::String typeName (int type)
{
    // Musical falls to the default here; paintDetailBoxes labels Musical bands itself.
    switch (type)
    {
        case hx::Emphasis::Bell:
            return "BELL";
        case hx::Emphasis::LowShelf:
            return "LOW SHELF";
        case hx::Emphasis::HighShelf:
            return "HIGH SHELF";
        case hx::Emphasis::HighPass:
            return "HIGH PASS";
        case hx::Emphasis::LowPass:
            return "LOW PASS";
        default:
            return "OFF";
    }
}

void circle (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (juce::Rectangle<float> (2 * radius, 2 * radius).withCentre (centre));
}

void ring (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float width)
{
    g.setColour (colour);
    g.drawEllipse (juce::Rectangle<float> (2 * radius, 2 * radius).withCentre (centre), width);
}
} // namespace

juce::Colour EqDisplay::bandColour (int band) const
{
    // The two pass types take kNoInv, and every other type takes the accent; the type is
    // truncated, as integerPart does.
    const auto type = static_cast<int> (getParam (paramId (band, "_type")));
    return type == hx::Emphasis::HighPass || type == hx::Emphasis::LowPass ? kNoInv : accent;
}

float EqDisplay::onAlpha (int band) const
{
    const auto id = paramId (band, "_on");
    // Full alpha applies only to a band whose on parameter exists and reads above 0.5. Otherwise
    // 0.32 dims both its node and its partial lines.
    return parameter (id) != nullptr && getParam (id) > 0.5f ? 1.0f : 0.32f;
}

void EqDisplay::paint (juce::Graphics& g)
{
    const auto h = static_cast<float> (getHeight());
    g.setColour (kZeroLn);
    g.fillRect (juce::Rectangle<float> (0.0f, h / 2 - 0.5f, static_cast<float> (getWidth()), 1.0f));
    // On their plates over the spectrum, under the display's own curve and nodes, which stay in reach.
    paintAxes (g);
    paintLegend (g);

    if (getParam (stationParamId ("_mus_on")) > 0.5f)
        paintMusicalBank (g);

    // Switching emphasis off dims the fill and the curve to 40% rather than hiding them.
    const auto emphasisAlpha = getParam (stationParamId ("_emph_on")) > 0.5f ? 1.0f : 0.4f;
    const auto fillColour = accent.withAlpha (0.13f * emphasisAlpha);
    const auto curveColour = accent.withAlpha (emphasisAlpha);
    // The physical scale keys both caches, so a screen of another density rebuilds them.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A drag takes precedence over hover. isInUse also rejects −1, so with neither of them the
    // cached image is drawn.
    if (const auto detailBand = dragBand >= 0 ? dragBand : hoverBand; isInUse (detailBand))
    {
        // Under the pointer the band's own response goes between the fill and the curve.
        g.setColour (fillColour);
        g.fillPath (fillPath);
        paintHoverDetail (g, detailBand);
        g.setColour (curveColour);
        g.fillPath (strokedOutline (pixelScale));
    }
    else
    {
        // The fill and the curve change only with the settings, and the well repaints under them
        // thirty times a second: an image of the two, over their bounds only, blends faster than
        // the renderer fills their outlines.
        const auto& layer = curveLayer (pixelScale, fillColour, curveColour);
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.setOpacity (1.0f);
        // The image was drawn in physical pixels from origin, so it is translated there and then
        // scaled by 1/scale to land on logical coordinates, pixel for pixel at that density.
        g.drawImageTransformed (layer.image,
                                juce::AffineTransform::translation (layer.origin.toFloat()).scaled (1.0f / pixelScale));
    }

    paintNodes (g);
    // Last, so that no curve or node covers what they say.
    paintDetailBoxes (g);
}

const juce::Path& EqDisplay::strokedOutline (float pixelScale)
{
    // The same for every paint until the curve or the pixel density changes; building it is most of
    // what stroking costs (a joint per pixel column).
    if (strokedBuild != curveBuilds || strokedScale != pixelScale)
    {
        strokedCurve.clear();
        // A 2-pixel stroke with curved joints and rounded ends becomes a fillable outline. The
        // pixel scale is passed as the extra accuracy, so the flattening follows the screen's
        // density.
        juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (strokedCurve, curvePath, {}, pixelScale);
        strokedBuild = curveBuilds;
        strokedScale = pixelScale;
    }
    return strokedCurve;
}

const EqDisplay::CurveLayer& EqDisplay::curveLayer (float pixelScale, juce::Colour fillColour, juce::Colour curveColour)
{
    auto& layer = shownCurveLayer;
    // The image is reused while the build, the scale, both colours and the image itself are
    // unchanged, so a new accent or the emphasis switch redraws it.
    if (layer.build == curveBuilds && layer.scale == pixelScale && layer.fill == fillColour &&
        layer.curve == curveColour && layer.image.isValid())
        return layer;

    const auto& outline = strokedOutline (pixelScale);
    // These are the bounds of both paths in physical pixels, grown by one pixel so that
    // antialiased edges are not cut off. The image is at least 1×1, so an empty curve still yields
    // a valid image.
    const auto bounds = fillPath.getBounds()
                            .getUnion (outline.getBounds())
                            .transformedBy (juce::AffineTransform::scale (pixelScale))
                            .getSmallestIntegerContainer()
                            .expanded (1);
    layer.origin = bounds.getPosition();
    layer.image =
        juce::Image (juce::Image::ARGB, std::max (bounds.getWidth(), 1), std::max (bounds.getHeight(), 1), true);
    {
        juce::Graphics lg (layer.image);
        // Scaling and then shifting by −origin puts the bounds' top-left corner at the image's (0,
        // 0).
        lg.addTransform (juce::AffineTransform::scale (pixelScale).translated (-layer.origin.toFloat()));
        lg.setColour (fillColour);
        lg.fillPath (fillPath);
        lg.setColour (curveColour);
        lg.fillPath (outline);
    }
    layer.build = curveBuilds;
    layer.scale = pixelScale;
    layer.fill = fillColour;
    layer.curve = curveColour;
    return layer;
}

void EqDisplay::paintMusicalBank (juce::Graphics& g) const
{
    const auto fundamental = musicalFundamentalHz();
    const auto gainDb = getParam (stationParamId ("_mus_g"));
    // The count is the pair's from its last rebuild. The lines run from the 0 dB midline to the
    // bank's gain, upward for boosts and downward for cuts. The fundamental is thicker and
    // brighter than its multiples, and lines above 20 kHz are skipped.
    const auto partials = eq.musicalPartialsUsed;
    const auto zeroY = static_cast<float> (getHeight()) / 2;
    const auto gainY = dbToY (gainDb);
    const auto top = std::min (gainY, zeroY);
    const auto length = std::abs (gainY - zeroY);

    if (partials > 0 && fundamental <= 20000.0)
    {
        g.setColour (kNoInv.withAlpha (0.75f));
        g.fillRect (juce::Rectangle<float> (freqToX (fundamental) - 0.5f, top, 1.6f, length));
        g.setColour (kNoInv.withAlpha (0.42f));
        for (int k = 2; k <= partials && k * fundamental <= 20000.0; ++k)
            g.fillRect (juce::Rectangle<float> (freqToX (k * fundamental) - 0.5f, top, 1.0f, length));
    }

    const auto handle = musicalHandle();
    const auto lit = overHandle || draggingHandle;
    // Hovered or dragged, the handle gets a halo and grows from 7 to 9 pixels.
    if (lit)
        circle (g, handle, 13.0f, kNoInv.withAlpha (0.18f));
    const auto radius = lit ? 9.0f : 7.0f;
    circle (g, handle, radius, kWell.withAlpha (0.85f));
    ring (g, handle, radius, kNoInv.withAlpha (lit ? 1.0f : 0.85f), 2.0f);
}

void EqDisplay::paintDetailBoxes (juce::Graphics& g) const
{
    // The handle's box shows only while the bank is on and the pointer is over the handle or
    // dragging it.
    if ((overHandle || draggingHandle) && getParam (stationParamId ("_mus_on")) > 0.5f)
    {
        const auto note = static_cast<int> (getParam (stationParamId ("_mus_note")));
        const auto detail = hx::midiNoteName (note) + "  " + juce::String (musicalFundamentalHz(), 1) + " Hz   " +
                            signedGain (getParam (stationParamId ("_mus_g"))) + " dB   Q " +
                            juce::String (getParam (stationParamId ("_mus_q")), 2) + "   " +
                            juce::String (eq.musicalPartialsUsed) + " PARTIALS";
        paintDetailBox (g, detail, musicalHandle(), 24.0f, kNoInv, 0.55f, 4.0f, accent, true);
    }

    // The dragged band is described in preference to the hovered one.
    const auto band = dragBand >= 0 ? dragBand : hoverBand;
    if (! isInUse (band))
        return;
    const auto type = static_cast<int> (getParam (paramId (band, "_type")));
    const auto hz = static_cast<double> (getParam (paramId (band, "_f")));
    const auto gainDb = static_cast<double> (getParam (paramId (band, "_g")));
    juce::String detail;
    // For a Musical band the number shown counts the partials that fit under 20 kHz, not the raw
    // count; other types show Q and their type name.
    if (type == hx::Emphasis::Musical)
        detail = eqtext::noteText (hz) + "   " + eqtext::freqText (hz) + "   " + signedGain (gainDb) + " dB   " +
                 juce::String (static_cast<int> (partialsOf (band).size())) + " PARTIALS   MUSICAL";
    else
        detail = eqtext::freqText (hz) + "   " + signedGain (gainDb) + " dB   Q " +
                 juce::String (getParam (paramId (band, "_q")), 2) + "   " + typeName (type);
    const auto colour = bandColour (band);
    paintDetailBox (g,
                    detail,
                    { freqToX (hz), dbToY (gainDb) },
                    20.0f,
                    colour,
                    0.35f,
                    3.0f,
                    colour.withAlpha (1.0f),
                    false);
}

void EqDisplay::paintDetailBox (juce::Graphics& g,
                                const juce::String& detail,
                                juce::Point<float> anchor,
                                float gapBelow,
                                juce::Colour edge,
                                float edgeAlpha,
                                float corner,
                                juce::Colour ink,
                                bool insetOutline) const
{
    const auto font = detailFont();
    const auto width = hx::bench::textWidth (detail, font) + 22.0f;
    const auto height = font.getHeight() + 10.0f;
    auto x = anchor.x - width / 2;
    // The box is centred 34 pixels above the anchor. If its top would come within 2 pixels of the
    // edge, it moves gapBelow pixels below the anchor instead.
    auto y = anchor.y - 34.0f - height / 2;
    if (y < 2.0f)
        y = anchor.y + gapBelow; // too near the top: below the node instead
    // The box is kept 2 pixels inside either side. For example, on a 500-pixel display a 120-pixel
    // box anchored at x = 480 would start at 420, which is capped to 500 − 120 − 2 = 378. A
    // display narrower than the box plus 4 pins it to the left margin.
    x = x < 2.0f ? 2.0f : std::min (x, std::max (static_cast<float> (getWidth()) - width - 2.0f, 2.0f));

    const juce::Rectangle<float> box { x, y, width, height };
    g.setColour (kWell.withAlpha (0.92f));
    g.fillRoundedRectangle (box, corner);
    g.setColour (edge.withAlpha (edgeAlpha));
    // The inset variant draws the 1-pixel edge half a pixel inside, so it lies within the filled
    // box.
    if (insetOutline)
        g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, std::max (width - 1.0f, 0.0f), std::max (height - 1.0f, 0.0f) },
                                corner,
                                1.0f);
    else
        g.drawRoundedRectangle (box, corner, 1.0f);
    hx::bench::text (g, detail, box.getSmallestIntegerContainer(), ink, font, juce::Justification::centred);
}

void EqDisplay::paintHoverDetail (juce::Graphics& g, int band) const
{
    const auto type = static_cast<int> (getParam (paramId (band, "_type")));
    const auto hz = static_cast<double> (getParam (paramId (band, "_f")));
    const auto gainDb = static_cast<double> (getParam (paramId (band, "_g")));
    const auto q = static_cast<double> (getParam (paramId (band, "_q")));
    const auto colour = bandColour (band);
    const auto rate = sampleRate();

    // The band's own response and frequency, drawn only while it is pointed at or dragged; its box
    // comes last, with the handle's.
    const auto width = getWidth();
    const auto h = static_cast<float> (getHeight());
    // A Musical band is run through a whole EmphasisEq holding only that band in slot 0; any other
    // type is run through a single Emphasis section. The path is rebuilt on every paint, with the
    // same column mapping as rebuildCurve.
    hx::EmphasisEq alone;
    hx::Emphasis section;
    if (type == hx::Emphasis::Musical)
    {
        hx::EqParams settings;
        settings.bands[0] = { hx::Emphasis::Musical,
                              static_cast<float> (hz),
                              static_cast<float> (gainDb),
                              static_cast<float> (q),
                              true };
        alone.setParams (settings, rate);
    }
    else
        section.setParams (static_cast<hx::Emphasis::Type> (type), hz, gainDb, q, rate);
    juce::Path own;
    own.preallocateSpace (3 * width);
    for (int x = 0; x < width; ++x)
    {
        const auto at = 20.0 * std::pow (1000.0, std::min (static_cast<double> (x) / width, 1.0));
        const auto db = type == hx::Emphasis::Musical ? alone.magnitudeDb (at) : section.magnitudeDb (at, rate);
        const auto y = h * static_cast<float> (std::clamp (0.5 - db / 60.0, 0.0, 1.0));
        if (x == 0)
            own.startNewSubPath (0.0f, y);
        else
            own.lineTo (static_cast<float> (x), y);
    }
    g.setColour (colour.withAlpha (0.34f));
    g.strokePath (own, juce::PathStrokeType (1.0f));

    g.setColour (colour.withAlpha (0.22f));
    // A faint full-height line marks the band's frequency.
    g.fillRect (juce::Rectangle<float> (freqToX (hz) - 0.5f, 0.0f, 1.0f, h));
}

void EqDisplay::paintNodes (juce::Graphics& g) const
{
    for (int band = 0; band < hx::EmphasisEq::numBands; ++band)
    {
        if (! isInUse (band))
            continue;
        // Partials are drawn before the node, so the node covers their ends.
        paintPartials (g, band);

        const auto type = static_cast<int> (getParam (paramId (band, "_type")));
        const juce::Point<float> centre { freqToX (getParam (paramId (band, "_f"))),
                                          dbToY (getParam (paramId (band, "_g"))) };
        // Hover, drag or selection emphasises a node: the radius grows from 8 to 10, a halo is
        // added, and the selected band also gets an extra ring 4 pixels out.
        const auto emphasised = band == hoverBand || band == dragBand || band == selectedBand;
        // A bypassed band dims its ring and hollow label; steps that set an alpha of their own keep it.
        const auto colour = bandColour (band).withMultipliedAlpha (onAlpha (band));
        const auto radius = emphasised ? 10.0f : 8.0f;

        if (emphasised)
            circle (g, centre, 14.0f, colour.withAlpha (0.18f));
        circle (g, centre, radius, kWell.withAlpha (0.85f));
        const auto filled = isFilledType (type);
        if (filled)
            circle (g, centre, radius, colour.withAlpha (emphasised ? 1.0f : 0.9f));
        ring (g, centre, radius, colour, emphasised ? 2.0f : 1.5f);
        // Nodes are numbered from 1. Filled types draw the number in the well colour on the solid
        // disc, and hollow ones draw it in the band colour.
        hx::bench::text (
            g,
            juce::String (band + 1),
            juce::Rectangle<float> (2 * radius, 2 * radius).withCentre (centre).getSmallestIntegerContainer(),
            filled ? kWell : colour,
            nodeFont(),
            juce::Justification::centred);
        if (band == selectedBand)
            ring (g, centre, radius + 4.0f, colour.withAlpha (0.8f), 1.2f);
    }
}

void EqDisplay::paintPartials (juce::Graphics& g, int band) const
{
    const auto partials = partialsOf (band);
    if (partials.empty())
        return;
    const auto zeroY = static_cast<float> (getHeight()) / 2;
    const auto gainY = dbToY (getParam (paramId (band, "_g")));
    const auto top = std::min (gainY, zeroY);
    const auto length = std::abs (gainY - zeroY);
    const auto alpha = onAlpha (band);

    // These lines match the bank's, but in the accent and dimmed by the band's bypass alpha.
    g.setColour (accent.withAlpha (0.75f * alpha));
    g.fillRect (juce::Rectangle<float> (freqToX (partials.front()) - 0.5f, top, 1.6f, length));
    g.setColour (accent.withAlpha (0.4f * alpha));
    for (size_t k = 1; k < partials.size(); ++k)
        g.fillRect (juce::Rectangle<float> (freqToX (partials[k]) - 0.5f, top, 1.0f, length));
}

void EqDisplay::paintAxes (juce::Graphics& g) const
{
    // The label and its width are computed once. The plate hugs the measured text, while the text
    // is right-justified in a 120-pixel box ending at the same edge.
    static const auto label = "EQ " + plusMinus + "30 dB";
    static const auto width = hx::bench::ceilInt (hx::bench::textWidth (label, captionFont()));
    const auto right = getWidth() - 2;
    g.setColour (kLegendPlate);
    g.fillRect (right - width - legendPadding, getHeight() - 15, width + 2 * legendPadding, 14);
    hx::bench::text (g,
                     label,
                     { right - 120, getHeight() - 15, 120, 14 },
                     kDim,
                     captionFont(),
                     juce::Justification::centredRight);
}

void EqDisplay::paintLegend (juce::Graphics& g) const
{
    static const auto legend =
        "CLICK EMPTY SPACE TO ADD " + dot + " DRAG " + dot + " WHEEL Q " + dot + " RIGHT-CLICK BYPASS";
    static const auto width = hx::bench::ceilInt (hx::bench::textWidth (legend, captionFont()));
    g.setColour (kLegendPlate);
    const auto left = 2;
    // The plate is capped at 520 pixels, the width of the text's box.
    g.fillRect (left - legendPadding, getHeight() - 15, std::min (width, 520) + 2 * legendPadding, 14);
    hx::bench::text (g,
                     legend,
                     { left, getHeight() - 15, 520, 14 },
                     kDim,
                     captionFont(),
                     juce::Justification::centredLeft);
}
