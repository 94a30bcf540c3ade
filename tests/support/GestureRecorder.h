#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace hx::test
{
/** Records what a host hears from a processor's parameters: gesture begins and ends and value
    changes, in order, by parameter ID. An edit made right is one begin, its values, one end. */
class GestureRecorder : private juce::AudioProcessorListener
{
public:
    struct Event
    {
        enum Kind
        {
            begin,
            value,
            end
        };
        Kind kind;
        juce::String id;
        float normalisedValue = 0.0f;
    };

    explicit GestureRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureRecorder() override { processor.removeListener (this); }

    std::vector<Event> events;

    void clear() { events.clear(); }

    int count (Event::Kind kind, const juce::String& id) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.kind == kind && e.id == id ? 1 : 0;
        return n;
    }

    /** Every value of the parameter came inside exactly one begin/end pair, and there was at least one. */
    bool isOneGesture (const juce::String& id) const
    {
        int depth = 0, gestures = 0, values = 0;
        for (const auto& e : events)
        {
            if (e.id != id)
                continue;
            if (e.kind == Event::begin)
                ++depth, ++gestures;
            else if (e.kind == Event::end)
                --depth;
            else if (depth != 1)
                return false;
            else
                ++values;
        }
        return gestures == 1 && depth == 0 && values > 0;
    }

    /** How many begin/end pairs of the parameter carried values, when every value came inside a pair
        and the pairs closed; -1 otherwise. A press that moves nothing is an empty pair (the host's
        touch), so a double-click that returns a knob to its default is one edit among empty pairs. */
    int editCount (const juce::String& id) const
    {
        int depth = 0, edits = 0;
        bool carried = false;
        for (const auto& e : events)
        {
            if (e.id != id)
                continue;
            if (e.kind == Event::begin)
            {
                if (depth++ == 0)
                    carried = false;
            }
            else if (e.kind == Event::end)
            {
                if (--depth < 0)
                    return -1;
                if (depth == 0 && carried)
                    ++edits;
            }
            else if (depth == 0)
                return -1;
            else
                carried = true;
        }
        return depth == 0 ? edits : -1;
    }

private:
    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->paramID;
        return {};
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        events.push_back ({ Event::value, idOf (index), newValue });
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::begin, idOf (index) });
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::end, idOf (index) });
    }

    juce::AudioProcessor& processor;
};
} // namespace hx::test
