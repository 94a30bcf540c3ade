#pragma once

#include "plugin/HalvexAudioProcessor.h"

#include <functional>

namespace hx::bench
{
/** The strip under the header: the current preset (category, name, a red dot once the sound was
    changed since loading, its note), previous and next, the way into the browser and the save
    dialog; the A/B compare (which settings slot is live, a click on the other switches, and a copy
    of the live slot into the other) and undo and redo of the processor's edit history; and the
    input-match tool: the preset's design peak (a click steps through the design levels), the
    measured source peak, the input trim, and MATCH, which sets the trim so that the source meets
    the design peak.

    It pulls what it shows on each refresh and repaints only when something shown changed (the
    source peak at a tenth of a dB). Message thread only. */
class PresetBar : public juce::Component
{
public:
    /** The clickable places, in the order they sit. */
    enum Target
    {
        previous,
        nameBox,
        next,
        save,
        designReadout,
        match,
        slotA,
        slotB,
        copySlot,
        undo,
        redo
    };

    explicit PresetBar (HalvexAudioProcessor& processor);

    std::function<void()> onBrowse, onSave;

    juce::Rectangle<int> box (Target target) const;
    /** The target under a point, or -1. */
    int targetAt (juce::Point<int> point) const;
    int getNameBoxWidth() const { return nameBoxWidth; }

    /** The current preset's name, or "No preset". */
    juce::String title() const;
    /** The input trim that would meet the design peak from the source peak shown. */
    float wanted() const;
    /** What the MATCH button reads now. */
    juce::String matchText() const;
    /** Whether MATCH is the red accent button (the trim is 6 dB or more from the wanted one). */
    bool matchIsAccent() const;
    /** What the copy button reads: the live slot into the other, "A→B" or "B→A". */
    juce::String copyText() const;

    /** What the bar shows now (taken at the last refresh that changed something). */
    juce::String getShownTitle() const { return shownName.isEmpty() ? juce::String ("No preset") : shownName; }
    float getShownDesignDb() const { return shownDesignDb; }
    int getShownLiveSlot() const { return shownLiveSlot; }
    bool getShownCanUndo() const { return shownCanUndo; }
    bool getShownCanRedo() const { return shownCanRedo; }

    /** Takes the current preset, design peak, source peak, trim, live slot and what the history can
        undo and redo; repaints only on a change. */
    void refresh();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    /** The source figure's row (its label sits above it, on the bar's top line). */
    juce::Rectangle<int> sourceReadoutArea() const;
    enum class MatchLook
    {
        disabled,
        matched,
        plain,
        accent
    };

    MatchLook matchLook() const;
    void setHovered (int target);
    void paintCompare (juce::Graphics& g) const;
    void stepDesignLevel (bool backwards);
    float sourcePeakDb() const;
    float inputTrimDb() const;

    HalvexAudioProcessor& processor;
    presets::Manager& manager;
    int hovered = -1;
    int nameBoxWidth = 400;
    std::atomic<float>* inputTrim = nullptr;
    juce::String shownName, shownNote;
    presets::Category shownCategory = presets::Category::User;
    float shownSourceDb = -100.0f, shownDesignDb = -10.0f, shownTrimDb = 0.0f;
    bool shownModified = false;
    int shownLiveSlot = SettingsSlots::slotA;
    bool shownCanUndo = false, shownCanRedo = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace hx::bench
