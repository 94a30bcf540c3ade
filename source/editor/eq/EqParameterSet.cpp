/*
 * Looks up one station's EQ parameters by ID once in bind and turns them into an hx::EqParams
 * record on each read. bind must run first: until then every pointer is null, and read returns
 * zeros with all bands and the musical bank off.
 */
#include "EqParameterSet.h"

void EqParameterSet::bind (juce::AudioProcessorValueTreeState& state, const juce::String& prefix)
{
    static constexpr const char* bandSuffixes[numBandFields] { "_type", "_f", "_g", "_q", "_on" };
    for (size_t band = 0; band < bands.size(); ++band)
        for (size_t field = 0; field < numBandFields; ++field)
            bands[band][field] = state.getParameter (prefix + "_eq" + juce::String (band) + bandSuffixes[field]);
    musicalOn = state.getParameter (prefix + "_mus_on");
    musicalNote = state.getParameter (prefix + "_mus_note");
    musicalGain = state.getParameter (prefix + "_mus_g");
    musicalQ = state.getParameter (prefix + "_mus_q");
    musicalPartials = state.getParameter (prefix + "_mus_h");
}

float EqParameterSet::valueOf (const juce::RangedAudioParameter* parameter)
{
    // getValue is normalised to 0..1, and convertFrom0to1 maps it back to the parameter's own
    // range.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

hx::EqParams EqParameterSet::read() const
{
    const auto integerPart = [] (const juce::RangedAudioParameter* p) { return static_cast<int> (valueOf (p)); };
    // The cast truncates, so 2.9 gives 2; a switch at exactly 0.5 counts as off.
    const auto isOn = [] (const juce::RangedAudioParameter* p) { return valueOf (p) > 0.5f; };

    hx::EqParams params;
    for (size_t band = 0; band < bands.size(); ++band)
    {
        const auto& fields = bands[band];
        params.bands[band] = { integerPart (fields[type]),
                               valueOf (fields[freq]),
                               valueOf (fields[gain]),
                               valueOf (fields[q]),
                               isOn (fields[on]) };
    }
    params.musicalOn = isOn (musicalOn);
    params.musicalNote = integerPart (musicalNote);
    params.musicalGainDb = valueOf (musicalGain);
    params.musicalQ = valueOf (musicalQ);
    params.musicalPartials = integerPart (musicalPartials);
    params.mirror = 1.0f;
    return params;
}
