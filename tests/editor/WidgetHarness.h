#pragma once

#include "plugin/HalvexAudioProcessor.h"
#include "support/GestureRecorder.h"
#include "support/Mouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace hx::test
{
/** The real processor with a recorder on its parameters, for widget tests: a widget is built on
    `state` as a panel builds it, and the test reads and sets parameters in their own units as a host
    does. */
struct WidgetHarness
{
    // On the heap: about a megabyte (see EditorFixture).
    const std::unique_ptr<HalvexAudioProcessor> processorOwner = std::make_unique<HalvexAudioProcessor>();
    HalvexAudioProcessor& processor = *processorOwner;
    juce::AudioProcessorValueTreeState& state = processor.apvts;
    GestureRecorder recorder { processor };
    Mouse mouse;

    float plain (const juce::String& id) const
    {
        const auto* parameter = state.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** A change from the host or its automation, as the plug-in wrapper delivers it. */
    void setFromHost (const juce::String& id, float plainValue)
    {
        auto* parameter = state.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }
};

/** Gives a widget its bounds and shows it, as the panel that owns it would (hidden components take no
    clicks). */
template<typename Widget> Widget& laidOut (Widget& widget, int width, int height)
{
    widget.setBounds (0, 0, width, height);
    widget.setVisible (true);
    return widget;
}

/** What the widget paints, at one image pixel per component pixel, on a transparent background. */
inline juce::Image snapshot (juce::Component& widget)
{
    return widget.createComponentSnapshot (widget.getLocalBounds(), true, 1.0f);
}
} // namespace hx::test
