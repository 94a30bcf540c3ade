#include "parameters/ModuleDescs.h"
#include "plugin/HalvexAudioProcessor.h"
#include "presets/PresetTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

/** Plays blocks on its own thread under the processor's callback lock, as a host's audio thread does,
    until it is destroyed; every 32 blocks it switches between real time and offline, as a host that
    exports now and then (offline, the blocks do the timer's work themselves). */
class AudioThread
{
public:
    explicit AudioThread (HalvexAudioProcessor& processorToPlay) : processor (processorToPlay)
    {
        thread = std::thread ([this] { play(); });
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    std::atomic<int> blocksPlayed { 0 };
    std::atomic<bool> outputStayedFinite { true };

private:
    void play()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random { 7 };
        for (int block = 0; running; ++block)
        {
            processor.setNonRealtime ((block / 32) % 2 == 1);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.8f * (2.0f * random.nextFloat() - 1.0f));
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }
            for (int channel = 0; channel < 2; ++channel)
                if (! std::isfinite (buffer.getMagnitude (channel, 0, blockSize)))
                    outputStayedFinite = false;
            ++blocksPlayed;
        }
    }

    HalvexAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

/** Everything the editor polls while audio runs; the sum only keeps the reads from being dropped. */
double readEveryReadout (const HalvexAudioProcessor& p)
{
    double sum = p.inputCrestDb + p.outputCrestDb + p.autoGainDb + p.inputPeakDb + p.outputPeakDb;
    sum += p.outShortCrestDb + p.outLongCrestDb + p.outRangeDb + p.outHotPercent + p.outOvershootDb;
    sum += p.outMaxRunSamples + (p.autoGainMatched ? 1 : 0) + p.sourcePeak + p.autoTrimDb;
    sum += p.presetManager.currentName().length() + (p.presetManager.modified() ? 1 : 0);
    for (size_t station = 0; station < hx::numStations; ++station)
    {
        sum += p.displayOrder[station] + p.stationGrDb[station] + p.stationCrestBackDb[station];
        sum += p.stationAutoStageDb[station] + (p.stationAutoStageSettled[station] ? 1 : 0);
        sum += p.chain.taps[station].ring.sampleAt (p.chain.taps[station].ring.writeIndex() - 1);
    }
    std::array<float, hx::ProbeRing::size> window {};
    p.inputRing.copyLatest (window.data());
    sum += window[0];
    p.outputRing.copyLatest (window.data());
    return sum + window[0];
}

// What a host does at once: audio blocks on one thread, in real time and offline; on the message thread
// the processor's timer (engine re-preparation and trim measurement), automation, preset loads,
// resets, state save and restore and the editor's polling. Built with ThreadSanitizer, any data race between the two ends the run with a report.
TEST (ProcessorThreads, AudioAndMessageThreadRunTogether)
{
    HalvexAudioProcessor processor;
    for (const auto& desc : hx::moduleDescs())
    {
        auto* bypass = processor.apvts.getParameter (juce::String (desc.prefix) + "_bypass");
        bypass->setValueNotifyingHost (0.0f);
    }
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    juce::Random random { 11 };
    auto& parameters = processor.getParameters();
    volatile double readouts = 0.0;
    {
        AudioThread audio (processor);
        const auto end = juce::Time::getMillisecondCounter() + 3000;
        for (int round = 0; juce::Time::getMillisecondCounter() < end; ++round)
        {
            // Automation: a handful of random parameters, now and then oversampling and class too.
            for (int change = 0; change < 8; ++change)
                parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());

            if (round % 13 == 0)
                processor.reset(); // a host marking a new pass

            if (round % 7 == 0)
                processor.presetManager.loadFactory (random.nextInt (static_cast<int> (hx::presets::factory().size())));

            if (round % 10 == 0)
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                const auto& restored = round % 20 == 0 ? savedState : state;
                processor.setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));
            }

            // The analyser moving from one listening point to another, and closing now and then.
            if (round % 5 == 0)
                processor.stopReadingProbe ((round + 7) % 8); // the one named the round before
            else
                processor.readProbe (round % 8);

            readouts = readouts + readEveryReadout (processor);
            // The processor's 4 Hz timer fires from here, on the message thread.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
        EXPECT_GT (audio.blocksPlayed.load(), 10);
        EXPECT_TRUE (audio.outputStayedFinite.load());
    }
}
} // namespace
