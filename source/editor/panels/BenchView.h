#pragma once

#include "../presets/PresetBar.h"
#include "../presets/PresetBrowser.h"
#include "../presets/SavePresetDialog.h"
#include "../widgets/TabFocus.h"
#include "AllSixView.h"
#include "AnalyserWell.h"
#include "DetailPlate.h"
#include "EmphasisRow.h"
#include "FooterBar.h"
#include "HeaderBar.h"
#include "StationStrip.h"
#include "View.h"
#include "plugin/HalvexAudioProcessor.h"

#include <functional>

namespace hx::bench
{
/** The whole bench: owns every panel, lays them out in one column for the current view (FOCUS, ALL
    SIX, EMPHASIS), keeps them on the same open station and, on each of the editor's 20 Hz ticks,
    hands them the processor's fresh figures (the analyser well and its EQ display poll at 30 Hz on
    their own). Its design size depends on the view and the footer; the editor scales it to the
    window. The preset browser and the save dialog cover the whole bench when open.
    Message thread only.

    Keys: Tab moves through the controls in reading order and stays inside the bench; nothing else
    puts the keyboard focus on a control. The open save dialog or preset browser holds the keys it
    uses from the moment it opens until it closes. */
class BenchView : public juce::Component, public KeyboardHome
{
public:
    explicit BenchView (HalvexAudioProcessor& processor);

    /** Called whenever the design size may have changed (the editor re-fits the window). */
    std::function<void()> onDesignSizeChange;

    /** Shows a view; choosing the current one does nothing. */
    void setView (View view);
    /** Opens a station on every panel, the hidden ones included. */
    void setStation (int station);
    View getView() const { return view; }
    int getStation() const { return openStation; }

    int designWidth() const;
    int designHeight() const;

    /** One refresh: pulls the processor's figures into the panels that show them. */
    void tick();

    HeaderBar& getHeader() { return header; }
    StationStrip& getStrip() { return strip; }
    DetailPlate& getPlate() { return plate; }
    AllSixView& getAllSix() { return allSix; }
    AnalyserWell& getWell() { return analyserWell; }
    EmphasisRow& getEmphasisRow() { return emphasisRow; }
    FooterBar& getFooter() { return footer; }
    PresetBar& getPresetBar() { return presetBar; }
    PresetBrowser& getPresetBrowser() { return presetBrowser; }
    SavePresetDialog& getSaveDialog() { return saveDialog; }

    /** Focuses the first control (or the last, going backwards) on a Tab that found no focus in the
        bench; false when there is nothing to focus. */
    bool tabIn (bool forwards);
    /** Whether a control or an open overlay holds the keyboard focus. */
    bool holdsKeyboardFocus() const { return hasKeyboardFocus (true); }

    bool isTabbingIn() const override { return tabbingIn; }
    void takeBackKeyboard() override;

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    HalvexAudioProcessor& processor;
    View view = View::focus;
    int openStation = 3;
    HeaderBar header;
    PresetBar presetBar;
    AnalyserWell analyserWell;
    StationStrip strip;
    DetailPlate plate;
    AllSixView allSix;
    EmphasisRow emphasisRow;
    FooterBar footer;
    PresetBrowser presetBrowser;
    SavePresetDialog saveDialog;
    bool tabbingIn = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BenchView)
};
} // namespace hx::bench
