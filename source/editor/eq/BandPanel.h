#pragma once

#include "editor/widgets/CellStrip.h"
#include "editor/widgets/Chip.h"
#include "editor/widgets/KnobCell.h"
#include "plugin/HalvexAudioProcessor.h"

#include <functional>
#include <memory>
#include <vector>

/** The small floating panel that edits the band selected on the EQ display: an "On" chip, the six
    band types as two rows of three cells, knobs for frequency, gain and Q, a delete and a close
    button, and a caption naming the band (with its note and partial count when it is Musical).
    Every change of station, band or colour rebuilds all its controls, so they always point at the
    current band's parameters; the same band again rebuilds nothing (a knob keeps its drag). It edits
    parameters only, through the bench widgets and an attachment on the type, and never the
    display's state. The analyser well owns it, places it and wires its callbacks. Message thread only. */
class BandPanel : public juce::Component
{
public:
    /** A small outlined button drawn as a glyph: "BIN" (a bin) or "X" (a cross). */
    class TinyButton : public juce::Component
    {
    public:
        explicit TinyButton (juce::String label);

        std::function<void()> onClick;
        void setOutline (juce::Colour colour);
        const juce::String& getLabel() const { return label; }

        void paint (juce::Graphics& g) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        const juce::String label;
        juce::Colour outline;
        bool hovered = false;
    };

    explicit BandPanel (HalvexAudioProcessor& processor);

    std::function<void()> onDelete;
    std::function<void()> onClose;
    /** The band's type changed, from the panel or from anywhere else. */
    std::function<void()> onChanged;
    /** How many notches the display's pair placed for the band. */
    std::function<int()> partialCount;

    static int designWidth() { return 466; }
    static int designHeight();

    /** Shows a band (−1 hides the panel); the same station, band and colour again does nothing. */
    void setBand (int station, int band, juce::Colour colour);
    int getBand() const { return band; }
    int getStation() const { return station; }

    juce::String paramId (const char* suffix) const;
    juce::String captionText() const;

    hx::bench::Chip* getOnChip() { return onChip.get(); }
    hx::bench::CellStrip* getTypeRowA() { return typeRowA.get(); }
    hx::bench::CellStrip* getTypeRowB() { return typeRowB.get(); }
    const std::vector<std::unique_ptr<hx::bench::KnobCell>>& getKnobs() const { return knobs; }
    TinyButton& getBinButton() { return binButton; }
    TinyButton& getCloseButton() { return closeButton; }

    /** The hint drawn where the panel would be while no band is selected. */
    void paintEmptyHint (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour) const;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void rebuild (juce::Colour newColour);
    void showType (int type);
    float raw (const char* suffix) const;

    HalvexAudioProcessor& processor;
    int station = 3;
    int band = -1;
    std::unique_ptr<hx::bench::Chip> onChip;
    std::unique_ptr<hx::bench::CellStrip> typeRowA, typeRowB;
    std::unique_ptr<juce::ParameterAttachment> typeAttachment;
    std::vector<std::unique_ptr<hx::bench::KnobCell>> knobs;
    TinyButton binButton { "BIN" }, closeButton { "X" };
    juce::Colour colour { 0xff683e9c };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
