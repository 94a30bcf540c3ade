#pragma once

#include "parameters/ModuleParams.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The parameters of one station's emphasis pair, bound once by ID, read as the engine's settings
    record. Values come from the parameter objects themselves, which hold a new value before they
    tell anyone: a listener that runs before the value tree's own (a panel's attachment, called
    first) still reads the new setting. Message thread only. */
class EqParameterSet
{
public:
    /** Binds the parameters of a station by its ID prefix ("sat"); missing ones read as 0. */
    void bind (juce::AudioProcessorValueTreeState& state, const juce::String& prefix);

    /** The pre side's settings: types and notes by their integer part, switches above 0.5; the mirror
        stays 1, as it only shapes the restore. */
    hx::EqParams read() const;

    /** The plain value of a parameter, 0 when it does not exist. */
    static float valueOf (const juce::RangedAudioParameter* parameter);

private:
    enum BandField
    {
        type,
        freq,
        gain,
        q,
        on,
        numBandFields
    };

    std::array<std::array<juce::RangedAudioParameter*, numBandFields>, 4> bands {};
    juce::RangedAudioParameter* musicalOn = nullptr;
    juce::RangedAudioParameter* musicalNote = nullptr;
    juce::RangedAudioParameter* musicalGain = nullptr;
    juce::RangedAudioParameter* musicalQ = nullptr;
    juce::RangedAudioParameter* musicalPartials = nullptr;
};
