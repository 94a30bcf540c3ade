#include "AudioCounters.h"
#include "ProgrammeSignal.h"
#include "plugin/HalvexAudioProcessor.h"
#include "presets/PresetTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

// The whole processor as a host drives it: processBlock with the parameter snapshot, the chain and
// every meter, on a steady stereo programme, after two seconds of warm-up (crossfades done, envelopes
// settled). Beside it a copy of the same blocks, so that a slower machine is not read as a slower
// plug-in. The message thread's work has its own programs (the probe measurement, the analyser tick).

namespace
{
struct Setting
{
    std::string id;
    float value; // plain: the parameter's unit, a choice's index, 0 or 1 for a switch
};

using Settings = std::vector<Setting>;

enum OsChoice
{
    os1x = 0,
    os4x = 2,
    os16x = 4
};

enum LatencyClass
{
    live,
    normal,
    mastering
};

struct Case
{
    std::string name;
    Settings settings;
    int osChoice = os4x;
    int latencyClass = normal;
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool silent = false; // digital silence from the first block in place of the programme
    /** The listening point an open editor's analyser reads (as for probeRing); none by default, as
        for most instances in a session, whose editors are closed. */
    int probe = HalvexAudioProcessor::noProbe;
};

constexpr double warmUpSeconds = 2.0;
const char* const stationPrefixes[] { "fast", "slow", "up", "sat", "lim", "clip" };

Settings allSixEngaged()
{
    // A new instance engages saturation and limiter; these are the other four.
    return { { "fast_bypass", 0.0f }, { "slow_bypass", 0.0f }, { "up_bypass", 0.0f }, { "clip_bypass", 0.0f } };
}

/** Only `station` engaged (or none, for -1): what each station costs over the rack's frame. */
Settings alone (int station)
{
    Settings settings;
    for (int index = 0; index < 6; ++index)
        settings.push_back ({ std::string (stationPrefixes[index]) + "_bypass", index == station ? 0.0f : 1.0f });
    return settings;
}

/** All six engaged, each with its emphasis pair on the audio path around the station: four bands
    (none at 0 dB, so none can be skipped) and a 16-partial musical bank. The limiter's pair wraps the
    whole rack instead, the dearest place for one pair: both sides run, on both channels, and a
    limiter's own pair would only colour its detector. */
Settings worstCase()
{
    auto settings = allSixEngaged();
    const std::vector<std::pair<std::string, float>> pair {
        { "emph_on", 1.0f },  { "emph_route", 2.0f }, { "eq0_on", 1.0f },   { "eq0_type", 1.0f },
        { "eq0_g", -6.0f },   { "eq1_on", 1.0f },     { "eq1_type", 2.0f }, { "eq1_g", 3.0f },
        { "eq2_on", 1.0f },   { "eq2_type", 3.0f },   { "eq2_g", -3.0f },   { "eq3_on", 1.0f },
        { "eq3_type", 1.0f }, { "eq3_g", 4.0f },      { "mus_on", 1.0f },   { "mus_h", 16.0f },
    };
    for (const std::string prefix : stationPrefixes)
    {
        settings.push_back ({ prefix + "_emph_scope", prefix == "lim" ? 1.0f : 0.0f });
        for (const auto& [suffix, value] : pair)
            settings.push_back ({ prefix + "_" + suffix, value });
    }
    return settings;
}

bool setPlain (HalvexAudioProcessor& processor, const std::string& id, float value)
{
    auto* parameter = processor.apvts.getParameter (juce::String (id));
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    return true;
}

/** Feeds the programme block by block, wrapping around at its end. */
struct Player
{
    Player (double sampleRate, int blockSize, bool silent = false) :
        source (hx::perf::programme (sampleRate)), block (2, blockSize)
    {
        if (silent)
            source.clear();
    }

    void nextBlock()
    {
        const auto size = block.getNumSamples();
        for (int done = 0; done < size;)
        {
            const auto count = std::min (size - done, source.getNumSamples() - position);
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, done, source, channel, position, count);
            done += count;
            position = (position + count) % source.getNumSamples();
        }
    }

    juce::AudioBuffer<float> source;
    juce::AudioBuffer<float> block;
    int position = 0;
};

/** A prepared processor with its programme, past the warm-up. */
struct Session
{
    Session (HalvexAudioProcessor& processorToRun, double sampleRate, int blockSize, bool silent = false) :
        processor (processorToRun), player (sampleRate, blockSize, silent)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        for (auto warmUp = static_cast<int> (warmUpSeconds * sampleRate / blockSize); warmUp > 0; --warmUp)
            processBlock();
    }

    void processBlock()
    {
        player.nextBlock();
        processor.processBlock (player.block, midi);
        benchmark::DoNotOptimize (player.block.getReadPointer (0));
    }

    HalvexAudioProcessor& processor;
    Player player;
    juce::MidiBuffer midi;
};

void processorCase (benchmark::State& state, const Case& rack)
{
    HalvexAudioProcessor processor;
    for (const auto& setting : rack.settings)
        if (! setPlain (processor, setting.id, setting.value))
        {
            state.SkipWithError (("no parameter " + setting.id).c_str());
            return;
        }
    setPlain (processor, "os_factor", static_cast<float> (rack.osChoice));
    setPlain (processor, "latency_class", static_cast<float> (rack.latencyClass));
    processor.readProbe (rack.probe);

    Session session (processor, rack.sampleRate, rack.blockSize, rack.silent);
    for (auto _ : state)
        session.processBlock();
    hx::perf::reportAudioCounters (state, rack.blockSize / rack.sampleRate);
    state.counters["factor"] = processor.chain.osFactor;
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1e-9 * static_cast<double> (now.tv_nsec);
}

/** Every factory preset in turn, loaded as the preset browser loads it, at the default 48 kHz, 512
    samples and 4x (a preset leaves the oversampling alone): the median and the dearest preset, with
    its name as the label. The figures come from this thread's CPU clock over a few seconds of
    programme per preset, so one iteration covers the whole sweep. */
void factoryPresets (benchmark::State& state)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr double timedSeconds = 3.0;
    const auto& presets = hx::presets::factory();

    for (auto _ : state)
    {
        std::vector<std::pair<double, int>> costs; // CPU seconds per minute of audio, preset index
        for (int index = 0; index < static_cast<int> (presets.size()); ++index)
        {
            HalvexAudioProcessor processor;
            processor.presetManager.loadFactory (index);
            Session session (processor, sampleRate, blockSize);

            const auto blocks = static_cast<int> (timedSeconds * sampleRate / blockSize);
            const auto start = threadCpuSeconds();
            for (int block = 0; block < blocks; ++block)
                session.processBlock();
            const auto audioSeconds = blocks * blockSize / sampleRate;
            costs.emplace_back ((threadCpuSeconds() - start) * 60.0 / audioSeconds, index);
        }

        std::sort (costs.begin(), costs.end());
        state.counters["presets"] = static_cast<double> (costs.size());
        state.counters["medianCpuSecPerMin"] = costs[costs.size() / 2].first;
        state.counters["worstCpuSecPerMin"] = costs.back().first;
        state.counters["worstRealTimeFactor"] = costs.back().first / 60.0;
        state.SetLabel (std::string ("dearest: ") + presets[static_cast<size_t> (costs.back().second)].name);
    }
}

void bufferCopy (benchmark::State& state, double sampleRate, int blockSize)
{
    Player player (sampleRate, blockSize);
    for (auto _ : state)
    {
        player.nextBlock();
        benchmark::DoNotOptimize (player.block.getReadPointer (0));
    }
    hx::perf::reportAudioCounters (state, blockSize / sampleRate);
}

std::vector<Case> cases()
{
    std::vector<Case> list {
        { "defaultRack", {} },
        { "allSix/1x", allSixEngaged(), os1x },
        { "allSix/4x", allSixEngaged(), os4x },
        { "allSix/16x", allSixEngaged(), os16x, mastering },
        { "worstCase/16x", worstCase(), os16x, mastering },
    };
    // A silent track, as many in a session are: the rack at rest after the warm-up.
    list.push_back ({ "defaultRack/silence", {}, os4x, normal, 48000.0, 512, true });
    list.push_back ({ "allSix/4x/silence", allSixEngaged(), os4x, normal, 48000.0, 512, true });
    list.push_back ({ "noStation/4x", alone (-1) });
    // The editor open, its analyser listening after the saturation: the input ring and one tap record.
    list.push_back ({ "defaultRack/analyserOpen", {}, os4x, normal, 48000.0, 512, false, 4 });
    list.push_back ({ "noStation/4x/analyserOpen", alone (-1), os4x, normal, 48000.0, 512, false, 4 });
    for (int station = 0; station < 6; ++station)
        list.push_back ({ std::string ("alone/") + stationPrefixes[station] + "/4x", alone (station) });
    for (const auto blockSize : { 16, 64, 512, 4096 })
        list.push_back ({ "defaultRack/block:" + std::to_string (blockSize), {}, os4x, normal, 48000.0, blockSize });
    for (const auto sampleRate : { 44100.0, 96000.0, 192000.0 })
        list.push_back (
            { "defaultRack/rate:" + std::to_string (static_cast<int> (sampleRate)), {}, os4x, normal, sampleRate });
    return list;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameter tree and timer need JUCE's message manager; no message loop runs,
    // so the timer's probe measurement stays out of these figures.
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::RegisterBenchmark ("bufferCopy", bufferCopy, 48000.0, 512)->Unit (benchmark::kMicrosecond);
    for (const auto& rack : cases())
        benchmark::RegisterBenchmark (("processor/" + rack.name).c_str(), processorCase, rack)
            ->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("processor/factoryPresets/4x", factoryPresets)
        ->Iterations (1)
        ->Unit (benchmark::kSecond);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
