#pragma once

#include "presets/PresetManager.h"
#include "support/ParameterHost.h"
#include "support/TemporaryHome.h"

namespace hx::test
{
/** A preset manager on a fresh parameter tree, in a temporary HOME. */
struct PresetBench
{
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* found = host.state.getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    void setPlain (const juce::String& id, float value)
    {
        parameter (id).setValueNotifyingHost (parameter (id).convertTo0to1 (value));
    }

    /** Every parameter's normalised value, in host order. */
    std::vector<float> values()
    {
        std::vector<float> all;
        for (auto* p : host.getParameters())
            all.push_back (p->getValue());
        return all;
    }

    TemporaryHome temporaryHome;
    const juce::File home { temporaryHome.home };
    ParameterHost host;
    presets::Manager manager { host.state };
};
} // namespace hx::test
