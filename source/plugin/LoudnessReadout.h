#pragma once

#include "LoudnessMeter.h"
#include "LoudnessTap.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace hx
{
/** Loudness of the plug-in's input and output for the editor, measured off the audio thread: the
    processor writes both signals into taps; ten times a second a background thread shared by every
    instance takes what was written since into a LoudnessMeter for each and publishes the figures.
    The audio thread pays the taps' stores and nothing else. Frames the thread could not take in
    time (an export faster than real time) are skipped, never measured twice.

    Not a message-thread timer: a host may destroy the plug-in on another thread than the one its
    timers run on, and a timer's callback can then outlive its object; the shared thread's client is
    removed with a wait for a measurement in progress, from any thread. */
class LoudnessReadout : private juce::TimeSliceClient
{
public:
    struct Figures
    {
        std::atomic<float> momentaryLufs { -INFINITY }, shortTermLufs { -INFINITY };
        std::atomic<float> integratedLufs { -INFINITY }, truePeakDb { -INFINITY };
    };

    LoudnessReadout();
    ~LoudnessReadout() override;

    // any thread -----------------------------------------------------------------------------
    /** The rate and channel count the next ticks measure at; the meters start afresh when they change. */
    void setFormat (double sampleRate, int numChannels) noexcept;
    /** Asks the next tick to restart both integrated figures and true peaks. */
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_relaxed); }

    // audio thread ---------------------------------------------------------------------------
    LoudnessTap inputTap, outputTap;

    // any thread but the audio thread --------------------------------------------------------
    /** What the shared thread does ten times a second: measures what the taps hold that is new and
        publishes the figures. Calls are serialised. */
    void poll();

    Figures input, output;

private:
    int useTimeSlice() override;
    void measure (const LoudnessTap& tap, LoudnessMeter& meter, std::uint64_t& nextFrame);

    std::atomic<double> requestedRate { 0.0 };
    std::atomic<int> requestedChannels { 2 };
    std::atomic<bool> resetRequested { false };

    /** Held for a whole poll: the shared thread's and anyone else's. */
    juce::CriticalSection pollLock;
    LoudnessMeter inputMeter, outputMeter;
    std::uint64_t nextInputFrame = 0, nextOutputFrame = 0;
    juce::AudioBuffer<float> scratch;

    struct SharedThread : juce::TimeSliceThread
    {
        SharedThread() : juce::TimeSliceThread ("Halvex loudness") { startThread(); }
        ~SharedThread() override { stopThread (1000); }
    };
    juce::SharedResourcePointer<SharedThread> thread;
};
} // namespace hx
