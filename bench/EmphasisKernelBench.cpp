#include "engine/EmphasisRun.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

// Each emphasis kernel this CPU runs on one channel's run of 256 samples (the run the stations use),
// through 20 sections (four bands and a 16-partial musical bank, the worst-case rack's pair) and 36
// (every slot), forward and inverse. The counter is the cost per section and sample.

namespace
{
constexpr int runLength = 256;

void kernelCase (benchmark::State& state, hx::SectionRun run, int numSections, bool inverse)
{
    constexpr double sampleRate = 768000.0; // 48 kHz at 16x
    std::vector<hx::Emphasis> sections (static_cast<size_t> (numSections));
    std::vector<hx::Emphasis*> chain;
    for (int s = 0; s < numSections; ++s)
    {
        auto& section = sections[static_cast<size_t> (s)];
        section.setParams (hx::Emphasis::Bell, 55.0 * (s + 1), s % 2 == 0 ? -9.0 : 6.0, 1.0 + s, sampleRate);
        chain.push_back (&section);
    }

    std::mt19937 random (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::array<double, runLength> input {};
    for (auto& x : input)
        x = noise (random);

    std::array<double, runLength> samples {};
    for (auto _ : state)
    {
        samples = input;
        run (chain.data(), numSections, samples.data(), runLength, inverse);
        benchmark::DoNotOptimize (samples.data());
    }
    state.counters["nsPerSectionSample"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * numSections * runLength,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

int main (int argc, char** argv)
{
    for (const auto& kernel : hx::sectionRunKernels())
        if (kernel.isSupported)
            for (const auto numSections : { 20, 36 })
                for (const auto inverse : { false, true })
                    benchmark::RegisterBenchmark ((std::string (kernel.name) + "/sections:" + std::to_string (numSections)
                                                   + (inverse ? "/inverse" : "/forward"))
                                                      .c_str(),
                                                  kernelCase,
                                                  kernel.run,
                                                  numSections,
                                                  inverse);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
