#pragma once

#include "plugin/LoudnessReadout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace hx::bench
{
/** The loudness figures in the header, left of the peak meters: momentary, short-term and integrated
    loudness (LUFS) and the highest true peak (dBTP) of the output, with the input's under them for
    comparison. A click on the integrated or true-peak column starts those figures again, for both
    signals. A rule on its right edge parts it from the meters.

    Read-only: it takes the figures the processor's loudness readout publishes (measured off the audio
    thread) on each refresh, and repaints only when a shown tenth changes; the texts are made then, so
    painting builds none. Message thread only. */
class LoudnessPanel : public juce::Component
{
public:
    explicit LoudnessPanel (LoudnessReadout& readout);

    /** The panel's width, its right-hand rule and the gap before it included. */
    static int designWidth();

    enum Row
    {
        output,
        input
    };
    enum Column
    {
        momentary,
        shortTerm,
        integrated,
        truePeak
    };

    /** A figure as shown: one decimal, or "-inf" (with U+2212) for silence and from -100.0 down. */
    static juce::String figureText (float db);

    /** Takes the published figures; repaints when one reads differently at one decimal. */
    void refresh();

    const juce::String& getShownText (Row row, Column column) const;
    /** Where a click starts the integrated and true-peak figures again. */
    juce::Rectangle<int> resetArea() const;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    static constexpr int numColumns = 4;
    juce::Rectangle<int> columnArea (int column, int y, int height) const;
    void setHovered (bool isHovered);

    LoudnessReadout& readout;
    /** In tenths, the floor standing for -inf and everything below it. */
    std::array<std::array<int, numColumns>, 2> shownTenths;
    std::array<std::array<juce::String, numColumns>, 2> shownTexts;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessPanel)
};
} // namespace hx::bench
