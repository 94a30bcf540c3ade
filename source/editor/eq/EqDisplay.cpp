/*
 * Turns pointer input on the EQ display into parameter writes for one station's emphasis bands and
 * musical bank, and keeps the drawn response in step with those parameters. Frequency maps
 * logarithmically across the width over three decades (20 Hz to 20 kHz) and gain linearly down the
 * height (+30 to −30 dB); every hit test, new band and drag goes through these mappings.
 * rebuildCurve remembers the last width, height, sample rate and parameter snapshot, and reruns
 * the filter model and the paths only when one of them differs, so the timer, resized and every
 * edit can call it freely. Presses write through one GestureSpan that stays open until mouseUp,
 * setModule or destruction ends it; wheel, bypass and flatten edits are single-shot writes.
 */
#include "EqDisplay.h"

#include "parameters/ModuleDescs.h"

#include <algorithm>
#include <cmath>

namespace
{
// The three decades between these two limits are what the pow (1000, …) and log (1000) mappings
// below span.
constexpr double lowestHz = 20.0;
constexpr double highestHz = 20000.0;
constexpr double rangeDb = 60.0; // +30 at the top to −30 at the bottom
constexpr float nodeHitRadius = 15.0f;
constexpr float handleHitRadius = 12.0f;
constexpr float newBandQ = 0.707f; // Butterworth: a shelf without overshoot, a bell of about two octaves
constexpr int refreshHz = 30;

// A span under 2 pixels counts as 1, so a zero-size component never divides by zero (a width of 0
// returns x itself).
double spanFraction (double x, double width)
{
    return x / (width < 2.0 ? 1.0 : width);
}

int integerPart (float raw)
{
    return static_cast<int> (raw); // as the engine takes choices and notes
}
} // namespace

// The reader is bound to the default station's prefix before the first tick, so the first
// rebuildCurve already reads real values.
EqDisplay::EqDisplay (HalvexAudioProcessor& owner) : processor (owner)
{
    setOpaque (false);
    setTitle ("Emphasis EQ");
    parameters.bind (processor.apvts, stationParamId (""));
    startTimerHz (refreshHz);
}

EqDisplay::~EqDisplay()
{
    // The timer stops first so that no tick runs during destruction; the gesture is then ended so
    // that no press leaves one open.
    stopTimer();
    pressGestures.end();
}

juce::String EqDisplay::stationParamId (const char* suffix) const
{
    // No bounds check here: setModule's clamp keeps station inside moduleDescs.
    return juce::String (hx::moduleDescs()[static_cast<size_t> (station)].prefix) + suffix;
}

juce::String EqDisplay::paramId (int band, const char* suffix) const
{
    // Band ids nest under the station id as prefix + "_eq" + band number + suffix; band 2's gain,
    // for example, is the prefix followed by "_eq2_g".
    return stationParamId ("_eq") + juce::String (band) + suffix;
}

juce::RangedAudioParameter* EqDisplay::parameter (const juce::String& id) const
{
    return processor.apvts.getParameter (id);
}

float EqDisplay::getParam (const juce::String& id) const
{
    return EqParameterSet::valueOf (parameter (id));
}

void EqDisplay::write (const juce::String& id, float value)
{
    if (auto* target = parameter (id))
        pressGestures.write (*target, value);
}

void EqDisplay::writeOnce (const juce::String& id, float value)
{
    if (auto* target = parameter (id))
        GestureSpan::writeOnce (*target, value);
}

double EqDisplay::sampleRate() const
{
    // Before the processor is prepared the rate reads 0, so 48 kHz stands in and the filter model
    // always gets a positive rate.
    const auto rate = processor.getSampleRate();
    return rate > 0.0 ? rate : 48000.0;
}

void EqDisplay::setModule (int newStation)
{
    // The open gesture and the drag refer to the old station's parameters, so they end first. The
    // reader is rebound to the new prefix before the selection clears, so onSelect (−1) and the
    // rebuild both see the new station.
    pressGestures.end();
    dragBand = -1;
    draggingHandle = false;
    station = std::clamp (newStation, 0, hx::numStations - 1);
    parameters.bind (processor.apvts, stationParamId (""));
    clearSelection();
    rebuildCurve();
    repaint();
}

void EqDisplay::setAccent (juce::Colour stationHue)
{
    // The derived colour is what gets compared, so setting the same hue twice causes no repaint.
    const auto shown = stationHue.brighter (0.85f).withSaturation (0.35f);
    if (shown == accent)
        return;
    accent = shown;
    repaint();
}

bool EqDisplay::isInUse (int band) const
{
    // Out-of-range bands, −1 included, are never in use, so callers can pass hoverBand or dragBand
    // unchecked; type 0 also counts as not in use.
    return band >= 0 && band < hx::EmphasisEq::numBands && integerPart (getParam (paramId (band, "_type"))) != 0;
}

void EqDisplay::select (int band)
{
    // Any band not in use collapses to −1, and onSelect fires only when the result differs from
    // the current selection.
    const auto chosen = isInUse (band) ? band : -1;
    if (chosen == selectedBand)
        return;
    selectedBand = chosen;
    repaint();
    if (onSelect)
        onSelect (selectedBand);
}

void EqDisplay::clearSelection()
{
    select (-1);
}

void EqDisplay::refreshCurve()
{
    rebuildCurve();
    repaint();
}

bool EqDisplay::rebuildCurve()
{
    // The snapshot is stored before the early return for tiny widths, so an unchanged tiny size is
    // not rebuilt again. curveBuilds grows on every rebuild, and that invalidates the stroked
    // outline and the image layer in the painting code.
    const auto params = parameters.read();
    const auto rate = sampleRate();
    const auto width = getWidth();
    // The height counts as much as the width: the well grows taller in the EMPHASIS view.
    if (width == shownWidth && getHeight() == shownHeight && rate == shownRate && params == shownParams)
        return false;

    shownWidth = width;
    shownHeight = getHeight();
    shownRate = rate;
    shownParams = params;
    eq.setParams (params, rate);
    curvePath.clear();
    fillPath.clear();
    ++curveBuilds;

    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (getHeight());
    if (width <= 3)
        return true;
    // Column x maps to 20·1000^(x/w) Hz and to y = h·(0.5 − dB/60), clamped to the component. At w
    // = 600, for example, x = 300 is about 632 Hz, and +15 dB lands a quarter of the way down.
    const auto yAt = [&] (int x)
    {
        const auto hz = lowestHz * std::pow (1000.0, std::min (static_cast<double> (x) / w, 1.0));
        return h * static_cast<float> (std::clamp (0.5 - eq.magnitudeDb (hz) / rangeDb, 0.0, 1.0));
    };
    curvePath.preallocateSpace (3 * width);
    fillPath.preallocateSpace (3 * width + 9);
    const auto y0 = yAt (0);
    curvePath.startNewSubPath (0.0f, y0);
    // The fill starts and ends on the 0 dB midline, so once closed it is the area between the
    // curve and 0 dB.
    fillPath.startNewSubPath (0.0f, h * 0.5f);
    fillPath.lineTo (0.0f, y0);
    for (int x = 1; x < width; ++x)
    {
        const auto y = yAt (x);
        curvePath.lineTo (static_cast<float> (x), y);
        fillPath.lineTo (static_cast<float> (x), y);
    }
    // The fill drops back to the midline at the last column, and closing it runs along the
    // midline.
    fillPath.lineTo (static_cast<float> (width - 1), h * 0.5f);
    fillPath.closeSubPath();
    return true;
}

float EqDisplay::freqToX (double hz) const
{
    // This is the inverse of the column mapping: 632 Hz on a 600-pixel display gives about x =
    // 300. It is not clamped, so frequencies outside the range land off the component.
    return static_cast<float> (getWidth() * std::log (hz / lowestHz) / std::log (1000.0));
}

double EqDisplay::xToFreq (float x) const
{
    // Clamped, so a press or drag past either edge pins to 20 Hz or 20 kHz.
    return lowestHz * std::pow (1000.0, std::clamp (spanFraction (x, getWidth()), 0.0, 1.0));
}

float EqDisplay::dbToY (double db) const
{
    return static_cast<float> (getHeight() * std::clamp (0.5 - db / rangeDb, 0.0, 1.0));
}

double EqDisplay::yToDb (float y) const
{
    const auto v = spanFraction (y, getHeight());
    // Above the top the result is +30 dB, and below the bottom it caps at −30 dB. For example, y =
    // 100 on a 400-pixel height is 0.25, and (0.5 − 0.25) × 60 gives +15 dB.
    return v < 0.0 ? rangeDb / 2.0 : (0.5 - std::min (v, 1.0)) * rangeDb;
}

int EqDisplay::newBandTypeAt (float x) const
{
    // On an 800-pixel display, x below 200 gives a low shelf and x above 600 a high shelf; exactly
    // 200 or 600 still gives a bell.
    const auto t = spanFraction (x, getWidth());
    if (t < 0.25)
        return hx::Emphasis::LowShelf;
    if (t > 0.75)
        return hx::Emphasis::HighShelf;
    return hx::Emphasis::Bell;
}

int EqDisplay::bandAt (juce::Point<float> position) const
{
    // Bands are tested in order, so where two nodes overlap the lower-numbered band wins.
    for (int band = 0; band < hx::EmphasisEq::numBands; ++band)
    {
        if (! isInUse (band))
            continue;
        const juce::Point<float> node { freqToX (getParam (paramId (band, "_f"))),
                                        dbToY (getParam (paramId (band, "_g"))) };
        if (node.getDistanceFrom (position) < nodeHitRadius)
            return band;
    }
    return -1;
}

double EqDisplay::musicalFundamentalHz() const
{
    // The note is truncated first, then tuned with note 69 at 440 Hz and a factor of 2^(1/12) per
    // semitone; note 57 gives 220 Hz.
    return 440.0 * std::pow (2.0, (integerPart (getParam (stationParamId ("_mus_note"))) - 69) / 12.0);
}

juce::Point<float> EqDisplay::musicalHandle() const
{
    return { freqToX (musicalFundamentalHz()), dbToY (getParam (stationParamId ("_mus_g"))) };
}

bool EqDisplay::overMusicalHandle (juce::Point<float> position) const
{
    // The handle can be grabbed only while the musical bank is on. Its radius test is inclusive
    // (≤), unlike the strict < used for nodes.
    return getParam (stationParamId ("_mus_on")) > 0.5f &&
           musicalHandle().getDistanceFrom (position) <= handleHitRadius;
}

int EqDisplay::partialCountOf (int band) const
{
    if (band < 0 || band >= hx::EmphasisEq::numBands)
        return 0;
    if (integerPart (getParam (paramId (band, "_type"))) != hx::Emphasis::Musical)
        return 0;
    // The count is the one the display's own pair computed at its last setParams, so it lags the
    // parameters until the next rebuild.
    return eq.bandPartials[static_cast<size_t> (band)];
}

std::vector<double> EqDisplay::partialsOf (int band) const
{
    std::vector<double> partials;
    const auto count = partialCountOf (band);
    const auto fundamental = static_cast<double> (getParam (paramId (band, "_f")));
    // The loop stops at the count or at the first multiple above 20 kHz, whichever comes first. A
    // 5 kHz fundamental with 8 partials gives 5, 10, 15 and 20 kHz.
    for (int k = 1; k <= count && k * fundamental <= highestHz; ++k)
        partials.push_back (k * fundamental);
    return partials;
}

void EqDisplay::timerCallback()
{
    // Nothing is done while the component is too narrow to draw. A selected band whose type went
    // to 0 elsewhere, or whose parameter is gone, is dropped before the rebuild, so onSelect
    // reports −1 rather than stale settings.
    if (getWidth() < 8)
        return;
    if (selectedBand >= 0 && (! isInUse (selectedBand) || parameter (paramId (selectedBand, "_type")) == nullptr))
        clearSelection();
    // Nodes and the handle follow the settings too (a bypassed band's node moves without changing
    // the curve), so any rebuild repaints.
    if (rebuildCurve())
    {
        repaint();
        // The same band is sent again so that its panel picks up settings changed elsewhere;
        // select() alone would skip a band that has not changed.
        if (selectedBand >= 0 && onSelect)
            onSelect (selectedBand);
    }
}

void EqDisplay::resized()
{
    rebuildCurve();
}

void EqDisplay::mouseMove (const juce::MouseEvent& event)
{
    const auto nowOverHandle = overMusicalHandle (event.position);
    // The handle takes precedence over nodes, as in mouseDown, and a repaint happens only when the
    // hover state changes.
    const auto nowHoverBand = nowOverHandle ? -1 : bandAt (event.position);
    if (nowOverHandle != overHandle || nowHoverBand != hoverBand)
        repaint();
    overHandle = nowOverHandle;
    hoverBand = nowHoverBand;
}

void EqDisplay::mouseExit (const juce::MouseEvent&)
{
    if (overHandle || hoverBand >= 0)
        repaint();
    overHandle = false;
    hoverBand = -1;
}

void EqDisplay::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.position;
    // A first click resets bandAddedByPress, and the second click of a double-click keeps it, so
    // mouseDoubleClick can spare the band that first click added.
    if (event.getNumberOfClicks() < 2)
        bandAddedByPress = -1;

    // The tests run in order: bypass (right button or Alt) first, then the musical handle, then a
    // node, then clearing a selection. Only a press on empty space with nothing selected adds a
    // band.
    if (event.mods.isRightButtonDown() || event.mods.isAltDown())
    {
        const auto band = bandAt (position);
        if (band >= 0)
        {
            const auto id = paramId (band, "_on");
            // This write is single-shot, so the toggle is a gesture of its own, apart from
            // pressGestures.
            writeOnce (id, getParam (id) > 0.5f ? 0.0f : 1.0f);
            refreshCurve();
        }
        return;
    }

    if (overMusicalHandle (position))
    {
        draggingHandle = true;
        return;
    }

    dragBand = bandAt (position);
    if (dragBand >= 0)
    {
        select (dragBand);
        refreshCurve();
        return;
    }

    // With a band selected, a click on empty space only deselects; a second click is needed to add
    // a band.
    if (selectedBand >= 0)
    {
        clearSelection();
        return;
    }

    for (int band = 0; band < hx::EmphasisEq::numBands; ++band)
    {
        // The new band goes to the first band whose type is 0 and whose parameter exists. When
        // every band is in use the press does nothing.
        if (isInUse (band) || parameter (paramId (band, "_type")) == nullptr)
            continue;
        // All five writes join the press's gesture, which stays open while the same press drags
        // the new node.
        write (paramId (band, "_type"), static_cast<float> (newBandTypeAt (position.x)));
        write (paramId (band, "_f"), static_cast<float> (xToFreq (position.x)));
        write (paramId (band, "_g"), static_cast<float> (yToDb (position.y)));
        write (paramId (band, "_on"), 1.0f);
        write (paramId (band, "_q"), newBandQ);
        dragBand = band;
        bandAddedByPress = band;
        select (band);
        refreshCurve();
        return;
    }
}

void EqDisplay::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.position;
    if (draggingHandle)
    {
        const auto hz = std::clamp (xToFreq (position.x), lowestHz, highestHz);
        // The pointer's frequency snaps to the nearest MIDI note, limited to 12..108. For example,
        // 880 Hz gives 12·log2 (2) + 69 = 81.
        const auto note = std::clamp (std::round (12.0 * std::log2 (hz / 440.0) + 69.0), 12.0, 108.0);
        write (stationParamId ("_mus_note"), static_cast<float> (note));
        write (stationParamId ("_mus_g"), static_cast<float> (yToDb (position.y)));
    }
    else if (dragBand >= 0)
    {
        write (paramId (dragBand, "_f"), static_cast<float> (xToFreq (position.x)));
        write (paramId (dragBand, "_g"), static_cast<float> (yToDb (position.y)));
    }
    else
        return;
    refreshCurve();
}

void EqDisplay::mouseUp (const juce::MouseEvent&)
{
    // Every gesture the press opened is closed and the drag is dropped; the repaint returns the
    // emphasised node or handle to its normal size.
    pressGestures.end();
    dragBand = -1;
    draggingHandle = false;
    repaint();
}

void EqDisplay::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown() || event.mods.isAltDown())
        return;
    // A double-click flattens what it lands on; the band its own first click added stays as placed.
    if (overMusicalHandle (event.position))
        writeOnce (stationParamId ("_mus_g"), 0.0f);
    else if (const auto band = bandAt (event.position); band >= 0 && band != bandAddedByPress)
        writeOnce (paramId (band, "_g"), 0.0f);
    else
        return;
    refreshCurve();
}

void EqDisplay::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // Each wheel delta multiplies Q by 1 + 2·deltaY, so a delta of 0.1 raises Q by 20% and −0.1
    // lowers it by 20%. The handle's Q is kept in 0.5..20 and a band's in 0.1..20.
    const auto step = 1.0f + 2.0f * wheel.deltaY;
    if (overMusicalHandle (event.position))
    {
        const auto id = stationParamId ("_mus_q");
        writeOnce (id, std::clamp (getParam (id) * step, 0.5f, 20.0f));
    }
    else if (const auto band = bandAt (event.position); band >= 0)
    {
        const auto id = paramId (band, "_q");
        writeOnce (id, std::clamp (getParam (id) * step, 0.1f, 20.0f));
    }
    else
        return;
    refreshCurve();
}
