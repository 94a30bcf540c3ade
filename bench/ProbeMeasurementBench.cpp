#include "plugin/HalvexAudioProcessor.h"
#include "plugin/ProbeGain.h"

#include <benchmark/benchmark.h>

#include <algorithm>

// One static automatic-gain measurement at 48 kHz, stereo: 300 ms of probe at the oversampled rate
// through the rack, on the message thread, where a long one stalls the editor's timers. A full
// measurement (the source level changes every time, so nothing can be resumed) and one after a knob
// of the last engaged station moved (the measurement resumes at that station), beside a copy of the
// probe that moves the same samples and nothing else, so that a slower machine is not read as a
// slower measurement.

namespace
{
constexpr double hostRate = 48000.0;
constexpr int outputChannels = 2;
const std::array<int, hx::numStations> rackOrder { 0, 1, 2, 3, 4, 5 };
const std::array<float, hx::numStations> noStageGains {};

enum Rack
{
    defaultRack, // saturation and limiter engaged, as a new instance starts
    allSixEngaged
};

std::array<hx::ModuleParams, hx::numStations> recordsFor (Rack rack)
{
    // The records a fresh processor builds from its parameters' defaults.
    HalvexAudioProcessor processor;
    auto records = processor.stationRecords();
    if (rack == allSixEngaged)
        for (auto& record : records)
            record.bypass = false;
    return records;
}

struct Setup
{
    explicit Setup (const benchmark::State& state) : records (recordsFor (static_cast<Rack> (state.range (1))))
    {
        probe.prepare (hostRate, outputChannels, static_cast<int> (state.range (0)));
    }

    std::array<hx::ModuleParams, hx::numStations> records;
    hx::ProbeGain probe;
};

void fullMeasurement (benchmark::State& state)
{
    Setup setup (state);
    auto sourcePeak = 0.5;
    for (auto _ : state)
    {
        sourcePeak = sourcePeak == 0.5 ? 0.4 : 0.5;
        benchmark::DoNotOptimize (setup.probe.measureDb (setup.records, rackOrder, sourcePeak, noStageGains, 0.0));
    }
    state.counters["probeSamples"] = static_cast<double> (setup.probe.probeSignal.size());
}

void lastStationKnob (benchmark::State& state)
{
    Setup setup (state);
    // In rack order 0..5 the last engaged station is the clipper with all six, else the limiter.
    auto& last = setup.records[state.range (1) == allSixEngaged ? 5 : 4];
    setup.probe.measureDb (setup.records, rackOrder, 0.5, noStageGains, 0.0);
    for (auto _ : state)
    {
        last.ceilingDb = last.ceilingDb == -1.0f ? -2.0f : -1.0f;
        benchmark::DoNotOptimize (setup.probe.measureDb (setup.records, rackOrder, 0.5, noStageGains, 0.0));
    }
}

void probeCopy (benchmark::State& state)
{
    hx::ProbeGain probe;
    probe.prepare (hostRate, outputChannels, static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        std::copy (probe.probeSignal.begin(), probe.probeSignal.end(), probe.work.begin());
        benchmark::ClobberMemory();
    }
}

void racksAndFactors (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "factor", "allSix" })
        ->ArgsProduct ({ { 4, 16 }, { defaultRack, allSixEngaged } })
        ->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (fullMeasurement)->Apply (racksAndFactors);
BENCHMARK (lastStationKnob)->Apply (racksAndFactors);
BENCHMARK (probeCopy)->ArgName ("factor")->Arg (4)->Arg (16)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The processor that supplies the default records needs JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
