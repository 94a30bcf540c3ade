#pragma once

#include "EqParameterSet.h"
#include "GestureSpan.h"
#include "engine/EmphasisEq.h"
#include "plugin/HalvexAudioProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The emphasis pair of one station as the response the station hears (the pre side: four bands and
    the musical bank) over 20 Hz to 20 kHz and ±30 dB, with a node per band in use and a handle for
    the musical bank, edited directly: a click on empty space adds a band (a shelf near the ends, a
    bell in the middle), dragging moves a node or the handle, the wheel sets Q, a right-click (or
    Alt-click) bypasses a band and a double-click on a node flattens its gain.

    The curve comes from the display's own hx::EmphasisEq set to the station's parameters: the very
    filters the audio runs through, so what is drawn is what is heard. Building it costs one
    magnitudeDb per pixel column (up to 36 sections each), so the 30 Hz timer rebuilds it only when
    a setting, the size or the sample rate changed; otherwise a tick is one read of the station's
    parameters and a comparison.

    Each edit is one gesture per parameter for the host: a press holds the parameters it writes
    (adding a band and dragging it, moving a node or the handle) in one gesture until the release;
    a wheel step, a right-click and a double-click are each a gesture of their own. No background of
    its own: it is drawn over the analyser well, which tells it the station and its colour and shows
    the band panel for the band it selects. Message thread only. */
class EqDisplay : public juce::Component, public juce::Timer
{
public:
    explicit EqDisplay (HalvexAudioProcessor& processor);
    ~EqDisplay() override;

    /** Told the selected band, −1 for none, on every change (and again when the selected band's
        settings changed, so that its panel shows them). */
    std::function<void (int)> onSelect;

    /** Shows another station's pair (clamped to 0..5); a selection is cleared. */
    void setModule (int station);
    int getModule() const { return station; }
    /** The station's hue; the display draws it brightened and softened. */
    void setAccent (juce::Colour stationHue);
    juce::Colour getAccent() const { return accent; }

    /** Selects a band in use, or nothing (−1, or a band not in use). */
    void select (int band);
    int getSelectedBand() const { return selectedBand; }

    /** Rebuilds the curve when anything it depends on changed, then repaints. */
    void refreshCurve();
    /** Rebuilds the pair and both paths when a setting, the size or the rate changed; true when it did. */
    bool rebuildCurve();

    // Geometry, in the component's pixels.
    float freqToX (double hz) const;
    double xToFreq (float x) const;
    float dbToY (double db) const;
    double yToDb (float y) const;
    /** The first band in use whose node lies closer than 15 pixels, −1 for none. */
    int bandAt (juce::Point<float> position) const;
    /** Bell in the middle half, Low Shelf in the left quarter, High Shelf in the right one. */
    int newBandTypeAt (float x) const;
    juce::Point<float> musicalHandle() const;
    bool overMusicalHandle (juce::Point<float> position) const;
    bool isInUse (int band) const;
    /** The frequencies of a Musical band's partials up to 20 kHz; empty for other types. */
    std::vector<double> partialsOf (int band) const;
    /** Notches the display's pair placed for a Musical band, 0 for others. */
    int partialCountOf (int band) const;

    juce::String paramId (int band, const char* suffix) const;
    /** A station parameter by suffix ("_mus_on"). */
    juce::String stationParamId (const char* suffix) const;
    /** The plain value of a parameter, 0 when it does not exist. */
    float getParam (const juce::String& id) const;

    const hx::EmphasisEq& getEq() const { return eq; }
    const juce::Path& getCurvePath() const { return curvePath; }
    /** How many times the paths were built: the tests and the benchmark watch it. */
    int getCurveBuilds() const { return curveBuilds; }

    /** One tick of the 30 Hz refresh (what the timer calls). */
    void timerCallback() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

private:
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    void write (const juce::String& id, float value);
    void writeOnce (const juce::String& id, float value);
    void clearSelection();
    double sampleRate() const;
    double musicalFundamentalHz() const;
    juce::Colour bandColour (int band) const;
    float onAlpha (int band) const;

    // Painting, in EqDisplayPaint.cpp.
    /** The fill and the curve drawn at a pixel density, over their bounds (`origin` in physical pixels). */
    struct CurveLayer
    {
        juce::Image image;
        juce::Point<int> origin;
        int build = -1;
        float scale = 0.0f;
        juce::Colour fill, curve;
    };
    const juce::Path& strokedOutline (float pixelScale);
    const CurveLayer& curveLayer (float pixelScale, juce::Colour fillColour, juce::Colour curveColour);
    void paintMusicalBank (juce::Graphics& g) const;
    void paintNodes (juce::Graphics& g) const;
    void paintPartials (juce::Graphics& g, int band) const;
    void paintHoverDetail (juce::Graphics& g, int band) const;
    void paintAxes (juce::Graphics& g) const;
    void paintLegend (juce::Graphics& g) const;
    void paintDetailBoxes (juce::Graphics& g) const;
    void paintDetailBox (juce::Graphics& g,
                         const juce::String& text,
                         juce::Point<float> anchor,
                         float gapBelow,
                         juce::Colour edge,
                         float edgeAlpha,
                         float corner,
                         juce::Colour ink,
                         bool insetOutline) const;

    HalvexAudioProcessor& processor;
    int station = 3;
    juce::Colour accent { 0xffdfeae0 };
    juce::Path curvePath, fillPath;
    juce::Path strokedCurve; // the curve's outline, as drawn at strokedScale pixels per unit
    int strokedBuild = -1;
    float strokedScale = 0.0f;
    CurveLayer shownCurveLayer;
    EqParameterSet parameters;
    hx::EmphasisEq eq;
    hx::EqParams shownParams {};
    int shownWidth = -1;
    int shownHeight = -1;
    double shownRate = 0.0;
    int curveBuilds = 0;
    int dragBand = -1;
    int hoverBand = -1;
    int selectedBand = -1;
    bool draggingHandle = false;
    bool overHandle = false;
    int bandAddedByPress = -1; // the band the current click added, which its double-click leaves alone
    GestureSpan pressGestures;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
