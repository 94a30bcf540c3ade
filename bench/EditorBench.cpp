#include "OpenBench.h"

#include <benchmark/benchmark.h>

#include <ctime>

// The editor's cost on the message thread, built in-process on a processor playing steady programme:
// one full repaint of the bench at 100 % and at 200 % pixel scale (FOCUS, and EMPHASIS with its tall
// analyser), one second of steady operation (the editor's 20 Hz refresh and the analyser well's and
// EQ display's 30 Hz ticks, interleaved as their timers would fire, with the audio advancing between
// them, and the repaints they ask for) as a share of one core, and the analyser well's tick on its own
// (two spectra and the two traces' paths). No window is opened: a recorder in the editor's cached-image
// slot collects the areas it invalidates, as a window's peer would, and each tick's areas are painted the
// way a peer paints them, the whole component tree clipped to the invalidated region.

namespace
{
using namespace hx::perf;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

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
            bench.tickStep (step);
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
    copy and two transforms each) and the two traces' paths, without the repaint it asks for. */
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
