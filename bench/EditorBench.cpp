#include "ProgrammeSignal.h"
#include "editor/HalvexAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

#include <ctime>

// The editor's cost on the message thread, built in-process on a processor playing steady programme:
// one full repaint of the bench at 100 % and at 200 % pixel scale (FOCUS, and EMPHASIS with its tall
// analyser), one second of steady operation (the editor's 20 Hz refresh and the analyser well's and
// EQ display's 30 Hz ticks, interleaved as their timers would fire, with the audio advancing between
// them, and the repaints they ask for) as a share of one core, and the analyser well's tick on its own
// (two spectra and three paths). No window is opened: a recorder in the editor's cached-image slot
// collects the areas it invalidates, as a window's peer would, and each tick's areas are painted the
// way a peer paints them, the whole component tree clipped to the invalidated region.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int ticksPerSecond = 20;     // the editor's refresh rate
constexpr int wellTicksPerSecond = 30; // the analyser well's and the EQ display's
constexpr int stepsPerSecond = 60;     // the two rates' common multiple: a step is where either may fire
constexpr double warmUpSeconds = 2.0;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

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
std::optional<juce::Rectangle<int>> largeDisplay()
{
    return juce::Rectangle<int> (0, 0, 3840, 2160);
}

/** A processor with the bench editor open on it at 100 % (the design size, one pixel per design
    pixel), fed programme block by block. */
struct OpenBench
{
    OpenBench() : programme (hx::perf::programme (sampleRate)), block (2, blockSize), editor (processor, largeDisplay)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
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
        samplesDue += seconds * sampleRate;
        for (; samplesDue >= blockSize; samplesDue -= blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, programme, channel, position, blockSize);
            position = (position + blockSize) % (programme.getNumSamples() - blockSize);
            processor.processBlock (block, midi);
        }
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

void fullRepaint (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    OpenBench bench;
    bench.setView (static_cast<hx::bench::View> (state.range (1)));
    auto image = bench.canvas (scale);
    for (auto _ : state)
    {
        bench.paint (image, scale);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = image.getWidth() * image.getHeight();
}

/** One second per iteration: sixty steps, at each of which the audio advances by a step's worth and the
    editor's refresh (every third step) and the well's and display's ticks (every second step) fire,
    then what they invalidated is painted at the pixel scale. Only the editor's part is timed (this
    thread's CPU clock): `coreShare` is that time per second of operation, the share of one core it
    costs. */
void steadySecond (benchmark::State& state)
{
    const auto scale = static_cast<float> (state.range (0)) / 100.0f;
    OpenBench bench;
    bench.setView (static_cast<hx::bench::View> (state.range (1)));
    auto image = bench.canvas (scale);
    auto* dirty = new DirtyAreas();
    bench.editor.setCachedComponentImage (dirty); // owned by the editor from here

    double editorSeconds = 0.0;
    int repaints = 0;
    for (auto _ : state)
    {
        double seconds = 0.0;
        for (int step = 0; step < stepsPerSecond; ++step)
        {
            bench.playSeconds (1.0 / stepsPerSecond);
            dirty->areas.clear();

            const auto start = threadCpuSeconds();
            if (step % (stepsPerSecond / ticksPerSecond) == 0)
                bench.editor.timerCallback();
            if (step % (stepsPerSecond / wellTicksPerSecond) == 0)
                bench.tickWell();
            if (! dirty->areas.isEmpty())
            {
                dirty->areas.clipTo (bench.editor.getLocalBounds());
                bench.paint (image, scale, &dirty->areas);
                ++repaints;
            }
            seconds += threadCpuSeconds() - start;
        }
        state.SetIterationTime (seconds);
        editorSeconds += seconds;
    }
    const auto iterations = static_cast<double> (state.iterations());
    state.counters["coreShare"] = editorSeconds / iterations;
    state.counters["repaintsPerSecond"] = repaints / iterations;
}

/** The analyser well's own tick, as its timer pays for it 30 times a second: both spectra (a ring
    copy and two transforms each) and the three traces, without the repaint it asks for. */
void analyserWellTick (benchmark::State& state)
{
    OpenBench bench;
    auto& well = bench.editor.getBench().getWell();
    double now = 1000.0;
    for (auto _ : state)
    {
        well.tickAt (now += 1.0 / wellTicksPerSecond);
        benchmark::DoNotOptimize (well.getProbePath().getBounds());
    }
    // Seconds per tick times 30: the share of one core the ticks alone cost.
    state.counters["coreShareAt30Hz"] =
        benchmark::Counter (static_cast<double> (state.iterations()) / wellTicksPerSecond,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// Arguments: pixel scale in percent, then the view (0 FOCUS, 2 EMPHASIS).
BENCHMARK (fullRepaint)->Args ({ 100, 0 })->Args ({ 200, 0 })->Args ({ 100, 2 })->Unit (benchmark::kMillisecond);
BENCHMARK (steadySecond)
    ->Args ({ 100, 0 })
    ->Args ({ 200, 0 })
    ->Args ({ 100, 2 })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (analyserWellTick)->Unit (benchmark::kMillisecond);

// Components need JUCE's message manager on this thread; no message loop runs, so the editor's own
// timer never fires and the ticks are the ones called here.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
