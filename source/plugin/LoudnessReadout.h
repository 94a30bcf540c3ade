#pragma once

#include "LoudnessMeter.h"
#include "LoudnessTap.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace hx
{
/** Loudness of the plug-in's input and output for the editor, measured off the audio thread: the
    processor writes both signals into taps; a 10 Hz timer on the message thread takes what was
    written since its last tick into a LoudnessMeter for each and publishes the figures. The audio
    thread pays the taps' stores and nothing else. Frames the timer could not take in time (a
    stalled message thread, an export faster than real time) are skipped, never measured twice. */
class LoudnessReadout : private juce::Timer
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

    // message thread -------------------------------------------------------------------------
    /** What the timer does: measures what the taps hold that is new and publishes the figures. */
    void poll();

    Figures input, output;

private:
    void timerCallback() override { poll(); }
    void measure (const LoudnessTap& tap, LoudnessMeter& meter, std::uint64_t& nextFrame);

    std::atomic<double> requestedRate { 0.0 };
    std::atomic<int> requestedChannels { 2 };
    std::atomic<bool> resetRequested { false };

    LoudnessMeter inputMeter, outputMeter;
    std::uint64_t nextInputFrame = 0, nextOutputFrame = 0;
    juce::AudioBuffer<float> scratch;
};
} // namespace hx
