/*
 * Drives the plugin processor through model sweeps, oversampling and latency changes, rack
 * reorders, bypasses, EQ and musical bank sweeps, automatic gain changes, every factory preset and
 * odd host block sizes, expecting no heap allocation and no mutex lock inside any processBlock
 * call. WatchedProcessor owns the processor, one input buffer, a seeded random source and the
 * running totals; parameter changes and timer work happen on the test thread between blocks and
 * are not watched. Each scenario is a free function paired with a name in RealtimeCase and run as
 * one parameterised case after four warm-up blocks and one timer tick. The last test checks the
 * watcher itself.
 */
#include "parameters/ModuleDescs.h"
#include "plugin/HalvexAudioProcessor.h"
#include "presets/PresetTable.h"
#include "realtime/RealtimeWatch.h"
#include "support/NamedCases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace
{
using hx::test::PrintTo;

constexpr double sampleRate = 48000.0;
// Block size given to prepareToPlay; run may pass larger blocks, since the buffer holds twice as
// many samples.
constexpr int maxBlockSize = 512;

/** The processor driven as a host drives it: parameter changes and the processor's own timer work on
    this (message) thread between blocks, each processBlock watched for allocations and locks. */
struct WatchedProcessor
{
    HalvexAudioProcessor processor;
    // Two channels of 2 * 512 = 1024 samples, the largest block that hostBlockSizes asks for.
    juce::AudioBuffer<float> buffer { 2, 2 * maxBlockSize };
    juce::MidiBuffer midi;
    // A fixed seed, so every run feeds the same noise and picks the same random parameter values.
    juce::Random random { 0x5eed };
    // Totals over every watched processBlock in this object's life, warm-up blocks included.
    hx::test::RealtimeUse use;

    WatchedProcessor()
    {
        // Every station in the rack, so that every one of them runs in every block.
        for (const auto& desc : hx::moduleDescs())
            set (juce::String (desc.prefix) + "_bypass", 0.0f);
        processor.prepareToPlay (sampleRate, maxBlockSize);
    }

    void set (const juce::String& id, float plainValue)
    {
        // ASSERT inside a void helper returns only from set, so a bad ID is reported and the
        // scenario carries on.
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    int choices (const juce::String& id)
    {
        // The ID must name a choice parameter; its option count bounds each sweep below.
        return static_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (id))->choices.size();
    }

    /** What the 4 Hz timer does: re-preparation and the trim measurement, both allowed to allocate. */
    void timerTick()
    {
        processor.applyEngineConfigIfChanged();
        processor.refreshAutoGainTrim();
    }

    /** Noise with loud bursts, so that every detector, shaper and the limiter has work. */
    void run (int blocks, int blockSize = maxBlockSize)
    {
        for (int block = 0; block < blocks; ++block)
        {
            // The view covers the first blockSize samples of buffer and is built outside the
            // watched lambda, so only processBlock is counted.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, blockSize);
            // Blocks 0, 3, 6 and every third after have amplitude 2.0, beyond full scale; the rest
            // 0.3.
            const auto level = block % 3 == 0 ? 2.0f : 0.3f;
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    view.setSample (channel, i, level * (2.0f * random.nextFloat() - 1.0f));
            // Only this call on this thread is watched; each block's counts are added to use.
            use += hx::test::realtimeUseOf ([&] { processor.processBlock (view, midi); });
        }
    }
};

struct RealtimeCase
{
    std::string name;
    // Runs after the warm-up and drives parameters and blocks through the given processor.
    std::function<void (WatchedProcessor&)> drive;
};

class ProcessBlockRealtime : public testing::TestWithParam<RealtimeCase>
{
};

TEST_P (ProcessBlockRealtime, AllocatesNothingAndTakesNoLock)
{
    WatchedProcessor watched;
    // The scenario starts from a running, re-prepared engine; the four warm-up blocks still count
    // toward the totals.
    watched.run (4);
    watched.timerTick();
    GetParam().drive (watched);

    EXPECT_EQ (watched.use.allocations, 0) << "heap allocations inside processBlock";
    EXPECT_EQ (watched.use.locks, 0) << "mutex locks inside processBlock";
}

void everyStationModel (WatchedProcessor& w)
{
    for (const auto& desc : hx::moduleDescs())
    {
        const auto id = juce::String (desc.prefix) + "_model";
        // Each option of every station's model, three blocks each and no timer tick, so every
        // switch is taken inside processBlock.
        for (int model = 0; model < w.choices (id); ++model)
        {
            w.set (id, static_cast<float> (model));
            w.run (3);
        }
    }
}

void everyFactorAndLatencyClass (WatchedProcessor& w)
{
    // Every pairing of latency_class and os_factor options; the nested loop sets both before each
    // block.
    for (int latencyClass = 0; latencyClass < w.choices ("latency_class"); ++latencyClass)
        for (int factor = 0; factor < w.choices ("os_factor"); ++factor)
        {
            w.set ("latency_class", static_cast<float> (latencyClass));
            w.set ("os_factor", static_cast<float> (factor));
            w.run (1); // the change is heard before the timer re-prepares the engine
            w.timerTick();
            w.run (3);
        }
}

void orderChangesAndCrossfades (WatchedProcessor& w)
{
    const auto& descs = hx::moduleDescs();
    // At 48 kHz a 512-sample block lasts about 10.7 ms, so after a one-block run the next change
    // arrives inside the crossfade, while four blocks, about 43 ms, let it finish.
    for (int change = 0; change < 24; ++change)
    {
        for (const auto& desc : descs)
            w.set (juce::String (desc.prefix) + "_pos", w.random.nextFloat());
        // Every other change lands inside the crossfade of the previous one (20 ms is about two blocks).
        w.run (change % 2 == 0 ? 1 : 4);
    }
}

void bypassWhileAudioRuns (WatchedProcessor& w)
{
    for (const auto& desc : hx::moduleDescs())
    {
        // Each station bypassed for one block, then engaged again for three while noise keeps
        // running.
        w.set (juce::String (desc.prefix) + "_bypass", 1.0f);
        w.run (1);
        w.set (juce::String (desc.prefix) + "_bypass", 0.0f);
        w.run (3);
    }
    // Then the global bypass for three blocks, and delta with bypass off, which stays on to the
    // end.
    w.set ("bypass", 1.0f);
    w.run (3);
    w.set ("bypass", 0.0f);
    w.set ("delta", 1.0f);
    w.run (3);
}

void emphasisBandsWhileAudioRuns (WatchedProcessor& w)
{
    for (const auto& desc : hx::moduleDescs())
    {
        const juce::String prefix (desc.prefix);
        w.set (prefix + "_emph_on", 1.0f);
        // Both scopes with every route; within each, every type of each of four bands gets random
        // f in 20 to 19020, g in -30 to 30 and q in 0.1 to 20, one block per setting.
        for (int scope = 0; scope < 2; ++scope)
            for (int route = 0; route < w.choices (prefix + "_emph_route"); ++route)
            {
                w.set (prefix + "_emph_scope", static_cast<float> (scope));
                w.set (prefix + "_emph_route", static_cast<float> (route));
                for (int band = 0; band < 4; ++band)
                {
                    const auto bandId = prefix + "_eq" + juce::String (band);
                    for (int type = 0; type < w.choices (bandId + "_type"); ++type)
                    {
                        w.set (bandId + "_type", static_cast<float> (type));
                        w.set (bandId + "_f", 20.0f + 19000.0f * w.random.nextFloat());
                        w.set (bandId + "_g", -30.0f + 60.0f * w.random.nextFloat());
                        w.set (bandId + "_q", 0.1f + 19.9f * w.random.nextFloat());
                        w.run (1);
                    }
                }
                // Mirror amount drawn from 0 to 1.2, with one more block.
                w.set (prefix + "_emph_mir", 1.2f * w.random.nextFloat());
                w.run (1);
            }
    }
}

void musicalBankWhileAudioRuns (WatchedProcessor& w)
{
    for (const auto& desc : hx::moduleDescs())
    {
        const juce::String prefix (desc.prefix);
        w.set (prefix + "_emph_on", 1.0f);
        w.set (prefix + "_mus_on", 1.0f);
        // Eight steps per station: note 12, 24, up to 96; h 1, 3, up to 15; scope alternating 0
        // and 1; random g from -30 to 30 and q from 0.5 to 20.
        for (int step = 0; step < 8; ++step)
        {
            w.set (prefix + "_emph_scope", static_cast<float> (step % 2));
            w.set (prefix + "_mus_note", static_cast<float> (12 + 12 * step));
            w.set (prefix + "_mus_h", static_cast<float> (1 + 2 * step));
            w.set (prefix + "_mus_g", -30.0f + 60.0f * w.random.nextFloat());
            w.set (prefix + "_mus_q", 0.5f + 19.5f * w.random.nextFloat());
            w.run (1);
        }
    }
}

void automaticGainHandOvers (WatchedProcessor& w)
{
    // Automatic stage gain on for every station before the sweep.
    for (const auto& desc : hx::moduleDescs())
        w.set (juce::String (desc.prefix) + "_auto_stage", 1.0f);
    // Twelve steps cycle autogain_mode through 0, 1, 2 four times while sat_drive climbs from 0 to
    // 33 and in_gain from -6 to 5, with a timer tick before each six blocks.
    for (int step = 0; step < 12; ++step)
    {
        w.set ("autogain_mode", static_cast<float> (step % 3));
        w.set ("sat_drive", static_cast<float> (3 * step)); // announced: a new measurement restarts Auto (Static)
        w.set ("in_gain", static_cast<float> (step - 6));
        w.timerTick();
        w.run (6);
    }
}

void everyFactoryPreset (WatchedProcessor& w)
{
    // A load sets many parameters at once on the message thread; the trim is measured again for it.
    for (int index = 0; index < static_cast<int> (hx::presets::factory().size()); ++index)
    {
        // The load happens outside watching; one block hears it before the timer tick, two more
        // after.
        w.processor.presetManager.loadFactory (index);
        w.run (1);
        w.timerTick();
        w.run (2);
    }
}

void hostBlockSizes (WatchedProcessor& w)
{
    // Smaller than prepared, odd, and larger than prepared (processed in slices).
    for (const auto blockSize : { 1, 7, 64, 511, maxBlockSize, maxBlockSize + 1, 2 * maxBlockSize })
        w.run (4, blockSize);
}

INSTANTIATE_TEST_SUITE_P (Processor,
                          ProcessBlockRealtime,
                          testing::Values (RealtimeCase { "EveryStationModel", everyStationModel },
                                           RealtimeCase { "EveryFactorAndLatencyClass", everyFactorAndLatencyClass },
                                           RealtimeCase { "OrderChangesAndCrossfades", orderChangesAndCrossfades },
                                           RealtimeCase { "Bypass", bypassWhileAudioRuns },
                                           RealtimeCase { "EmphasisBands", emphasisBandsWhileAudioRuns },
                                           RealtimeCase { "MusicalBank", musicalBankWhileAudioRuns },
                                           RealtimeCase { "AutomaticGainHandOvers", automaticGainHandOvers },
                                           RealtimeCase { "EveryFactoryPreset", everyFactoryPreset },
                                           RealtimeCase { "HostBlockSizes", hostBlockSizes }),
                          hx::test::caseName<RealtimeCase>);

// One allocation and one lock inside the watched lambda count once each; an allocation on another
// thread while this one watches does not count.
TEST (RealtimeWatch, SeesAnAllocationAndALockOnTheWatchedThreadOnly)
{
    std::unique_ptr<int> allocated;
    juce::CriticalSection lock;
    const auto use = hx::test::realtimeUseOf (
        [&]
        {
            // make_unique reaches operator new and then malloc, where it is counted once.
            allocated = std::make_unique<int> (1);
            // The expected count of one shows that this lock reaches the counting
            // pthread_mutex_lock.
            const juce::ScopedLock scoped (lock);
        });
    EXPECT_EQ (use.allocations, 1);
    EXPECT_EQ (use.locks, 1);

    // A handshake: the other thread allocates only after watching starts here, and watching stops
    // only after that allocation, so it falls inside the window.
    std::atomic<bool> watching { false }, allocatedElsewhere { false };
    std::thread other (
        [&]
        {
            while (! watching)
                std::this_thread::yield();
            const auto memory = std::make_unique<int> (2);
            allocatedElsewhere = true;
        });
    hx::test::startWatching();
    watching = true;
    while (! allocatedElsewhere)
        std::this_thread::yield();
    const auto elsewhere = hx::test::stopWatching();
    other.join();
    EXPECT_EQ (elsewhere.allocations, 0) << "another thread's allocation was counted";
}
} // namespace
