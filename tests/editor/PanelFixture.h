#pragma once

#include "EditorFixture.h"
#include "support/GestureRecorder.h"
#include "support/Mouse.h"

#include <cmath>

namespace hx::test
{
/** Two opaque colours the same but for 8-bit rounding of a blend (one step a channel). */
inline bool sameColour (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 &&
           std::abs (a.getBlue() - b.getBlue()) <= 1;
}

/** The bench editor open on a real processor, for the panel tests: the host's gestures recorded, a
    mouse acting on the bench in design pixels, host changes and audio blocks as a host sends them,
    and the editor's 20 Hz tick called by hand. */
class PanelFixture : public EditorFixture
{
protected:
    void SetUp() override { openEditor(); }

    /** A point in a panel's own pixels, as a point of the bench (where the mouse acts). */
    juce::Point<float> onBench (const juce::Component& panel, juce::Point<int> local)
    {
        return bench().getLocalPoint (&panel, local).toFloat();
    }

    juce::Point<float> centreOnBench (const juce::Component& panel, juce::Rectangle<int> local)
    {
        return onBench (panel, local.getCentre());
    }

    juce::Point<float> centreOnBench (const juce::Component& child)
    {
        return centreOnBench (child, child.getLocalBounds());
    }

    float plain (const juce::String& id) const
    {
        const auto* parameter = processor.apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** A change from the host's automation, as the plug-in wrapper delivers it on the message thread. */
    void setFromHost (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** One block of a quiet tone through the processor: the engine takes the parameters and publishes
        its order and readouts. */
    void processBlock()
    {
        constexpr int blockSize = 512;
        if (! prepared)
            processor.prepareToPlay (48000.0, blockSize);
        prepared = true;
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, i, 0.25f * std::sin (0.05f * static_cast<float> (i)));
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    void tick() { editor->timerCallback(); }

    /** Whether any parameter whose ID ends with the suffix was touched in any way. */
    bool touchedAny (const juce::String& suffix) const
    {
        for (const auto& event : recorder.events)
            if (event.id.endsWith (suffix))
                return true;
        return false;
    }

    GestureRecorder recorder { processor };
    Mouse mouse;

private:
    bool prepared = false;
};
} // namespace hx::test
