/*
 * Runs the spectrum well. A 30 Hz timer drives tickAt, which pushes the processor's input ring and
 * the chosen probe ring into two spectra, turns their points into y positions and rebuilds the two
 * paths. It then asks for a repaint only of the rows the traces moved through, and of the crest
 * figure when its text changes. paint hands those y positions to the raster, blits the image it
 * draws and lays the captions over it. resized lays out the x positions, chips, EQ display and
 * band panel, and the band panel's callbacks tie selection, deletion and edits back to the
 * display.
 */
#include "AnalyserWell.h"

#include "../eq/GestureSpan.h"
#include "../look/Bench.h"

#include <algorithm>
#include <cmath>

namespace hx::bench
{
namespace
{
    // The timer rate only; tickAt measures the real time between ticks rather than assuming a
    // thirtieth of a second.
    constexpr int refreshHz = 30;
    constexpr double firstTickSeconds = 0.033; // a tick's worth, before there is a previous tick
    // Floor on a tick's step, so two ticks that arrive almost together still advance the spectra
    // by a small, non-zero amount.
    constexpr double shortestTickSeconds = 0.004;
    constexpr double longestTickSeconds = 0.25; // after a stall the traces move a quarter second's worth
    // The vertical scale: topDb is the top edge and bottomDb the trace floor, and levels beyond
    // either are clamped onto them.
    constexpr double topDb = 6.0;
    constexpr double bottomDb = -78.0;
    constexpr int traceMargin = 2; // the widest stroke reaches 1.1 pixels past a point

    juce::Font captionFont()
    {
        return fonts::mono (8.0f, 0.2f, true);
    }

    const juce::String dot { juce::CharPointer_UTF8 ("\xc2\xb7") };

    struct FrequencyLabel
    {
        double hz;
        const char* text;
    };

    // The grid captions along the bottom edge. frequencyLabelBoxes indexes this array by the size
    // of LabelBoxes, so the two counts must stay equal at ten.
    constexpr FrequencyLabel frequencyLabels[] { { 20.0, "20" },    { 50.0, "50" },   { 100.0, "100" },
                                                 { 200.0, "200" },  { 500.0, "500" }, { 1000.0, "1k" },
                                                 { 2000.0, "2k" },  { 5000.0, "5k" }, { 10000.0, "10k" },
                                                 { 20000.0, "20k" } };
} // namespace

AnalyserWell::AnalyserWell (HalvexAudioProcessor& owner) : processor (owner), display (owner), bandPanel (owner)
{
    setTitle ("Spectrum");
    // Filled edge to edge: the bench behind it is not painted again on every tick.
    setOpaque (true);
    // Each station's bypass value is looked up once. A station without a "_bypass" parameter
    // leaves a null entry, which crestAtProbe skips.
    for (size_t s = 0; s < bypassValues.size(); ++s)
        bypassValues[s] = processor.apvts.getRawParameterValue (juce::String (hx::moduleDescs()[s].prefix) + "_bypass");
    display.setModule (station);
    display.setAccent (hueFor (station));
    addAndMakeVisible (display);
    addChildComponent (bandPanel);

    // Selecting a band fills the panel for that band in a pale tint of the station's hue, then
    // lays the panel out, which also shows it.
    display.onSelect = [this] (int band)
    {
        bandPanel.setBand (station, band, hueFor (station).brighter (0.85f).withSaturation (0.35f));
        layOutBandPanel();
        repaint();
    };
    bandPanel.partialCount = [this] { return display.partialCountOf (display.getSelectedBand()); };
    bandPanel.onClose = [this] { display.select (-1); };
    bandPanel.onDelete = [this] { deleteSelectedBand(); };
    bandPanel.onChanged = [this]
    {
        display.refreshCurve();
        repaint();
    };

    rebuildChrome();
    // Starts reading the default probe, 7 (the output); the destructor pairs this with
    // stopReadingProbe.
    processor.readProbe (probe);
    startTimerHz (refreshHz);
}

AnalyserWell::~AnalyserWell()
{
    // The timer stops first, so no tick can run once the probe is no longer being read.
    stopTimer();
    processor.stopReadingProbe (probe);
}

void AnalyserWell::deleteSelectedBand()
{
    const auto band = display.getSelectedBand();
    if (band < 0)
        return;
    // A band is deleted by writing 0 to its type as one gesture. If the band has no "_type"
    // parameter, only the selection is cleared.
    if (auto* type = processor.apvts.getParameter (display.paramId (band, "_type")))
        GestureSpan::writeOnce (*type, 0.0f);
    display.select (-1);
    display.refreshCurve();
}

void AnalyserWell::setStation (int newStation)
{
    if (newStation == station)
        return;
    station = newStation;
    display.setModule (station);
    display.setAccent (hueFor (station));
    // The chips are bound to parameters through the station's prefix, so a new station needs new
    // chips.
    rebuildChrome();
    layOutBandPanel();
    repaint();
}

void AnalyserWell::setProbe (int newProbe)
{
    if (newProbe == probe)
        return;
    probe = newProbe;
    processor.readProbe (probe);
    // The previous tap's levels are dropped so they do not carry over into the new probe's trace.
    probeSpectrum.reset();
    repaint();
}

void AnalyserWell::setChromeVisible (bool visible)
{
    if (visible == chromeVisible)
        return;
    chromeVisible = visible;
    for (auto* chip : { engageChip.get(), musicalChip.get() })
        if (chip != nullptr)
            chip->setVisible (chromeVisible);
    // Lays the chips out again, because resized skips them while they are hidden.
    resized();
    repaint();
}

void AnalyserWell::rebuildChrome()
{
    const auto prefix = juce::String (hx::moduleDescs()[static_cast<size_t> (station)].prefix);
    const auto makeChip = [&] (const char* suffix, const char* label)
    {
        auto chip = std::make_unique<Chip> (processor.apvts, prefix + suffix, label);
        chip->setStation (hueFor (station));
        chip->setOnDark (true);
        addChildComponent (*chip);
        chip->setVisible (chromeVisible);
        // Raised above the EQ display, which was added earlier, without taking focus.
        chip->toFront (false);
        return chip;
    };
    // Assigning the new pointers destroys the previous station's chips.
    engageChip = makeChip ("_emph_on", "Engage EQ");
    musicalChip = makeChip ("_mus_on", "Musical");
    resized();
}

void AnalyserWell::layOutBandPanel()
{
    // As wide as the panel's design allows, but 10 pixels in from each side. On a very narrow well
    // the width is floored at 0 rather than going negative.
    const auto width = std::min (getWidth() - 20, BandPanel::designWidth());
    const auto height = BandPanel::designHeight();
    bandPanel.setBounds ((getWidth() - width) / 2, getHeight() - height - 24, std::max (width, 0), height);
    const auto shown = display.getSelectedBand() >= 0;
    bandPanel.setVisible (shown);
    if (shown)
        bandPanel.toFront (false);
}

void AnalyserWell::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The traces stop 28 pixels above the band panel's height. The raster fill and every trace
    // repaint reach down to this line.
    traceBottomY = h - BandPanel::designHeight() - 28;
    // The x positions depend only on the width, so they are computed once per size here rather
    // than on every tick.
    for (size_t i = 0; i < pointX.size(); ++i)
        pointX[i] = freqToX (drySpectrum.pointHz[i]);
    tracesShown = false; // the traces of the old size are no guide to what moved
    if (chromeVisible && engageChip != nullptr && musicalChip != nullptr)
    {
        const auto chipHeight = ceilInt (fonts::mono (9.0f, 0.08f, true).getHeight()) + 12;
        engageChip->setBounds (14, 58, engageChip->designWidth(), chipHeight);
        musicalChip->setBounds (engageChip->getRight() + 6, 58, musicalChip->designWidth(), chipHeight);
    }
    // The EQ display fills the well inset by 10 pixels, less the band panel's height and its
    // 28-pixel gap.
    display.setBounds (10,
                       10,
                       std::max (w - 20, 0),
                       std::max (std::max (h - 20, 0) - BandPanel::designHeight() - 28, 0));
    layOutBandPanel();
}

float AnalyserWell::freqToX (double hz) const
{
    // A log-frequency axis whose width spans three decades above lowestHz, so each decade takes a
    // third of the width. Frequencies outside the spectrum's range pin to the edges.
    const auto lowest = std::log10 (hx::Spectrum::lowestHz);
    return static_cast<float> (
        getWidth() * (std::log10 (std::clamp (hz, hx::Spectrum::lowestHz, hx::Spectrum::highestHz)) - lowest) / 3.0);
}

int AnalyserWell::traceBottom() const
{
    return traceBottomY;
}

float AnalyserWell::dbToY (double db) const
{
    // Linear in dB, from y 0 at topDb down to traceBottomY at bottomDb. With traceBottomY at 300,
    // −36 dB gives 300 × (−42) / (−84) = 150.
    return static_cast<float> (traceBottomY * (std::clamp (db, bottomDb, topDb) - topDb) / (bottomDb - topDb));
}

void AnalyserWell::traceYs (const hx::Spectrum& spectrum, TraceYs& ys) const
{
    for (size_t i = 0; i < ys.size(); ++i)
        ys[i] = dbToY (spectrum.pointDb[i]);
}

void AnalyserWell::buildPath (const TraceYs& ys, juce::Path& path) const
{
    path.clear();
    // Room for the whole trace is reserved before any points are added, so the rebuild on each
    // tick does not grow the path point by point.
    path.preallocateSpace (3 * hx::Spectrum::numPoints);
    path.startNewSubPath (pointX[0], ys[0]);
    for (size_t i = 1; i < ys.size(); ++i)
        path.lineTo (pointX[i], ys[i]);
}

void AnalyserWell::timerCallback()
{
    tickAt (juce::Time::getMillisecondCounterHiRes() / 1000.0);
}

void AnalyserWell::tickAt (double nowSeconds)
{
    // The first tick has no previous time, so it advances by firstTickSeconds. A two-second stall
    // is clamped to 0.25 s.
    const auto elapsed = lastTickSeconds > 0.0 ? nowSeconds - lastTickSeconds : firstTickSeconds;
    lastDtSeconds = std::clamp (elapsed, shortestTickSeconds, longestTickSeconds);
    lastTickSeconds = nowSeconds;

    // Until the processor reports a sample rate, the spectra are run at 48 kHz.
    const auto rate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 48000.0;
    drySpectrum.push (processor.inputRing, rate, lastDtSeconds);
    probeSpectrum.push (processor.probeRing (probe), rate, lastDtSeconds);
    // The last tick's traces stay beside the new ones: what moved between them is all that needs painting.
    std::swap (dryYs, shownDryYs);
    std::swap (probeYs, shownProbeYs);
    traceYs (drySpectrum, dryYs);
    traceYs (probeSpectrum, probeYs);
    buildPath (dryYs, dryPath);
    buildPath (probeYs, probePath);
    repaintMovedTraces();

    const auto crest = crestAtProbe();
    // Compared as the text that is shown, so a change too small to alter the displayed figure
    // repaints nothing.
    if (signedDb (crest, 1) != signedDb (crestDb, 1))
        repaint (readoutArea());
    crestDb = crest;
}

void AnalyserWell::repaintMovedTraces()
{
    // Nothing has moved and the last traces are already on screen, so nothing is repainted, which
    // is the case in silence.
    if (tracesShown && dryYs == shownDryYs && probeYs == shownProbeYs)
        return;
    // Both ticks' traces, from the highest point of either down to the floor the fill reaches: one
    // rectangle clips faster than a column per stretch of trace would save in pixels.
    // After a new size the traces painted last were laid out for the old one: all their height goes.
    const auto highest = [] (const TraceYs& ys) { return *std::min_element (ys.begin(), ys.end()); };
    // A smaller y is higher on screen, so min_element finds each trace's peak.
    const auto top = tracesShown ? std::min ({ highest (dryYs), highest (probeYs), highest (shownDryYs), highest (shownProbeYs) })
                                 : 0.0f;
    tracesShown = true;
    // Example: a peak at y 120.4 floors to 120 and the margin takes it to 118, so rows 118 down to
    // traceBottomY + 2 are re-rendered and repainted.
    const auto y = static_cast<int> (std::floor (top)) - traceMargin;
    // The raster re-renders only the rows marked here, so the repaint below must cover the same
    // band.
    raster.markRows (static_cast<float> (y), static_cast<float> (traceBottomY + traceMargin));
    repaint (0, y, getWidth(), traceBottomY + traceMargin - y);
}

juce::Rectangle<int> AnalyserWell::readoutArea() const
{
    // The figure and its unit, below the caption that never changes.
    return { getWidth() - 436, 24, 436, ceilInt (fonts::display (58.0f, 66.0f).getHeight()) + 2 };
}

float AnalyserWell::crestAtProbe() const
{
    // At the input no station has acted yet, so no crest has been taken away.
    if (probe < 1)
        return 0.0f;
    float sum = 0.0f;
    for (const auto& place : processor.displayOrder)
    {
        // displayOrder lists the stations in processing order. Each index is clamped, so a torn or
        // out-of-range read still names a real station.
        const auto s = std::clamp (place.load (std::memory_order_relaxed), 0, hx::numStations - 1);
        const auto* bypass = bypassValues[static_cast<size_t> (s)];
        // A bypass value at or below 0.5 counts as on.
        if (bypass != nullptr && bypass->load (std::memory_order_relaxed) <= 0.5f)
            sum += processor.stationCrestBackDb[static_cast<size_t> (s)].load (std::memory_order_relaxed);
        // Stops after the probed station. Probe 2 sums the stations that are on up to and
        // including station 1, wherever that station sits in the order. The output probe walks the
        // whole order.
        if (probe <= hx::numStations && s == probe - 1)
            return sum;
    }
    return sum;
}

juce::String AnalyserWell::probeName() const
{
    if (probe < 1)
        return "INPUT " + dot + " DRY";
    if (probe > hx::numStations)
        return "OUT " + dot + " FULL CHAIN";
    // Example: probe 3 reads "03", then four spaces, then station 2's title.
    return juce::String (probe).paddedLeft ('0', 2) + "    " + stationInfo (probe - 1).title;
}

AnalyserWell::LabelBoxes AnalyserWell::frequencyLabelBoxes() const
{
    LabelBoxes boxes;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const auto x = juce::roundToInt (freqToX (frequencyLabels[i].hz));
        // Each box is 40 wide and centred on its frequency. A box closer than 28 pixels to the
        // left edge is pinned at x 8, and one that would run past the right edge is held so it
        // ends 8 pixels in from it.
        boxes[i] = { x < 28 ? 8 : std::min (getWidth() - 48, x - 20), getHeight() - 20, 40, 20 };
    }
    return boxes;
}

void AnalyserWell::paint (juce::Graphics& g)
{
    const auto& p = pal();
    const auto w = getWidth();
    // The raster is sized to the well at the screen's physical pixel density, with the well
    // colour, the station's hue and the light colour as its palette.
    raster.prepare (w,
                    getHeight(),
                    g.getInternalContext().getPhysicalPixelScaleFactor(),
                    { p.well, hueFor (station).withAlpha (0.36f), p.light.withAlpha (0.26f), p.light, 1.4f, 2.2f });
    // Before the first tick the dry path is empty, and the raster is told there is nothing to
    // trace yet.
    raster.render (! dryPath.isEmpty(), pointX, dryYs, probeYs, static_cast<float> (traceBottom()));
    {
        // One image pixel to one screen pixel; a translation that lands between pixels snaps to one.
        const juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.setOpacity (1.0f); // an image is drawn at the current colour's opacity
        // The image is drawn at physical density, so scaling by the inverse of that density maps
        // one image pixel to one device pixel.
        g.drawImageTransformed (raster.getImage(), juce::AffineTransform::scale (1.0f / raster.getScale()));
    }

    // While no band is selected, a hint is drawn where the band panel would stand.
    if (display.getSelectedBand() < 0)
        bandPanel.paintEmptyHint (g, { 10, bandPanel.getY(), w - 20, bandPanel.getHeight() }, p.light);

    const auto labelFont = fonts::mono (8.0f, 0.14f, false);
    const auto boxes = frequencyLabelBoxes();
    for (size_t i = 0; i < boxes.size(); ++i)
        text (g, frequencyLabels[i].text, boxes[i], p.light.withAlpha (quietLightAlpha), labelFont, juce::Justification::centred);

    const auto caption = captionFont();
    text (g,
          "SPECTRUM " + dot + " LISTENING AT",
          { 14, 10, 400, ceilInt (caption.getHeight()) + 2 },
          p.light.withAlpha (0.5f),
          caption,
          juce::Justification::centredLeft);
    const auto nameFont = fonts::display (23.0f, 74.0f);
    text (g,
          probeName(),
          { 14, 26, 520, ceilInt (nameFont.getHeight()) + 2 },
          p.light,
          nameFont,
          juce::Justification::centredLeft);

    text (g,
          "CREST BACK AT THIS TAP",
          { w - 436, 9, 420, 14 },
          p.light.withAlpha (0.5f),
          caption,
          juce::Justification::centredRight);
    const auto valueFont = fonts::display (58.0f, 66.0f);
    const auto unitFont = fonts::mono (13.0f, 0.0f, true);
    const auto value = signedDb (crestDb, 1);
    const juce::String unit { " dB" };
    const auto unitWidth = ceilInt (textWidth (unit, unitFont));
    // The unit ends 16 pixels from the right edge and the figure ends where the unit starts, so a
    // longer figure grows to the left.
    const auto x = w - unitWidth - 16;
    const auto valueWidth = ceilInt (textWidth (value, valueFont));
    const auto valueHeight = ceilInt (valueFont.getHeight());
    const auto unitHeight = ceilInt (unitFont.getHeight());
    text (g,
          value,
          { x - valueWidth, 24, valueWidth + 2, valueHeight + 2 },
          p.light,
          valueFont,
          juce::Justification::centredLeft);
    // The unit's box ends 6 pixels above the bottom of the figure's box, which sets the unit
    // against the figure's lower part rather than its middle.
    text (g,
          unit,
          { x, valueHeight - unitHeight + 18, unitWidth + 2, unitHeight + 2 },
          p.light.withAlpha (0.55f),
          unitFont,
          juce::Justification::centredLeft);

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRect (getLocalBounds(), 1);
}
} // namespace hx::bench
