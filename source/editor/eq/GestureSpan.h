#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** The host gestures of one mouse press on the EQ display. The first write of a parameter begins its
    gesture and later writes join it, until end() (the release) closes them all, so a press that adds
    a band and drags it, or a drag of a node, reaches the host as one gesture per parameter: one
    touch in its automation and one step to undo. Writes that change nothing open nothing. Message
    thread only; ending is safe at any time and is done again on destruction. */
class GestureSpan
{
public:
    GestureSpan() = default;
    ~GestureSpan() { end(); }

    /** Writes a value in the parameter's own units (clamped to its range) inside the span. */
    void write (juce::RangedAudioParameter& parameter, float plainValue);

    /** Closes every gesture the span opened. */
    void end();

    /** One write as a gesture of its own (a wheel step, a right-click, a double-click). */
    static void writeOnce (juce::RangedAudioParameter& parameter, float plainValue);

private:
    std::vector<juce::RangedAudioParameter*> open;

    JUCE_DECLARE_NON_COPYABLE (GestureSpan)
};
