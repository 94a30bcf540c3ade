#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hx::test
{
/** Records the areas a component asks to have repainted (its own and its children's, in its own
    coordinates), without a window: it sits where a cached image would and so hears every
    invalidation. While attached the component paints nothing, so attach it only to count repaints. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    static RepaintRecorder& attachTo (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder();
        component.setCachedComponentImage (recorder); // the component owns it from here
        recorder->reset();                            // installing it repaints once
        return *recorder;
    }

    int count = 0;
    juce::RectangleList<int> areas;

    void reset()
    {
        count = 0;
        areas.clear();
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        areas.add ({ 0, 0, 1 << 20, 1 << 20 });
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++count;
        areas.add (area);
        return false;
    }
    void releaseResources() override {}
};
} // namespace hx::test
