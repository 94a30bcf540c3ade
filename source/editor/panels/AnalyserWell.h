#pragma once

#include "../eq/BandPanel.h"
#include "../eq/EqDisplay.h"
#include "../widgets/Chip.h"
#include "TraceRaster.h"
#include "engine/Spectrum.h"
#include "plugin/HalvexAudioProcessor.h"

#include <array>
#include <atomic>
#include <memory>

namespace hx::bench
{
/** The dark well under the preset bar: the dry input as a faint line and the signal at the chosen
    listening point (the probe: the input, after any station, or the output) as a bright filled
    trace, the probe's name, and the crest the active stations have taken away up to that point. It
    hosts the open station's EQ display with its band panel, and the "Engage EQ" and "Musical" chips
    (its chrome, hidden in the EMPHASIS view, where the emphasis row carries them).

    Polls the processor 30 times a second: each tick runs the two spectra (two FFTs each, nothing
    allocated) and rebuilds the two traces' 512-point paths from x positions laid out once per size,
    then repaints where the traces were and are (nothing when they stand still, as in silence) and the
    crest figure when it reads differently. The floor and the traces are drawn into an image at the
    screen's density (TraceRaster), only the rows a tick moved, and blitted; the captions and labels
    are drawn over it. Rings, order and
    crest figures are read without locks while the audio thread writes them; a block-old or torn window
    only shows as such for a tick. Message thread only. */
class AnalyserWell : public juce::Component, public juce::Timer
{
public:
    explicit AnalyserWell (HalvexAudioProcessor& processor);
    ~AnalyserWell() override;

    void setStation (int station);
    int getStation() const { return station; }
    /** The listening point: 0 input, 1..6 after station probe − 1, 7 output. A new one restarts the
        probe trace from the floor. */
    void setProbe (int probe);
    int getProbe() const { return probe; }
    void setChromeVisible (bool visible);
    bool isChromeVisible() const { return chromeVisible; }

    /** The crest removed by the stations that are on, in processing order, up to the probe. */
    float crestAtProbe() const;
    juce::String probeName() const;
    float getShownCrestDb() const { return crestDb; }

    // Coordinates of the traces, in the well's pixels.
    float freqToX (double hz) const;
    float dbToY (double db) const;
    int traceBottom() const;

    /** One tick at a given time in seconds: the timer passes the clock, a test its own. */
    void tickAt (double nowSeconds);
    /** The time step the last tick advanced the spectra by, after clamping. */
    double getLastDtSeconds() const { return lastDtSeconds; }
    void timerCallback() override;

    /** Where the frequency labels stand, in the well's pixels. */
    using LabelBoxes = std::array<juce::Rectangle<int>, 10>;
    LabelBoxes frequencyLabelBoxes() const;

    EqDisplay& getDisplay() { return display; }
    BandPanel& getBandPanel() { return bandPanel; }
    Chip* getEngageChip() { return engageChip.get(); }
    Chip* getMusicalChip() { return musicalChip.get(); }
    const hx::Spectrum& getDrySpectrum() const { return drySpectrum; }
    const hx::Spectrum& getProbeSpectrum() const { return probeSpectrum; }
    const juce::Path& getProbePath() const { return probePath; }
    const juce::Path& getDryPath() const { return dryPath; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void rebuildChrome();
    void layOutBandPanel();
    using TraceYs = std::array<float, hx::Spectrum::numPoints>;

    void traceYs (const hx::Spectrum& spectrum, TraceYs& ys) const;
    void buildPath (const TraceYs& ys, juce::Path& path) const;
    /** Repaints where the traces are and were, when they moved. */
    void repaintMovedTraces();
    void deleteSelectedBand();
    /** Where the crest figure is drawn. */
    juce::Rectangle<int> readoutArea() const;

    HalvexAudioProcessor& processor;
    std::array<const std::atomic<float>*, hx::numStations> bypassValues {}; // each station's "_bypass", if any
    EqDisplay display;
    BandPanel bandPanel;
    std::unique_ptr<Chip> engageChip, musicalChip;
    bool chromeVisible = true;
    hx::Spectrum drySpectrum, probeSpectrum;
    juce::Path dryPath, probePath;
    TraceRaster raster;
    std::array<float, hx::Spectrum::numPoints> pointX {}; // each spectrum point's x, for the current width
    int traceBottomY = 0;
    TraceYs dryYs {}, probeYs {};
    TraceYs shownDryYs {}, shownProbeYs {}; // the traces of the tick before
    bool tracesShown = false;
    double lastTickSeconds = 0.0;
    double lastDtSeconds = 0.0;
    int probe = 7;
    int station = 3;
    float crestDb = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyserWell)
};
} // namespace hx::bench
