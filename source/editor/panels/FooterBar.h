#pragma once

#include "../widgets/CellStrip.h"
#include "../widgets/Chip.h"
#include "../widgets/Fader.h"
#include "../widgets/KnobCell.h"
#include "../widgets/TabFocus.h"
#include "plugin/HalvexAudioProcessor.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace hx::bench
{
/** Links a cell strip to a choice parameter: the strip shows the parameter's choice and a press sets
    it as one gesture. None when the parameter does not exist (the strip stays unbound). */
std::unique_ptr<juce::ParameterAttachment> linkChoice (juce::AudioProcessorValueTreeState& state,
                                                       const juce::String& paramId,
                                                       CellStrip& strip);

/** The bench's last line. Collapsed it shows the crest going in and out and the automatic gain;
    its top line expands it into the master section: input trim, push and output volume, the global
    mix, latency class, oversampling, automatic gain mode and delta listening, with the figures
    repeated under a rule. Expanding changes the bench's design height. Message thread only; the
    figures repaint only when they change at 0.1 dB. */
class FooterBar : public TabFocus<juce::Component>
{
public:
    explicit FooterBar (HalvexAudioProcessor& processor);

    static int expandedHeight();
    static constexpr int collapsedHeight = 30;
    int designHeight() const { return expanded ? expandedHeight() : collapsedHeight; }

    void setOpen (bool open);
    bool isOpen() const { return expanded; }
    /** Takes the crest and gain figures; repaints only when one changed. */
    void refresh();

    /** The crest pair as shown, as the arrow reads: the input's crest, then the output's. */
    juce::String crestText() const;
    juce::String autoGainText() const;

    std::function<void()> onToggle;

    CellStrip& getLatencyStrip() { return latencyStrip; }
    CellStrip& getOversamplingStrip() { return oversamplingStrip; }
    CellStrip& getAutoGainStrip() { return autoGainStrip; }
    const std::vector<std::unique_ptr<KnobCell>>& getKnobCells() const { return knobCells; }
    Fader& getGlobalMix() { return globalMix; }
    Chip& getDeltaChip() { return deltaChip; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    /** Space or Return on the focused footer expands or collapses it. */
    bool keyPressed (const juce::KeyPress& key) override;

private:
    std::vector<juce::Component*> controls();
    /** Where the crest and gain figures are written: all that a new figure repaints. */
    /** Collapsed, one line holds them all (the second area is empty). */
    std::array<juce::Rectangle<int>, 2> figureAreas() const;

    HalvexAudioProcessor& processor;
    bool expanded = false;
    std::vector<std::unique_ptr<KnobCell>> knobCells;
    Fader globalMix;
    Chip deltaChip;
    CellStrip latencyStrip { true, 0 }, oversamplingStrip { true, 0 }, autoGainStrip { true, 0 };
    std::vector<std::unique_ptr<juce::ParameterAttachment>> stripLinks;
    float shownInCrestDb = 0.0f, shownOutCrestDb = 0.0f, shownGainDb = 0.0f;
    bool shownMatched = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterBar)
};
} // namespace hx::bench
