#pragma once

#include "ProgrammeSignal.h"
#include "editor/HalvexAudioProcessorEditor.h"

#include <optional>

// The bench editor opened in-process on a processor playing steady programme, as the editor
// benchmark and the pictures tool drive it: no window, no message loop; the ticks are called here
// and a recorder in the editor's cached-image slot collects what they invalidate, as a window's peer
// would, so that a step can be painted the way a peer paints it (the whole component tree clipped
// to the invalidated region).
namespace hx::perf
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchBlockSize = 512;
constexpr int ticksPerSecond = 20;     // the editor's refresh rate
constexpr int wellTicksPerSecond = 30; // the analyser well's and the EQ display's
constexpr int stepsPerSecond = 60;     // the two rates' common multiple: a step is where either may fire
constexpr double warmUpSeconds = 2.0;

/** Hears every area the editor or a child asks to have repainted (in editor coordinates), where a
    window's peer would. The editor paints itself whole through paintEntireComponent, which this slot
    does not affect. */
class DirtyAreas : public juce::CachedComponentImage
{
public:
    juce::RectangleList<int> areas;

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.add ({ 0, 0, 1 << 20, 1 << 20 });
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return false;
    }
    void releaseResources() override {}
};

/** Room for the bench at 100 %, which the benchmark then sets as a user who drags the window there would. */
inline std::optional<juce::Rectangle<int>> largeDisplay()
{
    return juce::Rectangle<int> (0, 0, 3840, 2160);
}

/** A processor with the bench editor open on it at 100 % (the design size, one pixel per design
    pixel), fed programme block by block. */
struct OpenBench
{
    OpenBench() :
        programme (hx::perf::programme (benchSampleRate)), block (2, benchBlockSize), editor (processor, largeDisplay)
    {
        processor.setPlayConfigDetails (2, 2, benchSampleRate, benchBlockSize);
        processor.prepareToPlay (benchSampleRate, benchBlockSize);
        editor.setSize (editor.getBench().designWidth(), editor.getBench().designHeight());
        editor.setVisible (true); // a hidden component's repaints go nowhere
        playSeconds (warmUpSeconds);
        editor.timerCallback();
        for (int tick = 0; tick < wellTicksPerSecond; ++tick)
            tickWell(); // traces risen from the floor, as after a second of listening
    }

    /** One tick of the analyser well and of its EQ display, at the next 30 Hz instant. */
    void tickWell()
    {
        wellSeconds += 1.0 / wellTicksPerSecond;
        auto& well = editor.getBench().getWell();
        well.tickAt (wellSeconds);
        well.getDisplay().timerCallback();
    }

    void setView (hx::bench::View view)
    {
        editor.getBench().setView (view);
        editor.setSize (editor.getBench().designWidth(), editor.getBench().designHeight());
    }

    /** Whole blocks as the time comes due: what is left of a block waits for the next call. */
    void playSeconds (double seconds)
    {
        samplesDue += seconds * benchSampleRate;
        for (; samplesDue >= benchBlockSize; samplesDue -= benchBlockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, programme, channel, position, benchBlockSize);
            position = (position + benchBlockSize) % (programme.getNumSamples() - benchBlockSize);
            processor.processBlock (block, midi);
        }
    }

    /** The ticks due at one of the sixty steps of a second: the editor's refresh every third step,
        the well's and display's every second step. */
    void tickStep (int step)
    {
        if (step % (stepsPerSecond / ticksPerSecond) == 0)
            editor.timerCallback();
        if (step % (stepsPerSecond / wellTicksPerSecond) == 0)
            tickWell();
    }

    /** Paints the whole editor, or only `clip` of it, at a pixel scale into `image`. */
    void paint (juce::Image& image, float scale, const juce::RectangleList<int>* clip = nullptr)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (clip != nullptr)
            g.reduceClipRegion (*clip);
        editor.paintEntireComponent (g, true);
    }

    juce::Image canvas (float scale) const
    {
        return { juce::Image::RGB,
                 juce::roundToInt (editor.getWidth() * scale),
                 juce::roundToInt (editor.getHeight() * scale),
                 false };
    }

    HalvexAudioProcessor processor;
    juce::AudioBuffer<float> programme;
    juce::AudioBuffer<float> block;
    juce::MidiBuffer midi;
    int position = 0;
    double samplesDue = 0.0;
    double wellSeconds = 100.0; // the well's clock: any start will do, the steps are what count
    HalvexAudioProcessorEditor editor;
};
} // namespace hx::perf
