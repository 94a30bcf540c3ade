#pragma once

#include "keys/FocusAfterClick.h"
#include "keys/UnusedKeys.h"
#include "look/BenchLookAndFeel.h"
#include "panels/BenchView.h"
#include "plugin/HalvexAudioProcessor.h"

#include <functional>
#include <optional>

/** The plug-in's window: the bench laid out at its design size and drawn uniformly scaled to the
    window, which keeps the bench's aspect ratio and may be shrunk to 55 % of the design size or grown
    to 100 %. A size the user or the host chose is remembered in the plug-in state ("editorScale") and
    comes back with the project; sizes the editor sets itself are not stored. Message thread only;
    a 20 Hz timer drives the bench's refresh. */
class HalvexAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    /** The user area of the display the window opens on; none without a display. */
    using DisplayArea = std::function<std::optional<juce::Rectangle<int>>()>;

    explicit HalvexAudioProcessorEditor (HalvexAudioProcessor& owner, DisplayArea displayArea = primaryDisplayArea);
    ~HalvexAudioProcessorEditor() override;

    /** Sizes the window for the bench's current design size at the saved or fitted scale. */
    void fitToDesignHeight();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    hx::bench::BenchView& getBench() { return bench; }

    static std::optional<juce::Rectangle<int>> primaryDisplayArea();

    /** The scale stored in the state, or 0 when none was chosen. */
    double savedScale() const;

    /** One tick of the 20 Hz refresh (what the timer calls). */
    void timerCallback() override;

private:
    HalvexAudioProcessor& halvex;
    DisplayArea displayArea;
    hx::bench::BenchLookAndFeel lookAndFeel;
    hx::bench::BenchView bench;
    hx::bench::HostKeys hostKeys;
    hx::bench::UnusedKeys unusedKeys;
    hx::bench::FocusAfterClick focusAfterClick;
    /** The window's top-level component, where unusedKeys listens. */
    juce::Component::SafePointer<juce::Component> keyWindow;
    bool fitting = false;
    int fittedWidth = 0, fittedHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalvexAudioProcessorEditor)
};
