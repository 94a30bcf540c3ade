/*
 * Snaps each plain value to the parameter's range, normalises it, and tracks which parameters have
 * an open host gesture, so each begin gets exactly one end.
 */
#include "GestureSpan.h"

#include <algorithm>

namespace
{
float normalised (juce::RangedAudioParameter& parameter, float plainValue)
{
    return parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue (plainValue));
}
} // namespace

void GestureSpan::write (juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto value = normalised (parameter, plainValue);
    const auto isOpen = std::find (open.begin(), open.end(), &parameter) != open.end();
    if (! isOpen)
    {
        // An unchanged value opens no gesture, but once a gesture is open every write is passed
        // on.
        if (value == parameter.getValue())
            return;
        parameter.beginChangeGesture();
        open.push_back (&parameter);
    }
    parameter.setValueNotifyingHost (value);
}

void GestureSpan::end()
{
    for (auto* parameter : open)
        parameter->endChangeGesture();
    open.clear();
}

void GestureSpan::writeOnce (juce::RangedAudioParameter& parameter, float plainValue)
{
    // The temporary span's destructor closes the gesture as this returns.
    GestureSpan span;
    span.write (parameter, plainValue);
}
