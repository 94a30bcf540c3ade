#include "parameters/ModuleDescs.h"
#include "plugin/HalvexAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

// Whether silence after a loud passage costs more than signal: filter and envelope states that decay
// into the denormal range make every operation on them many times slower, which shows as a CPU spike
// when the music stops. The whole processor at 48 kHz, 512-sample stereo blocks, every station in the
// rack, at 1x and at 16x (Mastering). Each iteration plays half a second at +6 dBFS untimed, then times
// two seconds of either silence or more programme; `realTime` is the timed processing's share of the
// audio's duration. A buffer copy of the same blocks is the baseline.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int loudBlocks = static_cast<int> (0.5 * sampleRate / blockSize);
constexpr int timedBlocks = static_cast<int> (2.0 * sampleRate / blockSize);

enum Tail
{
    silence,
    programme
};

struct Player
{
    explicit Player (int osChoice)
    {
        for (const auto& desc : hx::moduleDescs())
            set (juce::String (desc.prefix) + "_bypass", 0.0f);
        set ("latency_class", 2.0f);
        set ("os_factor", static_cast<float> (osChoice));
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void fill (float level)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, level * (2.0f * random.nextFloat() - 1.0f));
    }

    void play (float level)
    {
        fill (level);
        processor.processBlock (buffer, midi);
    }

    HalvexAudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::Random random { 3 };
};

void afterLoudPassage (benchmark::State& state)
{
    Player player (static_cast<int> (state.range (0)));
    const auto tail = static_cast<Tail> (state.range (1));
    double timedSeconds = 0.0;
    for (auto _ : state)
    {
        for (int block = 0; block < loudBlocks; ++block)
            player.play (2.0f);

        const auto start = std::chrono::steady_clock::now();
        for (int block = 0; block < timedBlocks; ++block)
            player.play (tail == silence ? 0.0f : 0.5f);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (elapsed.count());
        timedSeconds += elapsed.count();
    }
    const auto audioSeconds = static_cast<double> (state.iterations()) * timedBlocks * blockSize / sampleRate;
    state.counters["realTime"] = timedSeconds / audioSeconds;
}

void copyBaseline (benchmark::State& state)
{
    juce::AudioBuffer<float> source (2, blockSize), destination (2, blockSize);
    double timedSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int block = 0; block < timedBlocks; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                destination.copyFrom (channel, 0, source, channel, 0, blockSize);
            benchmark::DoNotOptimize (destination.getWritePointer (0));
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (elapsed.count());
        timedSeconds += elapsed.count();
    }
    const auto audioSeconds = static_cast<double> (state.iterations()) * timedBlocks * blockSize / sampleRate;
    state.counters["realTime"] = timedSeconds / audioSeconds;
}
} // namespace

// Arguments: oversampling choice (0 = 1x, 4 = 16x), then what follows the loud passage.
BENCHMARK (afterLoudPassage)
    ->ArgsProduct ({ { 0, 4 }, { silence, programme } })
    ->ArgNames ({ "os", "tail" })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (2.0);
BENCHMARK (copyBaseline)->UseManualTime()->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
