#pragma once

#include "../widgets/CellStrip.h"
#include "../widgets/Chip.h"
#include "../widgets/KnobCell.h"
#include "plugin/HalvexAudioProcessor.h"

#include <array>
#include <memory>
#include <vector>

namespace hx::bench
{
/** The row under the tall analyser in the EMPHASIS view, for the open station's emphasis pair:
    engage it, choose where it acts (route) and how far (scope), set the mirror, switch and tune the
    musical notch bank, and turn each of the four bands on or off, with a line of help above. Every
    control is bound to the station's parameters, so a station change rebuilds them all. Message
    thread only. */
class EmphasisRow : public juce::Component
{
public:
    explicit EmphasisRow (HalvexAudioProcessor& processor);

    static int designHeight();

    /** Rebinds every control to another station; the same station again does nothing. */
    void setStation (int station);
    int getStation() const { return station; }

    juce::String pid (const char* suffix) const;
    juce::String helpText() const;

    Chip& getEngageChip() { return *engageChip; }
    Chip& getMusicalChip() { return *musicalChip; }
    CellStrip& getRouteStrip() { return *routeStrip; }
    CellStrip& getScopeStrip() { return *scopeStrip; }
    const std::vector<std::unique_ptr<KnobCell>>& getKnobCells() const { return knobCells; }
    Chip& getBandChip (int band) { return *bandChips[static_cast<size_t> (std::clamp (band, 0, 3))]; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void rebuild();

    HalvexAudioProcessor& processor;
    int station = 3;
    std::unique_ptr<Chip> engageChip, musicalChip;
    std::unique_ptr<CellStrip> routeStrip, scopeStrip;
    std::unique_ptr<juce::ParameterAttachment> routeLink, scopeLink;
    std::vector<std::unique_ptr<KnobCell>> knobCells; // Mirror, then the musical bank's four
    std::array<std::unique_ptr<Chip>, 4> bandChips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EmphasisRow)
};
} // namespace hx::bench
