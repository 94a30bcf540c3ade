#pragma once

#include "../widgets/CellStrip.h"
#include "../widgets/MasterSwitch.h"
#include "LoudnessPanel.h"
#include "View.h"
#include "plugin/HalvexAudioProcessor.h"

#include <functional>

namespace hx::bench
{
/** The strip across the top of the bench: the brand mark and tagline on the left; the loudness
    figures, the input and output peak meters, the view tabs and the master engage switch on the
    right. It repaints only when a meter's shown tenth of a dB changes (the loudness panel, on its
    own, when one of its figures does); peaks of -100 dBFS and below read "-inf".
    Message thread only. */
class HeaderBar : public juce::Component
{
public:
    explicit HeaderBar (HalvexAudioProcessor& processor);

    /** Selects the tab of a view without calling back. */
    void setView (View view);
    /** Takes the processor's held peaks and loudness; repaints when one reads differently at one
        decimal. */
    void refresh();

    /** Every press on a tab, the selected one included. */
    std::function<void (View)> onViewChanged;

    /** A meter's reading of a peak: one decimal, or "-inf" (with U+2212) from -100.0 dBFS down. */
    static juce::String peakText (float peakDb);

    float getShownInPeakDb() const { return shownInPeakDb; }
    float getShownOutPeakDb() const { return shownOutPeakDb; }
    CellStrip& getViewTabs() { return viewTabs; }
    MasterSwitch& getMasterSwitch() { return masterSwitch; }
    LoudnessPanel& getLoudness() { return loudness; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    static int meterWidth (const juce::String& label, float peakDb);
    /** Where both meters are drawn for these readings. */
    juce::Rectangle<int> metersArea (float inPeakDb, float outPeakDb) const;

    HalvexAudioProcessor& processor;
    CellStrip viewTabs { true, 0 };
    MasterSwitch masterSwitch;
    LoudnessPanel loudness;
    float shownInPeakDb = -100.0f, shownOutPeakDb = -100.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace hx::bench
