#include "ProgrammeSignal.h"
#include "engine/ProbeRing.h"
#include "engine/Spectrum.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

// One tick of the analyser well as the editor's 30 Hz timer pays for it: two spectra (the dry input
// and the chosen listening point), each copying its ring and running its two transforms, beside a
// plain copy of the two rings.

namespace
{
constexpr double hostRate = 48000.0;
constexpr double tickSeconds = 1.0 / 30.0;

/** Two rings filled with programme, as the processor's input ring and a station tap hold it. */
struct Rings
{
    Rings()
    {
        const auto source = hx::perf::programme (hostRate);
        const auto* left = source.getReadPointer (0);
        const auto* right = source.getReadPointer (1);
        for (int i = 0; i < hx::ProbeRing::size; ++i)
        {
            input.push (left[i]);
            probe.push (right[i]);
        }
    }

    hx::ProbeRing input, probe;
};

void analyserTick (benchmark::State& state)
{
    const Rings rings;
    hx::Spectrum dry, listened;
    for (auto _ : state)
    {
        dry.push (rings.input, hostRate, tickSeconds);
        listened.push (rings.probe, hostRate, tickSeconds);
        benchmark::DoNotOptimize (dry.pointDb.data());
        benchmark::DoNotOptimize (listened.pointDb.data());
    }
}

void ringCopy (benchmark::State& state)
{
    const Rings rings;
    std::vector<float> copy (hx::ProbeRing::size);
    for (auto _ : state)
    {
        rings.input.copyLatest (copy.data());
        rings.probe.copyLatest (copy.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (analyserTick)->Unit (benchmark::kMillisecond);
BENCHMARK (ringCopy)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
