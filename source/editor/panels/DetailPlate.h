#pragma once

#include "../look/GutsGlyphs.h"
#include "../look/StationTables.h"
#include "../widgets/Chip.h"
#include "../widgets/Fader.h"
#include "../widgets/KnobCell.h"
#include "ModelChips.h"
#include "plugin/HalvexAudioProcessor.h"

#include <memory>
#include <vector>

namespace hx::bench
{
/** The open station in full (FOCUS view): model chips with the chosen model's glyph and circuit in a
    dark window, the title and a live readout, every knob, the mix fader and the auto-stage chip,
    the model's harmonic print scaled by the drive, and the crest the station gives back. A notch on
    its top edge points at the open tile of the strip. A station change rebuilds every control.
    Message thread only; figures from the processor are compared at 0.1 dB before repainting. */
class DetailPlate : public juce::Component
{
public:
    explicit DetailPlate (HalvexAudioProcessor& processor);

    /** The height the plate needs for the station with the most knob rows. */
    static int designHeight();

    void setStation (int station);
    int getStation() const { return station; }
    void setNotchCentre (int x);
    /** Takes the station's readout and crest from the processor; repaints only when they changed. */
    void refresh();

    ModelChips& getModelChips() { return modelChips; }
    const std::vector<std::unique_ptr<KnobCell>>& getKnobCells() const { return knobCells; }
    Fader& getMixFader() { return *mixFader; }
    Chip& getAutoStageChip() { return *autoStageChip; }
    const juce::String& getReadout() const { return readout; }
    float getShownCrestDb() const { return crestDb; }
    /** The bar heights the harmonic print draws now (empty when the model adds no harmonics). */
    std::vector<int> printBarHeights() const;
    /** Where the chosen model's circuit glyph is drawn, its stroke included, and the box its name
        is written in; the glyph shrinks below its full size where a name's box would meet it. */
    juce::Rectangle<float> glyphBounds() const;
    juce::Rectangle<int> modelNameBox() const;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::String pid (const char* suffix) const;
    float raw (const char* suffix, float missing) const;
    bool isOn() const;
    void rebuildControls();
    juce::String readoutText() const;
    juce::String stationFigureText() const;
    const ModelInfo& chosenModel() const;
    juce::AffineTransform glyphPlacement (const GutsPaths& glyph) const;
    /** Where the live readout is written, beside the title. */
    juce::Rectangle<int> readoutArea() const;
    /** The caption's top over the crest given back, and the line the figure and its unit take. */
    int crestTop() const;
    juce::Rectangle<int> crestArea() const;
    /** The harmonic print with its caption and numbers. */
    juce::Rectangle<int> printArea() const;

    HalvexAudioProcessor& processor;
    int station = 3;
    int notchCentre = 0;
    ModelChips modelChips;
    std::vector<std::unique_ptr<KnobCell>> knobCells;
    std::unique_ptr<Fader> mixFader;
    std::unique_ptr<Chip> autoStageChip;
    juce::String readout;
    float crestDb = 0.0f;
    std::vector<int> shownPrint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPlate)
};
} // namespace hx::bench
