#include "AudioCounters.h"
#include "ProgrammeSignal.h"
#include "engine/Module.h"
#include "engine/OutputCeiling.h"
#include "engine/VectorKernels.h"
#include "plugin/HalvexAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <string>

// Each station alone at its defaults, at the rate of 4x oversampling at 48 kHz, in the blocks a
// 512-sample host block becomes there: the station's own cost without the rack's frame (oversampling,
// taps, meters), with the widest vector kernels this CPU runs and with the baseline ones. Beside them
// the rack's output ceiling at the host rate, acting and standing aside. The counters are per second
// of host audio, as the processor's.

namespace
{
constexpr double baseRate = 48000.0;
constexpr int factor = 4;
constexpr int hostBlock = 512;
const char* const stationNames[] { "fast", "slow", "up", "sat", "lim", "clip" };

void stationCase (benchmark::State& state, int station, hx::VectorKernels kernels)
{
    // The defaults as a new instance's parameter tree gives them.
    HalvexAudioProcessor processor;
    auto record = processor.cache.snapshot (station);
    record.bypass = false;

    constexpr auto rate = baseRate * factor;
    constexpr auto block = hostBlock * factor;
    hx::useVectorKernels (kernels);
    hx::Module module;
    module.station = station;
    module.prepare (rate, block, 2);
    module.setParams (record);

    const auto programme = hx::perf::programme (rate);
    juce::AudioBuffer<float> buffer (2, block);
    auto position = 0;
    const auto next = [&]
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, programme, channel, position, block);
        position = (position + block) % (programme.getNumSamples() - block);
        module.process (buffer.getArrayOfWritePointers(), 2, block);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };
    for (int warmUp = 0; warmUp < 200; ++warmUp)
        next();
    for (auto _ : state)
        next();
    hx::perf::reportAudioCounters (state, hostBlock / baseRate);
    hx::useVectorKernels (hx::VectorKernels::widest);
}
void outputCeilingCase (benchmark::State& state, bool engaged)
{
    hx::OutputCeiling stage;
    stage.prepare (baseRate);
    const auto ceiling = 0.891f; // -1 dB, where the programme peaks: the detector runs on every sample

    const auto programme = hx::perf::programme (baseRate);
    juce::AudioBuffer<float> buffer (2, hostBlock);
    auto position = 0;
    const auto next = [&]
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, programme, channel, position, hostBlock);
        position = (position + hostBlock) % (programme.getNumSamples() - hostBlock);
        stage.process (buffer.getArrayOfWritePointers(), 2, hostBlock, engaged, ceiling);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };
    for (int warmUp = 0; warmUp < 200; ++warmUp)
        next();
    for (auto _ : state)
        next();
    hx::perf::reportAudioCounters (state, hostBlock / baseRate);
}
} // namespace

int main (int argc, char** argv)
{
    // The parameter tree that gives the defaults needs JUCE's message manager.
    const juce::ScopedJuceInitialiser_GUI juce;

    // Only the compressors have kernels to choose from.
    for (int station = 0; station < 6; ++station)
        for (const auto kernels : { hx::VectorKernels::widest, hx::VectorKernels::baseline })
            if (station <= 2 || kernels == hx::VectorKernels::widest)
                benchmark::RegisterBenchmark ((std::string ("station/") + stationNames[station] + "/4x/" +
                                               (kernels == hx::VectorKernels::widest ? "widest" : "baseline"))
                                                  .c_str(),
                                              stationCase,
                                              station,
                                              kernels)
                    ->Unit (benchmark::kMicrosecond);

    for (const auto engaged : { true, false })
        benchmark::RegisterBenchmark (engaged ? "outputCeiling/acting" : "outputCeiling/standingAside",
                                      outputCeilingCase,
                                      engaged)
            ->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
