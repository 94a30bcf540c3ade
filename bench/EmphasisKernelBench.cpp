#include "engine/EmphasisRun.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

// Each emphasis kernel this CPU runs on a run of 256 samples (the run the stations use) of one
// channel and of two side by side, through 20 sections (four bands and a 16-partial musical bank,
// the worst-case rack's pair) and 36 (every slot), forward and inverse. The counter is the cost per
// section and sample of one channel.

namespace
{
constexpr int runLength = 256;

void kernelCase (benchmark::State& state, hx::SectionRun run, int numSections, int numChannels, bool inverse)
{
    constexpr double sampleRate = 768000.0; // 48 kHz at 16x
    std::vector<hx::Emphasis> sections (static_cast<size_t> (numSections * numChannels));
    std::vector<hx::Emphasis*> chain;
    for (size_t s = 0; s < sections.size(); ++s)
    {
        const auto k = static_cast<int> (s) % numSections;
        sections[s].setParams (hx::Emphasis::Bell, 55.0 * (k + 1), k % 2 == 0 ? -9.0 : 6.0, 1.0 + k, sampleRate);
        chain.push_back (&sections[s]);
    }

    std::mt19937 random (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::array<std::array<double, runLength>, hx::maxRunChannels> input {};
    for (auto& channel : input)
        for (auto& x : channel)
            x = noise (random);

    auto samples = input;
    std::array<hx::ChannelSections, hx::maxRunChannels> channels;
    for (int c = 0; c < numChannels; ++c)
        channels[static_cast<size_t> (c)] = { chain.data() + c * numSections,
                                              numSections,
                                              samples[static_cast<size_t> (c)].data() };
    for (auto _ : state)
    {
        samples = input;
        run (channels.data(), numChannels, runLength, inverse);
        benchmark::DoNotOptimize (samples.data());
    }
    state.counters["nsPerSectionSample"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * numSections * numChannels * runLength,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

int main (int argc, char** argv)
{
    for (const auto& kernel : hx::sectionRunKernels())
        if (kernel.isSupported)
            for (const auto numChannels : { 1, 2 })
                for (const auto numSections : { 20, 36 })
                    for (const auto inverse : { false, true })
                        benchmark::RegisterBenchmark (
                            (std::string (kernel.name) + (numChannels == 2 ? "/stereo" : "/mono") +
                             "/sections:" + std::to_string (numSections) + (inverse ? "/inverse" : "/forward"))
                                .c_str(),
                            kernelCase,
                            kernel.run,
                            numSections,
                            numChannels,
                            inverse);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
