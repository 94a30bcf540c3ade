#pragma once

#include "../look/Palette.h"
#include "TabFocus.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hx::bench
{
/** A two-position slide switch on an on/off parameter: the station power switches of the strip and
    the bypass switches of the all-six cards. Inverted, it shows "on" while the parameter is off (a
    power switch bound to "_bypass"). A click, or Space or Return when focused, flips it as one gesture;
    the thumb then slides over seven 60 Hz ticks, and the timer runs only while it moves. Message
    thread only. */
class Rocker : public TabFocus<juce::Button>, private juce::Timer
{
public:
    Rocker (juce::AudioProcessorValueTreeState& state, const juce::String& paramId, bool inverted);

    /** onHue: the switch sits on a surface filled with the station colour. */
    void setStation (juce::Colour colour, bool onHue);

    bool isOn() const { return on; }
    /** 0 at the left end, 1 at the right. */
    float thumbPosition() const { return static_cast<float> (thumbStep) / static_cast<float> (throwTicks); }

    void timerCallback() override;
    bool keyPressed (const juce::KeyPress& key) override;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void clicked() override;

private:
    const bool inverted;
    bool on = false, onHue = false;
    // The thumb moves in whole ticks, so that seven of them land it exactly at the other end (sevenths
    // added up in floats miss it and would take an eighth).
    static constexpr int throwTicks = 7;
    int thumbStep = 0;
    juce::Colour stationColour = defaultStationColour;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Rocker)
};
} // namespace hx::bench
